#pragma once
// The local socket listener: any local program of this user may connect to "trenviosocket" in the IDE's private
// channel folder and send one text, whose lines reach the output panel as the game's output lines do: a NUL shows as
// "␀", a line longer than GameOutput::kShownLineBytes is cut with a note of how much, and what is not shown is
// counted in a note.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

class QLocalServer;
class QLocalSocket;

class SocketThread : public QObject {
    Q_OBJECT
public:
    // Listens on `name` (a stale socket of that name is removed first), for this user only.
    explicit SocketThread(QObject* parent = nullptr, const QString& name = userSocketName());
    ~SocketThread() override;

    // "<channel folder>/trenviosocket": nobody else can listen there first or connect. Empty without a channel folder.
    static QString userSocketName();

    bool isListening() const;
    // Why it is not listening: the system's reason and what to do about it.
    QString errorString() const;
    // Ends the accept loop within a fraction of a second; for tests and shutdown.
    void stop() { stopRequested.store(true); }

    // A listener on a new thread, started once `connect` has made its connections; `stop` ends it, after which its
    // thread quits and both are deleted. Null, with the reason in *error, when it cannot listen: no thread starts.
    static SocketThread* startOnThread(const QString& name, const std::function<void(SocketThread*)>& connect,
                                       QString* error = nullptr);

    // Lines of one message shown at most; the panel keeps no more.
    static constexpr int kShownLines = 1000;
    // How long one sender may take to send its message.
    static constexpr int kMessageTimeoutMs = 10000;

signals:
    void logData(QString str);
    void finished();

public slots:
    void run();

private:
    // The lines of the message a client sends, with notes of what was not shown; at least one (empty) line.
    QStringList readMessage(QLocalSocket& client);

    QLocalServer* server;  // child of this object, so it moves to the listener's thread with it
    QString failure;       // why it could not listen, in the system's words
    std::atomic<bool> stopRequested{false};
};
