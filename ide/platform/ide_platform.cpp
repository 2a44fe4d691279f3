#include "ide/platform/ide_platform.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ide/platform/app_folder.h"
#include "platform/shared_block.h"
#include "platform/shared_block_names.h"

namespace ideplatform {

bool operatingSystemSupported() {
    return true;
}

namespace {

bool ownedByCurrentUser(const QString& procDir) {
    QFileInfo info(procDir);
    return info.exists() && info.ownerId() == ::getuid();
}

// The executable's file name: the target of /proc/<pid>/exe (readable for our own processes), falling back to comm
// (cut at 15 characters by the kernel, so only used when the name fits).
QString executableName(const QString& procDir) {
    QString exe = QFile::symLinkTarget(procDir + "/exe");
    if (!exe.isEmpty()) {
        if (exe.endsWith(" (deleted)")) exe.chop(10);
        return QFileInfo(exe).fileName();
    }
    QFile comm(procDir + "/comm");
    if (comm.open(QIODevice::ReadOnly)) return QString::fromLocal8Bit(comm.readAll()).trimmed();
    return QString();
}

}  // namespace

QList<qint64> processesNamed(const QString& name) {
    QList<qint64> pids;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self) continue;
        const QString dir = "/proc/" + entry;
        if (!ownedByCurrentUser(dir)) continue;
        const QString exeName = executableName(dir);
        if (exeName == name) pids << pid;
    }
    return pids;
}

bool otherInstanceRunning(const QString& name) {
    if (!QFileInfo(QStringLiteral("/proc/self")).exists()) {
        qDebug("Failed to create process snapshot.");
        return false;
    }
    if (processesNamed(name).isEmpty()) return false;
    qDebug("The process is already running.");
    return true;
}

QList<qint64> killProcessesRunning(const QString& executablePath, int waitMs) {
    const QString wanted = QFileInfo(executablePath).canonicalFilePath();
    if (wanted.isEmpty()) return {};  // no such program, so nothing runs it
    QList<qint64> pids;
    for (qint64 pid : processesNamed(QFileInfo(wanted).fileName())) {
        QString exe = QFile::symLinkTarget(QString("/proc/%1/exe").arg(pid));
        if (exe.endsWith(" (deleted)")) exe.chop(10);
        if (exe == wanted) pids << pid;
    }
    for (qint64 pid : pids) ::kill(static_cast<pid_t>(pid), SIGKILL);
    QDeadlineTimer deadline(waitMs);
    for (;;) {
        QList<qint64> left;
        for (qint64 pid : pids) {
            // A killed child of ours stays a zombie until reaped; it counts as gone.
            QFile stat(QString("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly)) continue;
            const QByteArray text = stat.readAll();
            const int close = text.lastIndexOf(')');
            if (close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z') continue;
            left << pid;
        }
        if (left.isEmpty() || deadline.hasExpired()) return left;
        QThread::msleep(10);
    }
}

bool startOwnedProcess(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       OutputPipes* pipes, const QStringList& environment) {
    // This process's environment, each variable that `environment` names replaced.
    std::vector<QByteArray> variables;
    for (const QString& entry : environment) variables.push_back(entry.toLocal8Bit());
    std::vector<char*> envp;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        const size_t nameLength = equals ? static_cast<size_t>(equals - *entry) : std::strlen(*entry);
        const bool replaced = std::any_of(variables.begin(), variables.end(), [&](const QByteArray& v) {
            return v.size() > static_cast<int>(nameLength) && v.at(static_cast<int>(nameLength)) == '=' &&
                   std::strncmp(v.constData(), *entry, nameLength) == 0;
        });
        if (!replaced) envp.push_back(*entry);
    }
    for (QByteArray& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString& argument : arguments) texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workingDirectory);

    // Both ends close on exec, so no other child keeps a write end open (and the reader never sees the end).
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0) ::close(fd);
    };
    if (pipes && (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)) {
        closeAll();
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!folder.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    if (pipes) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        closeAll();
        return false;
    }
    if (pipes) {
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        // Room for bursts of output while the reader is behind; the system's limit may refuse it.
        for (int fd : {outPipe[0], errPipe[0]}) ::fcntl(fd, F_SETPIPE_SZ, 1 << 20);
        pipes->out = outPipe[0];
        pipes->err = errPipe[0];
    }
    // Waits for this one child only (QProcess keeps reaping its own); touches nothing of the application, so the
    // thread may still be waiting when the process exits.
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

QString runtimePath() {
    return appfolder::runtimeProgram();
}

namespace {

std::mutex blocksLock;
std::vector<QSharedMemory*> liveBlocks;  // guarded by blocksLock

void detachLiveBlocks() {
    std::lock_guard<std::mutex> guard(blocksLock);
    // The blocks' locks go with the channel folder.
    for (QSharedMemory* block : liveBlocks)
        if (block->isAttached()) block->detach();
    liveBlocks.clear();
}

// A block leaves the list when its owner destroys it, so exit() never touches a dead object.
void registerBlock(QSharedMemory* block) {
    static bool hooked = false;
    std::lock_guard<std::mutex> guard(blocksLock);
    if (!hooked) {
        std::atexit(detachLiveBlocks);
        hooked = true;
    }
    liveBlocks.push_back(block);
    QObject::connect(block, &QObject::destroyed, [block] {
        std::lock_guard<std::mutex> inner(blocksLock);
        liveBlocks.erase(std::remove(liveBlocks.begin(), liveBlocks.end(), block), liveBlocks.end());
    });
}

}  // namespace

namespace {

bool failWith(QString* problem, const std::string& why) {
    if (problem) *problem = QString::fromStdString(why);
    return false;
}

// Removes a channel folder with the lock and the segment that each of its key files records, and only those: ftok
// keeps 16 bits of an inode, so the object at a key file's key may be another folder's (a live IDE's). Only this
// user's objects are touched. A segment of this IDE's own folder that a game still holds (one that outlives its IDE)
// is marked for removal: it goes with its last user. A left folder whose segment something is still attached to is
// kept whole, for a later start to remove once nothing is.
void removeChannelFolder(const std::string& folder, bool ownFolder) {
    std::error_code error;
    std::vector<int> locks, segments;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Files set aside for another user's objects at their keys (".taken<n>") are skipped.
        const key_t key = name.find('.') == std::string::npos ? ::ftok(entry.path().c_str(), 'Q') : -1;
        if (key == -1) continue;
        if (name.rfind("qipc_systemsem_", 0) == 0) {
            const int id = ::semget(key, 0, 0);
            if (id != -1 && id == platform::recordedLock(entry.path().string()) && platform::semaphoreTrusted(id))
                locks.push_back(id);
        } else if (name.rfind("qipc_sharedmemory_", 0) == 0) {
            const int id = ::shmget(key, 0, 0);
            struct shmid_ds info {};
            if (id == -1 || id != platform::recordedSegment(entry.path().string()) ||
                !platform::segmentTrusted(id, &info))
                continue;
            if (info.shm_nattch != 0 && !ownFolder) return;
            segments.push_back(id);
        }
    }
    for (const int id : locks) ::semctl(id, 0, IPC_RMID);
    for (const int id : segments) ::shmctl(id, IPC_RMID, nullptr);
    std::filesystem::remove_all(folder, error);
}

const char kOwnerFile[] = "/owner";

// Takes the lock on the channel folder `folder` without waiting: the descriptor that holds it, or -1 when a live IDE
// holds it (or the folder cannot be opened). An IDE holds the lock on its folder for its whole life, and every process
// on the file system sees that lock whatever its pid namespace.
int lockFolderNow(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}

// Whether the owner file of `folder` is locked by a live IDE (one that locks only that file).
bool ownerFileHeld(const std::string& folder) {
    // Without blocking: opening a FIFO put there would wait for a writer forever.
    const int owner = ::open((folder + kOwnerFile).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (owner < 0) return false;
    struct stat info {};
    const bool held = ::fstat(owner, &info) == 0 && S_ISREG(info.st_mode) && ::flock(owner, LOCK_EX | LOCK_NB) != 0;
    ::close(owner);
    return held;
}

// Channel folders of this user in `base` whose IDE has ended, whatever they hold (an IDE killed, or closed while a
// game of its own made files there): every folder whose lock can be had goes, with its System V objects. The lock is
// held while the folder goes, so an IDE that has just made it finds it gone once it has the lock, and makes another.
void removeLeftChannelFolders(const std::string& base) {
    const std::string prefix = "corvex-" + std::to_string(::geteuid()) + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(base, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || name.size() != prefix.size() + 6) continue;
        const std::string folder = entry.path().string();
        if (!platform::sharedBlockFolderProblem(folder).empty()) continue;
        const int lock = lockFolderNow(folder);
        if (lock < 0) continue;
        if (!ownerFileHeld(folder)) removeChannelFolder(folder, false);
        ::close(lock);
    }
}

// Makes the owner file of `folder` (its IDE's pid, for people looking) and takes its lock, which the returned
// descriptor holds (closed on exec, so no game keeps it); -1 on failure.
int lockOwnerFile(const std::string& folder) {
    const std::string made = folder + kOwnerFile + ".new";
    const int fd = ::open(made.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    const std::string pid = std::to_string(::getpid()) + '\n';
    if (::flock(fd, LOCK_EX) != 0 || ::write(fd, pid.data(), pid.size()) != static_cast<ssize_t>(pid.size()) ||
        ::rename(made.c_str(), (folder + kOwnerFile).c_str()) != 0) {
        ::close(fd);
        ::unlink(made.c_str());
        return -1;
    }
    return fd;
}

// Takes the lock on the new channel folder `folder` for this IDE's life: the descriptor, or -1 when the folder went
// (another IDE's start found it before it was locked and removed it; errno ENOENT) or the lock failed.
int lockMadeFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
        const int why = errno;
        ::close(fd);
        errno = info.st_nlink == 0 ? ENOENT : why;
        return -1;
    }
    return fd;
}

std::string madeFolder;      // the channel folder this process made; GUI thread only
int madeFolderLock = -1;     // holds the lock on it; GUI thread only
int madeFolderOwner = -1;    // holds the lock on its owner file; GUI thread only
std::vector<int> madeLocks;  // the locks made for its blocks, found even when the folder's key files are gone

void removeMadeFolder() {
    // The owner file is closed before it goes: a network or FUSE file system keeps a removed file that is still open
    // as a hidden entry (".fuse_hidden…", ".nfs…"), which would keep the folder. The folder's own lock is held until
    // the folder is gone, so no other IDE takes the folder for a left one meanwhile.
    if (madeFolderOwner >= 0) ::close(madeFolderOwner);
    madeFolderOwner = -1;
    if (!madeFolder.empty()) removeChannelFolder(madeFolder, true);
    madeFolder.clear();
    if (madeFolderLock >= 0) ::close(madeFolderLock);
    madeFolderLock = -1;
    for (int id : madeLocks)
        if (platform::semaphoreTrusted(id)) ::semctl(id, 0, IPC_RMID);
    madeLocks.clear();
}

const char kSegmentPrefix[] = "qipc_sharedmemory_";
const char kLockPrefix[] = "qipc_systemsem_";

// The key file of the lock that belongs to the segment key file `segmentFile`; empty when it is not Qt's.
std::string lockKeyFile(const QString& segmentFile) {
    const QFileInfo file(segmentFile);
    const QString name = file.fileName();
    if (!name.startsWith(QLatin1String(kSegmentPrefix))) return std::string();
    return QFile::encodeName(file.path() + '/' + kLockPrefix + name.mid(int(sizeof kSegmentPrefix) - 1)).toStdString();
}

// Attaches by the segment's key file itself (a native key): Qt then takes no lock of its own in attach(), detach()
// or the destructor, where it would wait without limit for a lock that someone else holds.
bool attachKeyFile(QSharedMemory& block, const std::string& segmentFile, QString* problem) {
    if (block.isAttached()) block.detach();
    const std::string folder = std::filesystem::path(segmentFile).parent_path().string();
    const std::string folderProblem = platform::sharedBlockFolderProblem(folder);
    if (!folderProblem.empty()) return failWith(problem, folderProblem);
    // Qt would use another user's segment.
    const std::string objectsProblem =
        platform::untrustedBlockObjects(segmentFile, lockKeyFile(QString::fromStdString(segmentFile)));
    if (!objectsProblem.empty()) return failWith(problem, objectsProblem);
    block.setNativeKey(QString::fromStdString(segmentFile));
    if (block.attach(QSharedMemory::ReadWrite)) return true;
    return failWith(problem, block.errorString().toStdString());
}

}  // namespace

QString channelFolder(QString* problem) {
    if (!madeFolder.empty() && platform::sharedBlockFolderProblem(madeFolder).empty()) {
        if (platform::sharedBlockFolder() != madeFolder) qputenv(platform::kChannelFolderVariable, madeFolder.c_str());
        return QString::fromStdString(madeFolder);
    }
    static bool hooked = false;
    if (!hooked) {
        std::atexit(removeMadeFolder);
        hooked = true;
    }
    removeMadeFolder();
    // Never the folder of an IDE that started this one: its games would join that IDE's channel.
    qunsetenv(platform::kChannelFolderVariable);
    removeLeftChannelFolders(platform::channelFolderBase());
    std::string folder;
    // Another IDE starting at the same moment may take a folder made here for a left one before it is locked; then
    // this one makes another.
    for (int attempt = 0; attempt < 3 && madeFolderLock < 0; ++attempt) {
        std::string why;
        folder = platform::makeChannelFolder(&why);
        if (folder.empty()) {
            if (problem) *problem = QString::fromStdString(why);
            return QString();
        }
        madeFolderLock = lockMadeFolder(folder);
        if (madeFolderLock < 0 && errno != ENOENT) break;
    }
    if (madeFolderLock >= 0) madeFolderOwner = lockOwnerFile(folder);
    if (madeFolderOwner < 0) {
        const std::string why = std::strerror(errno);
        removeChannelFolder(folder, true);
        if (madeFolderLock >= 0) ::close(madeFolderLock);
        madeFolderLock = -1;
        if (problem)
            *problem = QStringLiteral("无法锁定调试通道文件夹 %1（%2）")
                           .arg(QString::fromStdString(folder), QString::fromStdString(why));
        return QString();
    }
    madeFolder = folder;
    qputenv(platform::kChannelFolderVariable, folder.c_str());
    return QString::fromStdString(folder);
}

bool createSharedBlock(QSharedMemory& block, const QString& key, int size, QString* problem) {
    if (block.isAttached()) block.detach();
    QString folderProblem;
    const std::string folder = channelFolder(&folderProblem).toStdString();
    if (folder.empty()) return failWith(problem, folderProblem.toStdString());
    const std::string name = platform::sharedBlockName(key.toStdString());
    // Every object at the block's keys is this user's before Qt touches them.
    if (size <= 0) return failWith(problem, "调试通道的共享内存大小无效");
    const std::string keysProblem = platform::claimBlockKeys(folder, name, static_cast<size_t>(size));
    if (!keysProblem.empty()) return failWith(problem, keysProblem);
    const int lock = ::semget(::ftok(platform::qtKeyFile(folder, kLockPrefix, name).c_str(), 'Q'), 1, 0);
    if (lock != -1) madeLocks.push_back(lock);
    // The segment is made: Qt only attaches, under a native key, so that it takes no lock of its own (it would wait
    // without limit).
    block.setNativeKey(QString::fromStdString(platform::qtKeyFile(folder, kSegmentPrefix, name)));
    if (!block.attach(QSharedMemory::ReadWrite)) {
        if (problem) *problem = QStringLiteral("无法连接调试通道的共享内存（%1）").arg(block.errorString());
        return false;
    }
    registerBlock(&block);
    return true;
}

bool attachSharedBlock(QSharedMemory& block, const QString& key, QString* problem) {
    const std::string folder = platform::sharedBlockFolder();
    if (folder.empty()) {
        if (block.isAttached()) block.detach();
        return failWith(problem, "调试通道文件夹未创建");
    }
    return attachKeyFile(
        block, platform::qtKeyFile(folder, kSegmentPrefix, platform::sharedBlockName(key.toStdString())), problem);
}

bool attachSameBlock(QSharedMemory& block, const QSharedMemory& existing) {
    return !existing.nativeKey().isEmpty() &&
           attachKeyFile(block, QFile::encodeName(existing.nativeKey()).toStdString(), nullptr);
}

BlockLock::BlockLock(const QSharedMemory& block, int timeoutMs) {
    const std::string file = lockKeyFile(block.nativeKey());
    const key_t key = file.empty() ? -1 : ::ftok(file.c_str(), 'Q');
    const int id = key == -1 ? -1 : ::semget(key, 1, 0);
    if (id == -1) {
        absent = true;
        why = QStringLiteral("调试通道的锁不存在（%1）").arg(QString::fromLocal8Bit(file.c_str()));
        return;
    }
    if (!platform::semaphoreTrusted(id)) {
        why = QStringLiteral("调试通道的锁不属于当前用户，未使用（%1）").arg(QString::fromLocal8Bit(file.c_str()));
        return;
    }
    if (platform::takeSemaphore(id, std::chrono::milliseconds(timeoutMs))) {
        semaphore = id;
        return;
    }
    why = errno == EAGAIN
              ? QStringLiteral("调试通道被另一个程序锁住，%1 毫秒内未能取得，本次操作未完成").arg(timeoutMs)
              : QStringLiteral("调试通道的锁无法取得：%1").arg(QString::fromLocal8Bit(std::strerror(errno)));
}

QString BlockLock::problemLine(const QString& failed) const {
    return absent ? QStringLiteral("警告：调试不可用：") + why : QStringLiteral("[ERROR] ") + failed + why;
}

BlockLock::~BlockLock() {
    if (semaphore != -1) platform::giveSemaphore(semaphore);
}

bool traceEnabled() {
    static const bool enabled = [] {
        const QByteArray value = qgetenv("CORVEX_TRACE");
        return !value.isEmpty() && value != "0";
    }();
    return enabled;
}

bool hasDisplay() {
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

void endBatchJob(int exitCode) {
    QMetaObject::invokeMethod(
        qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
}

void mapLargeBlocks() {
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
}

void installFontFallbacks() {
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    const QString general = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    const QStringList installed = QFontDatabase().families();
    if (!installed.contains(QStringLiteral("Consolas")))
        QFont::insertSubstitutions(QStringLiteral("Consolas"), {fixed, QStringLiteral("monospace")});
    for (const char* name : {"Segoe UI", "Microsoft YaHei"}) {
        if (!installed.contains(QString::fromLatin1(name)))
            QFont::insertSubstitutions(QString::fromLatin1(name), {general, QStringLiteral("sans-serif")});
    }
}

namespace {
int signalPipe[2] = {-1, -1};
std::function<void()> terminationHandler;  // GUI thread only
bool terminating = false;                  // the handler runs (its questions may be open); GUI thread only
// The handler is a window's close path, which asks whenever it keeps the IDE; GUI thread only.
bool handlerAsks = false;
// The last signal's handler kept the IDE without waiting for anyone's answer; GUI thread only.
bool turnedDown = false;

void onTerminationSignal(int) {
    const char byte = 1;
    ssize_t written = ::write(signalPipe[1], &byte, 1);
    (void)written;
}
}  // namespace

void quitOnTerminationSignals() {
    if (signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        ssize_t got = ::read(signalPipe[0], &byte, 1);
        (void)got;
        // A second signal while the first one's questions are open ends the IDE at once, and so does one after a
        // signal that a close path that asks turned down without a question: nobody chose to keep the IDE then.
        if (!terminationHandler || terminating || turnedDown) {
            QCoreApplication::exit(0);
            return;
        }
        terminating = true;
        // A question waits for its answer in an event loop of its own, which blocks for input.
        bool waited = false;
        const QMetaObject::Connection watch =
            QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                             [&waited] { waited = true; });
        terminationHandler();
        QObject::disconnect(watch);
        terminating = false;
        turnedDown = handlerAsks && !waited;
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a call that blocks the GUI thread returns (EINTR) so the event loop sees the signal.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void setTerminationHandler(std::function<void()> handler, bool asks) {
    terminationHandler = std::move(handler);
    handlerAsks = asks;
    turnedDown = false;
}

}  // namespace ideplatform
