// The per-user names of the debugger channel's blocks, the private folder of their keys, and the System V objects a
// runtime without Qt derives from them; what another local user can and cannot do to them.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <QCryptographicHash>
#include <QSharedMemory>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "ide/debug/shared_block.h"
#include "ide/platform/ide_platform.h"
#include "platform/shared_block.h"
#include "platform/shared_block_names.h"
#include "tests/support/process.h"
#include "tests/support/sysv_lock.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;

// TMPDIR names the test's own folder for the test's life. A folder shared with other users is a sticky one that
// everybody may write to, made directly in /tmp (the test's usual folders lie in a private one).
class OwnTmpdir {
public:
    explicit OwnTmpdir(bool shared = false) : saved(qgetenv("TMPDIR")) {
        if (shared) qputenv("TMPDIR", "/tmp");
        folder = std::make_unique<testsupport::TempDir>();
        if (shared) fs::permissions(folder->path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
        qputenv("TMPDIR", QByteArray::fromStdString(folder->str()));
    }
    ~OwnTmpdir() { qputenv("TMPDIR", saved); }
    const testsupport::TempDir& tmp() const { return *folder; }
    // The channel folder this process makes in it.
    std::string keyFolder() const { return ideplatform::channelFolder().toStdString(); }

private:
    QByteArray saved;
    std::unique_ptr<testsupport::TempDir> folder;
};

// Runs `action` in a forked child that has become another user; true when it returned true.
bool asOtherUser(const std::function<bool()>& action) {
    const pid_t child = ::fork();
    if (child == 0) {
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(kOtherUser) == 0 && ::setuid(kOtherUser) == 0;
        ::_exit(ok && action() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string keyFile(const std::string& folder, const char* prefix, const char* key) {
    return platform::qtKeyFile(folder, prefix, platform::sharedBlockName(key));
}

// A runtime of this user attaches to the IDE's "game_corvex" block, and what it writes there under the lock the IDE
// reads under its own.
void expectRuntimeWritesWhatTheIdeReads(QSharedMemory& game) {
    platform::SharedBlock runtime;
    ASSERT_TRUE(runtime.attach("game_corvex"));
    ASSERT_TRUE(runtime.lock());
    runtime.setText("mine");
    runtime.unlock();
    const ideplatform::BlockLock gameLock(game);
    ASSERT_TRUE(gameLock);
    EXPECT_EQ(sharedblock::readText(game), "mine");
}

void removeIpcAt(const std::string& segmentFile, const std::string& semaphoreFile) {
    const int segment = ::shmget(::ftok(segmentFile.c_str(), 'Q'), 0, 0);
    if (segment != -1) ::shmctl(segment, IPC_RMID, nullptr);
    const int semaphore = ::semget(::ftok(semaphoreFile.c_str(), 'Q'), 0, 0);
    if (semaphore != -1) ::semctl(semaphore, 0, IPC_RMID);
}

TEST(SharedBlockNames, KeyAndUserMakeTheName) {
    EXPECT_EQ(platform::sharedBlockName("game_corvex", 1000), "game_corvex_u1000");
    EXPECT_EQ(platform::sharedBlockName("game_debug", 0), "game_debug_u0");
    EXPECT_NE(platform::sharedBlockName("game_corvex", 1000), platform::sharedBlockName("game_corvex", 1001));
    EXPECT_EQ(platform::sharedBlockName("game_corvex"), platform::sharedBlockName("game_corvex", ::geteuid()));
}

// What the comment of sharedBlockName tells a runtime to do finds the IDE's segment and its lock, in a key folder
// with a fresh name that only this user may enter, named in CORVEX_IDE_FOLDER; the runtime's block and the IDE's are
// one.
TEST(SharedBlockNames, SystemVObjectsFollowFromTheName) {
    OwnTmpdir own;
    QSharedMemory block;
    ASSERT_TRUE(ideplatform::createSharedBlock(block, "game_debug", 4096)) << block.errorString().toStdString();
    EXPECT_EQ(platform::sharedBlockFolder(), own.keyFolder());
    const std::string prefix = own.tmp().str() + "/corvex-" + std::to_string(::geteuid()) + "-";
    EXPECT_EQ(own.keyFolder().rfind(prefix, 0), 0u) << own.keyFolder();
    EXPECT_EQ(own.keyFolder().size(), prefix.size() + 6);
    struct stat folder {};
    ASSERT_EQ(::lstat(own.keyFolder().c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0777, 0700u);

    const std::string name = platform::sharedBlockName("game_debug");
    const std::string hash =
        QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha1).toHex().toStdString();
    std::string letters;
    for (char ch : name)
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) letters += ch;
    const std::string segmentFile = own.keyFolder() + "/qipc_sharedmemory_" + letters + hash;
    const std::string lockFile = own.keyFolder() + "/qipc_systemsem_" + letters + hash;
    const int segment = shmget(ftok(segmentFile.c_str(), 'Q'), 0, 0);
    ASSERT_GE(segment, 0) << segmentFile;
    shmid_ds info{};
    ASSERT_EQ(shmctl(segment, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_segsz, 4096u);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(info.shm_nattch, 1u);
    {
        const ideplatform::BlockLock blockLock(block);
        ASSERT_TRUE(blockLock);
        const int semaphore = semget(ftok(lockFile.c_str(), 'Q'), 1, 0);
        EXPECT_GE(semaphore, 0) << lockFile;
        semid_ds lockInfo{};
        ASSERT_TRUE(testsupport::lockState(semaphore, lockInfo));
        EXPECT_EQ(lockInfo.sem_perm.mode & 0777, 0600u);
        sharedblock::writeText(block, "from the IDE");
    }

    platform::SharedBlock runtime;
    ASSERT_TRUE(runtime.attach("game_debug"));
    ASSERT_TRUE(runtime.lock());
    EXPECT_EQ(runtime.text(), "from the IDE");
    runtime.setText("from the game");
    runtime.unlock();
    {
        const ideplatform::BlockLock blockLock(block);
        ASSERT_TRUE(blockLock);
        EXPECT_EQ(sharedblock::readText(block), "from the game");
    }
}

// Another user got there first, the way the old names let anyone: key files, world-open segments and a lock held
// for ever, all where Qt would put this user's keys in the shared temporary folder. This user's IDE still makes its
// blocks, its game finds those and not the other user's, and the lock does not hang.
TEST(SharedBlockPrivacy, AnotherUsersObjectsInTheSharedTempFolderAreNotUsed) {
    if (::geteuid() != 0) GTEST_SKIP() << "acts as another user, which needs root";
    OwnTmpdir own(true);
    std::vector<std::pair<std::string, std::string>> planted;
    for (const char* key : {"game_corvex", "game_debug"})
        planted.emplace_back(keyFile(own.tmp().str(), "qipc_sharedmemory_", key),
                             keyFile(own.tmp().str(), "qipc_systemsem_", key));
    ASSERT_TRUE(asOtherUser([&] {
        for (const auto& [segmentFile, lockFile] : planted) {
            for (const std::string& file : {segmentFile, lockFile}) {
                const int fd = ::open(file.c_str(), O_CREAT | O_RDWR, 0644);
                if (fd < 0) return false;
                ::close(fd);
            }
            if (::shmget(::ftok(segmentFile.c_str(), 'Q'), 4096, IPC_CREAT | 0666) == -1) return false;
            if (::semget(::ftok(lockFile.c_str(), 'Q'), 1, IPC_CREAT | 0666) == -1) return false;  // value 0: held
        }
        return true;
    }));

    QSharedMemory game, debug;
    QString problem;
    EXPECT_TRUE(ideplatform::createSharedBlock(game, "game_corvex", 4096, &problem)) << problem.toStdString();
    EXPECT_TRUE(ideplatform::createSharedBlock(debug, "game_debug", 4096, &problem)) << problem.toStdString();
    expectRuntimeWritesWhatTheIdeReads(game);
    for (const auto& [segmentFile, lockFile] : planted) removeIpcAt(segmentFile, lockFile);
}

// A channel folder that someone else could have filled is refused by the runtime, and by the IDE's attach.
TEST(SharedBlockPrivacy, ChannelFolderThatIsNotPrivateIsRefused) {
    struct Case {
        const char* what;
        bool needsRoot;
        std::function<bool(const std::string& folder, const std::string& base)> make;
    };
    const Case cases[] = {
        {"another user's folder", true,
         [](const std::string& folder, const std::string&) {
             return asOtherUser(
                 [&] { return ::mkdir(folder.c_str(), 0777) == 0 && ::chmod(folder.c_str(), 0777) == 0; });
         }},
        {"a folder open to others", false,
         [](const std::string& folder, const std::string&) {
             return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0733) == 0;
         }},
        {"a link to a private folder", false,
         [](const std::string& folder, const std::string& base) {
             const std::string real = base + "/elsewhere";
             return ::mkdir(real.c_str(), 0700) == 0 && ::symlink(real.c_str(), folder.c_str()) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && ::geteuid() != 0) continue;
        OwnTmpdir own(c.needsRoot);
        const std::string planted = own.tmp().str() + "/planted";
        ASSERT_TRUE(c.make(planted, own.tmp().str()));
        const QByteArray saved = qgetenv(platform::kChannelFolderVariable);
        qputenv(platform::kChannelFolderVariable, QByteArray::fromStdString(planted));
        QSharedMemory attached;
        QString problem;
        EXPECT_FALSE(ideplatform::attachSharedBlock(attached, "game_corvex", &problem));
        EXPECT_TRUE(problem.contains(QString::fromStdString(planted))) << problem.toStdString();
        platform::SharedBlock runtime;
        EXPECT_FALSE(runtime.attach("game_corvex"));
        qputenv(platform::kChannelFolderVariable, saved);
    }
}

// Another user's objects sit at the keys of this user's key files, the lock held for ever: the IDE takes fresh key
// files and makes its blocks without waiting, never touching the other user's lock; the runtime refuses such objects
// wherever it meets them.
TEST(SharedBlockPrivacy, AnotherUsersObjectsAtOurKeysAreSteppedAround) {
    if (::geteuid() != 0) GTEST_SKIP() << "acts as another user, which needs root";
    OwnTmpdir own;
    const std::string folder = own.keyFolder();
    ASSERT_FALSE(folder.empty());
    std::vector<std::string> files;
    for (const char* key : {"game_corvex", "game_debug"})
        for (const char* prefix : {"qipc_sharedmemory_", "qipc_systemsem_"})
            files.push_back(keyFile(folder, prefix, key));
    // Keys where nothing sits yet: tests running beside this one make objects of their own at keys of their files.
    std::vector<key_t> keys;
    for (const std::string& file : files) {
        key_t key = -1;
        for (int attempt = 0; attempt < 64; ++attempt) {
            if (attempt > 0) fs::rename(file, file + ".taken" + std::to_string(attempt));  // keeps its inode
            testsupport::writeFile(file, "");
            key = ::ftok(file.c_str(), 'Q');
            if (::semget(key, 0, 0) == -1 && ::shmget(key, 0, 0) == -1) break;
        }
        keys.push_back(key);
    }
    std::vector<int> squatted;
    ASSERT_TRUE(asOtherUser([&] {
        for (size_t i = 0; i < keys.size(); ++i) {
            const bool lock = i % 2 == 1;
            const int flags = IPC_CREAT | IPC_EXCL | 0666;
            if ((lock ? ::semget(keys[i], 1, flags) : ::shmget(keys[i], 4096, flags)) == -1)
                return false;  // a lock of value 0: held
        }
        return true;
    }));
    for (size_t i = 0; i < keys.size(); ++i)
        squatted.push_back(i % 2 == 1 ? ::semget(keys[i], 0, 0) : ::shmget(keys[i], 0, 0));

    // The runtime refuses the other user's segment at the key of "game_debug".
    {
        const QByteArray saved = qgetenv(platform::kChannelFolderVariable);
        qputenv(platform::kChannelFolderVariable, QByteArray::fromStdString(folder));
        platform::SharedBlock runtime;
        EXPECT_FALSE(runtime.attach("game_debug"));
        qputenv(platform::kChannelFolderVariable, saved);
    }

    QSharedMemory game, debug;
    QString problem;
    ASSERT_TRUE(ideplatform::createSharedBlock(game, "game_corvex", 4096, &problem)) << problem.toStdString();
    ASSERT_TRUE(ideplatform::createSharedBlock(debug, "game_debug", 4096, &problem)) << problem.toStdString();
    for (size_t i = 0; i < files.size(); ++i) EXPECT_NE(::ftok(files[i].c_str(), 'Q'), keys[i]) << files[i];
    expectRuntimeWritesWhatTheIdeReads(game);

    for (size_t i = 0; i < squatted.size(); ++i) {
        if (i % 2 == 1) {
            semid_ds info{};
            ASSERT_TRUE(testsupport::lockState(squatted[i], info));
            EXPECT_EQ(info.sem_otime, 0) << "nobody of this user took or waited for the other user's lock";
            ::semctl(squatted[i], 0, IPC_RMID);
        } else {
            shmid_ds info{};
            ASSERT_EQ(::shmctl(squatted[i], IPC_STAT, &info), 0);
            EXPECT_EQ(info.shm_atime, 0) << "nobody of this user attached the other user's segment";
            ::shmctl(squatted[i], IPC_RMID, nullptr);
        }
    }
}

// What `action` writes on standard error.
std::string standardErrorOf(const std::function<void()>& action) {
    testsupport::TempDir dir;
    const std::string file = dir.str() + "/err";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    return testsupport::readFile(file);
}

// A segment at the block's key that is not this user's alone is refused by the runtime and the IDE's attach, each
// naming the real cause: another user, or this user's own segment with the wrong mode.
TEST(SharedBlockPrivacy, RefusedSegmentsAreNamedByTheirRealCause) {
    struct Case {
        const char* what;
        bool asOther;
        int mode;
        std::string said;
    };
    const Case cases[] = {
        {"own, open to others", false, 0644,
         "调试通道的共享内存是当前用户的，但权限是 644（应为 600，只有自己可用），未使用"},
        {"another user's", true, 0600, "调试通道的共享内存被另一个用户（uid " + std::to_string(kOtherUser) + "）占用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.asOther && ::geteuid() != 0) continue;
        OwnTmpdir own;
        const std::string folder = own.keyFolder();
        const std::string segmentFile = keyFile(folder, "qipc_sharedmemory_", "game_corvex");
        const std::string lockFile = keyFile(folder, "qipc_systemsem_", "game_corvex");
        testsupport::writeFile(segmentFile, "");
        testsupport::writeFile(lockFile, "");
        const key_t key = ::ftok(segmentFile.c_str(), 'Q');
        const auto place = [&] { return ::shmget(key, 4096, IPC_CREAT | IPC_EXCL | c.mode) != -1; };
        ASSERT_TRUE(c.asOther ? asOtherUser(place) : place()) << "something sits at the key already";

        const QByteArray saved = qgetenv(platform::kChannelFolderVariable);
        qputenv(platform::kChannelFolderVariable, QByteArray::fromStdString(folder));
        platform::SharedBlock runtime;
        EXPECT_EQ(standardErrorOf([&] { EXPECT_FALSE(runtime.attach("game_corvex")); }), c.said + "\n");
        QSharedMemory attached;
        QString problem;
        EXPECT_FALSE(ideplatform::attachSharedBlock(attached, "game_corvex", &problem));
        EXPECT_EQ(problem.toStdString(), c.said);
        qputenv(platform::kChannelFolderVariable, saved);
        removeIpcAt(segmentFile, lockFile);
    }
}

// Runs `action` in a forked child, an IDE whose TMPDIR is `tmp`, which then ends by exit() so that its clean-up runs.
// Returns the lock id that `action` returned (-1 when none came back); `exitCode` receives the code `action` set (-1
// when the child did not exit normally).
int lockFromEndedIde(const testsupport::TempDir& tmp, const std::function<int(int& code)>& action, int& exitCode) {
    int channel[2];
    if (::pipe(channel) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        qputenv("TMPDIR", QByteArray::fromStdString(tmp.str()));
        int code = 0;
        const int lock = action(code);
        if (::write(channel[1], &lock, sizeof lock) != sizeof lock) ::_exit(100);
        std::exit(code);
    }
    ::close(channel[1]);
    int lock = -1;
    if (::read(channel[0], &lock, sizeof lock) != static_cast<ssize_t>(sizeof lock)) lock = -1;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return lock;
}

// Another lock of this user's sits at the key of the IDE's lock key file (ftok keeps 16 bits of an inode, so two
// IDEs' files can share a key): the IDE makes a lock of its own at a fresh key file, and ending leaves the other lock
// alone.
TEST(SharedBlockPrivacy, AnotherLockOfThisUserAtOurKeyIsNeitherSharedNorRemoved) {
    testsupport::TempDir tmp;
    int exitCode = -1;
    const int other = lockFromEndedIde(
        tmp,
        [](int& code) {
            const std::string file =
                keyFile(ideplatform::channelFolder().toStdString(), "qipc_systemsem_", "game_debug");
            int other = -1;
            for (int attempt = 0; attempt < 64 && other == -1; ++attempt) {
                if (attempt > 0) fs::rename(file, file + ".taken" + std::to_string(attempt));  // keeps its inode
                testsupport::writeFile(file, "");
                other = ::semget(::ftok(file.c_str(), 'Q'), 1, IPC_CREAT | IPC_EXCL | 0600);
            }
            union {
                int val;
            } free{1};
            if (other == -1 || ::semctl(other, 0, SETVAL, free) != 0) return -1;
            const key_t otherKey = ::ftok(file.c_str(), 'Q');
            QSharedMemory block;
            code = 3;
            if (!ideplatform::createSharedBlock(block, "game_debug", 4096)) return other;
            const int own = ::semget(::ftok(file.c_str(), 'Q'), 0, 0);
            code = ::ftok(file.c_str(), 'Q') != otherKey && own != -1 && own != other ? 0 : 4;
            return other;
        },
        exitCode);
    ASSERT_NE(other, -1);
    EXPECT_EQ(exitCode, 0) << "3: no block made; 4: the IDE took the other lock as its own";
    semid_ds info{};
    EXPECT_TRUE(testsupport::lockState(other, info)) << "the other lock went with the IDE";
    EXPECT_EQ(info.sem_otime, 0) << "the IDE took or gave the other lock";
    ::semctl(other, 0, IPC_RMID);
}

// The locks an IDE made go when it ends, even when its channel folder (and with it the key files that name them) was
// removed before: nothing is left behind in the system's table of locks.
TEST(SharedBlockPrivacy, LocksGoWhenTheIdeEndsEvenWithoutItsFolder) {
    testsupport::TempDir tmp;
    int exitCode = -1;
    const int lock = lockFromEndedIde(
        tmp,
        [](int&) {
            QSharedMemory block;
            if (!ideplatform::createSharedBlock(block, "game_debug", 4096)) return -1;
            const std::string folder = platform::sharedBlockFolder();
            const int lock = ::semget(::ftok(keyFile(folder, "qipc_systemsem_", "game_debug").c_str(), 'Q'), 1, 0);
            block.detach();
            fs::remove_all(folder);
            return lock;
        },
        exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_NE(lock, -1);
    EXPECT_FALSE(platform::semaphoreTrusted(lock)) << "the lock outlived its IDE";
}

// A start removes the channel folders that ended IDEs left, but of the segments at their key files' keys only the one
// the key file records, and only while nothing is attached to it: ftok keeps 16 bits of an inode, so the segment at a
// left key file's key may be a live IDE's. A left folder whose own segment a game still holds stays for a later start.
TEST(SharedBlockPrivacy, StartUpRemovesOnlyTheUnattachedSegmentALeftFolderRecords) {
    const struct {
        const char* what;
        bool recorded;
        bool attached;
        bool segmentGoes;
        bool folderGoes;
    } cases[] = {
        {"another IDE's segment at the key, in use", false, true, false, true},
        {"another IDE's segment at the key, unused", false, false, false, true},
        {"the folder's own segment, unused", true, false, true, true},
        {"the folder's own segment, held by a game", true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir tmp;
        const std::string folder = tmp.str() + "/corvex-" + std::to_string(::geteuid()) + "-left01";
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        const std::string file = keyFile(folder, "qipc_sharedmemory_", "game_corvex");
        int segment = -1;
        for (int attempt = 0; attempt < 64 && segment == -1; ++attempt) {
            if (attempt > 0) fs::rename(file, file + ".taken" + std::to_string(attempt));  // keeps its inode
            testsupport::writeFile(file, "");
            segment = ::shmget(::ftok(file.c_str(), 'Q'), 4096, IPC_CREAT | IPC_EXCL | 0600);
        }
        ASSERT_NE(segment, -1) << std::strerror(errno);
        if (c.recorded) testsupport::writeFile(file, std::to_string(segment) + "\n");
        void* held = c.attached ? ::shmat(segment, nullptr, 0) : nullptr;
        ASSERT_NE(held, reinterpret_cast<void*>(-1));
        int exitCode = -1;
        lockFromEndedIde(
            tmp,
            [](int&) {
                ideplatform::channelFolder();
                return 0;
            },
            exitCode);
        EXPECT_EQ(exitCode, 0);
        shmid_ds info{};
        const bool kept = ::shmctl(segment, IPC_STAT, &info) == 0 && (info.shm_perm.mode & SHM_DEST) == 0;
        EXPECT_EQ(!kept, c.segmentGoes);
        EXPECT_EQ(!fs::exists(folder), c.folderGoes);
        if (held) ::shmdt(held);
        ::shmctl(segment, IPC_RMID, nullptr);
    }
}

// A process's identity for the game's check that its IDE is gone: only a plain pid above 1 names an IDE, and a
// process that has ended (reaped or not) has no start time any more.
TEST(SharedBlockNames, IdePidAndItsStartTime) {
    struct Case {
        const char* text;
        long pid;
    };
    for (const Case c :
         {Case{"4242", 4242}, Case{"2", 2}, Case{"1", 0}, Case{"0", 0}, Case{"abc", 0}, Case{"", 0}, Case{"-5", 0},
          Case{"+7", 0}, Case{" 42", 0}, Case{"42 ", 0}, Case{"42abc", 0}, Case{"99999999999999999999", 0}}) {
        EXPECT_EQ(platform::idePidFromText(c.text), c.pid) << c.text;
    }
    EXPECT_EQ(platform::idePidFromText(nullptr), 0);

    EXPECT_NE(platform::processStartTime(::getpid()), 0u);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        siginfo_t info{};
        return ::waitid(P_PID, child, &info, WEXITED | WNOWAIT | WNOHANG) == 0 && info.si_pid == child;
    }));
    EXPECT_EQ(platform::processStartTime(child), 0u) << "a zombie has ended";
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(platform::processStartTime(child), 0u);
}

// A lock that this user's other process holds and never lets go delays the game for a bounded time only.
TEST(SharedBlockPrivacy, HeldLockIsGivenUpAtItsDeadline) {
    OwnTmpdir own;
    QSharedMemory block;
    ASSERT_TRUE(ideplatform::createSharedBlock(block, "game_corvex", 4096));
    platform::SharedBlock runtime;
    ASSERT_TRUE(runtime.attach("game_corvex"));
    {
        const ideplatform::BlockLock blockLock(block);
        ASSERT_TRUE(blockLock);
        EXPECT_FALSE(runtime.lock(std::chrono::milliseconds(50)));
    }
    EXPECT_TRUE(runtime.lock(std::chrono::milliseconds(50)));
    runtime.unlock();
}

}  // namespace
