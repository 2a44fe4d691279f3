#pragma once
// The debug channel's poller: every 100 ms, on a thread of its own, it reads the runtime's message from the block
// "game_corvex" and turns it into signals. It stops after "runend" or "err" and is never restarted.
#include <QJsonArray>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QSharedMemory;
class QThread;

class ReadDbg : public QObject {
    Q_OBJECT
public:
    explicit ReadDbg(QObject* parent = nullptr);
    ~ReadDbg() override;

    void setMemory(QSharedMemory* block) { memory = block; }
    bool isRunning() const { return running.load(); }
    // Ends the polling loop after its current pass (used when the IDE closes).
    void stop() { stopRequested.store(true); }
    bool isStopping() const { return stopRequested.load(); }

    // A poller on a new thread, started once `connect` has made its connections; when it stops, its thread quits and
    // both are deleted.
    static ReadDbg* startOnThread(QSharedMemory* block, const std::function<void(ReadDbg*)>& connect);

    // One look at the block under its lock; false once polling should stop.
    bool poll();

signals:
    void rundebug(QString fileName, int num, QString str);
    void rundebugInfo(QJsonArray arr);
    void errInfo(QString errinfo);
    void finished();

public slots:
    void run();

private:
    QSharedMemory* memory = nullptr;
    // The poller thread's own object on the same block (a QSharedMemory's lock is not for two threads), attached by
    // the starting thread: attaching sets the process's TMPDIR for a moment, which only the GUI thread may do.
    std::unique_ptr<QSharedMemory> own;
    std::atomic<bool> running{false};  // written on the poller's thread, read on the GUI thread
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> lockFailed{false};  // the last pass could not have the block's lock
};
