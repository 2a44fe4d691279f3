#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QSharedMemory;

// The IDE's stand-ins for the Windows services it was designed around.
namespace ideplatform {

// The IDE runs on every supported system; there is no version to refuse.
bool operatingSystemSupported();

// Pids of this user's processes whose executable file name is exactly `name`, without this process.
QList<qint64> processesNamed(const QString& name);

// True when another process of this user runs the executable `name`.
bool otherInstanceRunning(const QString& name);

// Sends SIGKILL to this user's processes that run the program at `executablePath` (the runtime beside the IDE, not
// a program of the same name elsewhere) and waits up to `waitMs` until they are gone. Returns those still there.
QList<qint64> killProcessesRunning(const QString& executablePath, int waitMs = 1000);

// The read ends (close-on-exec) of a started program's standard output and standard error.
struct OutputPipes {
    int out = -1;
    int err = -1;
};

// Starts `program` as this process's child in a process group of its own: no signal meant for the IDE's terminal
// reaches it. It stays in the IDE's session, and so in the IDE's scheduling group (a session of its own is a group
// of its own, which a loaded machine can leave without CPU for many seconds). The child is reaped as soon as it
// ends: no finished program stays behind as a zombie, whichever process would otherwise inherit it. With `pipes`,
// its standard input is /dev/null and its standard output and error go to two new pipes whose read ends the caller
// receives (and closes); without, it shares this process's. `environment` holds "NAME=value" entries that it gets
// in place of (or beside) this process's variables. False when it cannot be started.
bool startOwnedProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       OutputPipes* pipes = nullptr, const QStringList& environment = {});

// The runtime program beside the IDE.
QString runtimePath();

// This IDE's debug-channel folder: a private folder with a fresh name (platform::makeChannelFolder), made on first
// use and named in this process's CORVEX_IDE_FOLDER, which the games it starts inherit. Made anew when the one made
// before is gone; left folders of IDEs that have ended without removing them (killed) are removed first: the IDE
// holds a lock (flock) on its folder's owner file for its whole life, and a folder goes only when that lock is free. At
// exit the folder goes, with the locks and segments made for it. Empty when it cannot be made, and `problem` says why.
// GUI thread only.
QString channelFolder(QString* problem = nullptr);

// Creates a shared-memory block of `size` bytes under this user's name for `key` (platform::sharedBlockName), its key
// files in the channel folder. The segment and its lock are made by this user, on fresh key files where something
// else occupies a key, before Qt sees the key (platform::claimBlockKeys): Qt only attaches, and never uses or waits
// for another user's object. The block is attached under its segment's key file as a native key, so Qt never takes
// the lock itself (it would wait without limit): take it with BlockLock. The block is detached at every exit of the
// process, exit() included. `block` must not have been created or attached under a Qt key (setKey) before: Qt keeps
// that key's lock error. On failure `problem` (when given) says why: the folder, the keys, or Qt's own error. GUI
// thread only.
bool createSharedBlock(QSharedMemory& block, const QString& key, int size, QString* problem = nullptr);

// Attaches to this user's existing block for `key` in the channel folder that CORVEX_IDE_FOLDER names, once its key
// files exist and every object at their keys is this user's.
bool attachSharedBlock(QSharedMemory& block, const QString& key, QString* problem = nullptr);

// Attaches `block` to the block that `existing` was created or attached as.
bool attachSameBlock(QSharedMemory& block, const QSharedMemory& existing);

// How long the IDE waits for a shared block's lock.
constexpr int kBlockLockTimeoutMs = 500;

// Holds a shared block's system-wide lock: the System V semaphore that QSharedMemory::lock() takes (at the key of the
// block's "qipc_systemsem_" key file, beside its segment's key file), taken within `timeoutMs` or not at all, so a
// process that never lets go (stuck, stopped or hostile) cannot stop the IDE. A lock that is not this user's alone
// is never taken. Given back when the object goes.
class BlockLock {
public:
    explicit BlockLock(const QSharedMemory& block, int timeoutMs = kBlockLockTimeoutMs);
    ~BlockLock();
    BlockLock(const BlockLock&) = delete;
    BlockLock& operator=(const BlockLock&) = delete;

    explicit operator bool() const { return semaphore != -1; }
    // Why the lock was not had, as one line for the output panel.
    const QString& problem() const { return why; }
    // The output panel's line for a lock not had, saying that `failed` (e.g. "断点未能交给游戏：") failed: an error,
    // except when the lock is not there at all: the channel is gone, debugging is unavailable, and a yellow warning
    // says so.
    QString problemLine(const QString& failed = QString()) const;

private:
    int semaphore = -1;  // while held
    QString why;
    bool absent = false;
};

// Developer traces (the scene compiler's visit of each element) are written only when CORVEX_TRACE is set to
// something other than "" or "0", the runtime's rule for its own traces. Read once.
bool traceEnabled();

// True when a window system is reachable (an X11 or Wayland display is named).
bool hasDisplay();

// Ends a batch job's program with `exitCode` once the events already queued have run, so the job's last lines reach
// the console first. Every batch job ends through here.
void endBatchJob(int exitCode);

// Maps the Windows font names the style sheets use ('Consolas', 'Segoe UI', 'Microsoft YaHei') to installed fonts of
// the same kind (fixed pitch or proportional).
void installFontFallbacks();

// Gives every block of 1 MiB and more pages of its own: a buffer that keeps growing (a long answer's document, a
// large reply) is then moved by remapping instead of copied into fresh memory, and goes back to the system when freed.
void mapLargeBlocks();

// SIGTERM, SIGINT and SIGHUP end the event loop normally, so the shared blocks are detached on the way out.
void quitOnTerminationSignals();
// Where a window is open, a signal runs this instead (the window's close path, which ends the event loop itself
// unless its question is cancelled); a second signal while it runs ends the loop at once. With `asks` (a close path
// that asks whenever it keeps the IDE open), so does the next signal after one it turned down without waiting for
// an answer: nobody chose to keep the IDE then.
void setTerminationHandler(std::function<void()> handler, bool asks = false);

}  // namespace ideplatform
