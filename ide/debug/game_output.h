#pragma once
// The running game's standard output and standard error, read on a thread of its own so that the game never waits
// for a busy IDE: each complete line (UTF-8) is handed to the owner's thread once, in the order of its stream. Lines
// wait for the owner in a bounded queue: past the bound the oldest go, and the owner is told how many.
#include <QObject>
#include <QStringList>
#include <functional>
#include <mutex>
#include <thread>

class GameOutput : public QObject {
    Q_OBJECT
public:
    // Takes the pipes' read ends. beforeErrors runs on the reader thread before lines of standard error are handed
    // on, so that what the game reported elsewhere before writing them can be handed on first.
    // maxWaitingBytes bounds the text that waits for take().
    GameOutput(int outFd, int errFd, std::function<void()> beforeErrors = {}, QObject* parent = nullptr,
               qint64 maxWaitingBytes = 16 << 20);
    // Stops reading and closes the pipes; the game keeps running.
    ~GameOutput() override;

    // The oldest batch of waiting lines; when some had to be dropped, a warning line saying how many comes first.
    QStringList take();

signals:
    // Emitted on the reader thread once for each new batch of lines; the receiver calls take() once for each.
    void ready();

private:
    void read();
    void hand(const QStringList& lines, bool ownBatch);

    int outFd, errFd;
    int wake[2] = {-1, -1};
    std::function<void()> beforeErrors;
    const qint64 maxWaiting;
    std::mutex waitingLock;
    QList<QStringList> waiting;  // batches, oldest first; guarded by waitingLock
    qint64 waitingBytes = 0;   // guarded by waitingLock
    qint64 dropped = 0;        // guarded by waitingLock
    std::thread reader;
};
