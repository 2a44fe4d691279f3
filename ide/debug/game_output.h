#pragma once
// The running game's standard output and standard error, read on a thread of its own so that the game never waits
// for a busy IDE: each complete line (UTF-8) is handed to the owner's thread once, in the order of its stream. Lines
// wait for the owner in a bounded queue: past the bound the oldest go, and the owner is told how many. A line longer
// than the panel can show is cut on a character boundary, with a note of how much was cut.
#include <QObject>
#include <QStringList>
#include <functional>
#include <mutex>
#include <thread>

// Splits a byte stream into lines: "\n" ends a line and a "\r" before it is dropped. Of a line only its first
// GameOutput::kShownLineBytes are kept, cut back to a whole UTF-8 character, followed by a note of how many bytes
// were dropped.
class OutputLines {
public:
    void feed(const char* data, qint64 size, QStringList& out);
    // The end of the stream: an unfinished line is a line too.
    void finish(QStringList& out);

private:
    void endLine(QStringList& out);

    QByteArray line;   // the kept start of the current line
    qint64 cut = 0;    // bytes of the current line dropped past the cap
    bool any = false;  // the current line has at least one byte
    char last = 0;     // its last byte
};

class GameOutput : public QObject {
    Q_OBJECT
public:
    // Bytes of one line that are shown; the rest of the line is dropped and counted.
    static constexpr int kShownLineBytes = 16 * 1024;

    // Takes the pipes' read ends; reading begins with start(). beforeErrors runs on the reader thread before lines of
    // standard error are handed on, so that what the game reported elsewhere before writing them can be handed on
    // first. maxWaitingBytes bounds the text that waits for take().
    GameOutput(int outFd, int errFd, std::function<void()> beforeErrors = {}, QObject* parent = nullptr,
               qint64 maxWaitingBytes = 16 << 20);
    // Stops reading and closes the pipes; the game keeps running.
    ~GameOutput() override;

    // Starts the reader thread. Connect to ready() first: a batch announced before that is never announced again.
    void start();

    // Reads, on the calling thread, what the game has written so far and not yet been read, and hands it on as the
    // reader thread would: what the game wrote before it reported something elsewhere is then announced before that
    // report is handled.
    void catchUp();

    // At most about maxChars characters (at least one line) of the oldest batch of waiting lines; when some had to be
    // dropped, a warning line saying how many comes first. *batchDone is set when that batch is used up.
    QStringList take(qint64 maxChars, bool* batchDone);
    // Whether anything waits for take().
    bool hasWaiting();
    // Every waiting line up to the first batch of standard error lines, which may follow something the game reported
    // elsewhere and stay for take(). The ready() signals of the batches taken still come; take() then finds nothing.
    QStringList takeBeforeErrors();

signals:
    // Emitted on the reader thread once for each new batch of lines.
    void ready();

private:
    void read();
    // Reads from one stream and hands on its complete lines, at most maxBytes or until nothing waits; false at its
    // end. With peek, beforeErrors runs before lines of standard error. The caller holds readLock.
    bool readStream(int stream, qint64 maxBytes, bool peek);
    void hand(const QStringList& lines, bool ownBatch);

    int outFd, errFd;
    int wake[2] = {-1, -1};
    std::function<void()> beforeErrors;
    const qint64 maxWaiting;
    // Taken around each read of a stream and the handing on of its lines, by the reader thread and catchUp().
    std::mutex readLock;
    int streams[2];        // outFd and errFd, -1 once its end is read; guarded by readLock
    OutputLines lines[2];  // the unfinished line of each stream; guarded by readLock
    char chunk[65536];     // guarded by readLock
    std::mutex waitingLock;
    QList<QStringList> waiting;  // batches, oldest first; guarded by waitingLock
    QList<bool> errorBatches;    // per batch: it holds standard error lines; guarded by waitingLock
    qint64 waitingBytes = 0;     // guarded by waitingLock
    qint64 dropped = 0;          // guarded by waitingLock
    std::thread reader;
};
