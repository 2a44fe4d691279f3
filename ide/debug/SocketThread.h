#pragma once
// The local socket listener: any local program of this user may connect to "trenviosocket" and send one text, which
// becomes one line of the output panel.
#include <QObject>
#include <QString>
#include <atomic>

class QLocalServer;

class SocketThread : public QObject {
    Q_OBJECT
public:
    // Listens on `name` (a stale socket of that name is removed first), for this user only.
    explicit SocketThread(QObject* parent = nullptr, const QString& name = QStringLiteral("trenviosocket"));
    ~SocketThread() override;

    bool isListening() const;
    // Ends the accept loop within a fraction of a second; for tests and shutdown.
    void stop() { stopRequested.store(true); }

    // A listener on a new thread, started; `stop` ends it, after which its thread quits and both are deleted.
    static SocketThread* startOnThread(const QString& name = QStringLiteral("trenviosocket"));

signals:
    void logData(QString str);
    void finished();

public slots:
    void run();

private:
    QLocalServer* server;  // child of this object, so it moves to the listener's thread with it
    std::atomic<bool> stopRequested{false};
};
