#include "platform/shared_block_names.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/shared_block.h"

namespace platform {

std::string sharedBlockName(const std::string& key, uid_t uid) {
    return key + "_u" + std::to_string(uid);
}

std::string sharedBlockName(const std::string& key) {
    return sharedBlockName(key, ::geteuid());
}

std::string channelFolderBase() {
    std::string base;
    for (const char* variable : {"TMPDIR", "XDG_RUNTIME_DIR"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            base = value;
            break;
        }
    }
    if (base.empty()) base = "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

std::string makeChannelFolder(std::string* problem) {
    const std::string base = channelFolderBase();
    std::string pattern = (base == "/" ? std::string() : base) + "/corvex-" + std::to_string(::geteuid()) + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        if (problem) *problem = "无法在 " + base + " 中创建调试通道文件夹（" + std::strerror(errno) + "）";
        return std::string();
    }
    const std::string folder(buffer.data());
    const std::string why = sharedBlockFolderProblem(folder);
    if (!why.empty()) {
        ::rmdir(folder.c_str());
        if (problem) *problem = why;
        return std::string();
    }
    return folder;
}

std::string sharedBlockFolder() {
    const char* value = std::getenv(kChannelFolderVariable);
    return value ? std::string(value) : std::string();
}

std::string sharedBlockFolderProblem(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return "调试通道文件夹 " + folder + " 不存在";
    if (!S_ISDIR(info.st_mode)) return "调试通道文件夹 " + folder + " 不是文件夹";
    if (info.st_uid != ::geteuid())
        return "调试通道文件夹 " + folder + " 属于另一个用户（uid " + std::to_string(info.st_uid) + "）";
    if (info.st_mode & 077) return "调试通道文件夹 " + folder + " 可被其他用户访问";
    return std::string();
}

bool trustedIpcOwner(uid_t creator, uid_t owner, unsigned mode) {
    return creator == ::geteuid() && owner == ::geteuid() && (mode & 0777) == 0600;
}

namespace {

union SemaphoreArgument {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

}  // namespace

bool semaphoreTrusted(int id) {
    struct semid_ds info {};
    SemaphoreArgument argument{};
    argument.buf = &info;
    return ::semctl(id, 0, IPC_STAT, argument) == 0 &&
           trustedIpcOwner(info.sem_perm.cuid, info.sem_perm.uid, info.sem_perm.mode);
}

bool segmentTrusted(int id, struct shmid_ds* info) {
    struct shmid_ds own {};
    if (!info) info = &own;
    return ::shmctl(id, IPC_STAT, info) == 0 &&
           trustedIpcOwner(info->shm_perm.cuid, info->shm_perm.uid, info->shm_perm.mode);
}

namespace {

// Key files replaced at most this often per block before the channel is given up.
constexpr int kKeyAttempts = 16;

enum class KeyState { Ours, Foreign, Failed };

key_t keyOf(const std::string& file) {
    if (::access(file.c_str(), F_OK) != 0) return -1;
    return ::ftok(file.c_str(), 'Q');
}

// Makes `file` when missing; an existing one must be a regular file of this user (never a link followed).
bool ensureKeyFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST) return false;
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        errno = EEXIST;
        return false;
    }
    return true;
}

KeyState claimSegmentKey(key_t key) {
    const int id = ::shmget(key, 0, 0);
    if (id == -1) return errno == ENOENT ? KeyState::Ours : KeyState::Foreign;
    struct shmid_ds info {};
    if (!segmentTrusted(id, &info)) return KeyState::Foreign;
    if (info.shm_nattch == 0) ::shmctl(id, IPC_RMID, nullptr);  // a crash's leftover
    return KeyState::Ours;
}

KeyState claimSemaphoreKey(key_t key) {
    int id = ::semget(key, 1, 0600 | IPC_CREAT | IPC_EXCL);
    if (id != -1) {
        SemaphoreArgument initial{};
        initial.val = 1;
        if (::semctl(id, 0, SETVAL, initial) == 0) return KeyState::Ours;
        ::semctl(id, 0, IPC_RMID);
        return KeyState::Failed;
    }
    if (errno != EEXIST) return KeyState::Failed;
    id = ::semget(key, 0, 0);
    return id != -1 && semaphoreTrusted(id) ? KeyState::Ours : KeyState::Foreign;
}

}  // namespace

std::string claimBlockKeys(const std::string& folder, const std::string& name) {
    const std::string folderProblem = sharedBlockFolderProblem(folder);
    if (!folderProblem.empty()) return folderProblem;
    for (const bool semaphore : {false, true}) {
        const std::string file = qtKeyFile(folder, semaphore ? "qipc_systemsem_" : "qipc_sharedmemory_", name);
        bool claimed = false;
        for (int attempt = 0; attempt < kKeyAttempts && !claimed; ++attempt) {
            if (!ensureKeyFile(file)) return "无法创建调试通道的键文件 " + file + "（" + std::strerror(errno) + "）";
            const key_t key = ::ftok(file.c_str(), 'Q');
            if (key == -1) return "无法取得调试通道的键 " + file + "（" + std::strerror(errno) + "）";
            const KeyState state = semaphore ? claimSemaphoreKey(key) : claimSegmentKey(key);
            if (state == KeyState::Failed) return "无法创建调试通道的锁（" + std::string(std::strerror(errno)) + "）";
            if (state == KeyState::Ours) {
                claimed = true;
                break;
            }
            // Another user's object sits at this key. The file is kept aside, so its inode (and key) is not handed
            // out again, and a new file gives a new key.
            if (::rename(file.c_str(), (file + ".taken" + std::to_string(attempt)).c_str()) != 0)
                return "无法更换调试通道的键文件 " + file + "（" + std::strerror(errno) + "）";
        }
        if (!claimed)
            return "调试通道的" + std::string(semaphore ? "锁" : "共享内存") + "的键被另一个用户占用（换了 " +
                   std::to_string(kKeyAttempts) + " 个键文件仍被占用）";
    }
    return std::string();
}

std::string untrustedBlockObjects(const std::string& segmentFile, const std::string& semaphoreFile) {
    const key_t segmentKey = keyOf(segmentFile);
    const key_t semaphoreKey = keyOf(semaphoreFile);
    if (segmentKey == -1 || semaphoreKey == -1) return "调试通道的键文件不存在";
    const int segment = ::shmget(segmentKey, 0, 0);
    if ((segment != -1 || errno == EACCES) && (segment == -1 || !segmentTrusted(segment)))
        return "调试通道的共享内存被另一个用户占用";
    const int semaphore = ::semget(semaphoreKey, 0, 0);
    if ((semaphore != -1 || errno == EACCES) && (semaphore == -1 || !semaphoreTrusted(semaphore)))
        return "调试通道的锁被另一个用户占用";
    return std::string();
}

unsigned long long processStartTime(long pid) {
    if (pid <= 0) return 0;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return 0;
    // The command name in parentheses may hold blanks and parentheses: the fields follow the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    fields >> state;
    if (state.empty() || state == "Z" || state == "X") return 0;
    std::string field;
    for (int index = 4; index < 22 && fields >> field;) ++index;  // fields 4..21
    unsigned long long start = 0;
    if (!(fields >> start)) return 0;
    return start;
}

long idePidFromText(const char* text) {
    if (!text || !*text) return 0;
    long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return 0;
        value = value * 10 + (*c - '0');
        if (value > INT_MAX) return 0;
    }
    return value > 1 ? value : 0;
}

}  // namespace platform
