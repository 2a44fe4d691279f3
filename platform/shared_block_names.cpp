#include "platform/shared_block_names.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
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

std::string ipcOwnerProblem(const std::string& what, uid_t creator, uid_t owner, unsigned mode) {
    const uid_t self = ::geteuid();
    if (creator != self || owner != self)
        return "调试通道的" + what + "被另一个用户（uid " + std::to_string(creator != self ? creator : owner) +
               "）占用";
    if ((mode & 0777) != 0600) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%03o", mode & 0777);
        return "调试通道的" + what + "是当前用户的，但权限是 " + octal + "（应为 600，只有自己可用），未使用";
    }
    return std::string();
}

namespace {

union SemaphoreArgument {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

}  // namespace

std::string semaphoreProblem(int id) {
    struct semid_ds info {};
    SemaphoreArgument argument{};
    argument.buf = &info;
    if (::semctl(id, 0, IPC_STAT, argument) != 0)
        return "调试通道的锁无法读取（" + std::string(std::strerror(errno)) + "）";
    return ipcOwnerProblem("锁", info.sem_perm.cuid, info.sem_perm.uid, info.sem_perm.mode);
}

std::string segmentProblem(int id, struct shmid_ds* info) {
    struct shmid_ds own {};
    if (!info) info = &own;
    if (::shmctl(id, IPC_STAT, info) != 0)
        return "调试通道的共享内存无法读取（" + std::string(std::strerror(errno)) + "）";
    return ipcOwnerProblem("共享内存", info->shm_perm.cuid, info->shm_perm.uid, info->shm_perm.mode);
}

bool semaphoreTrusted(int id) {
    return semaphoreProblem(id).empty();
}

namespace {

// The id a key file records (a decimal number and a line end); -1 when it records none.
int recordedId(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[16] = {};
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0) return -1;
    char* end = nullptr;
    const long id = std::strtol(text, &end, 10);
    return end != text && *end == '\n' && id >= 0 && id <= INT_MAX ? static_cast<int>(id) : -1;
}

}  // namespace

int recordedLock(const std::string& file) {
    return recordedId(file);
}

int recordedSegment(const std::string& file) {
    return recordedId(file);
}

bool segmentTrusted(int id, struct shmid_ds* info) {
    return segmentProblem(id, info).empty();
}

namespace {

const char kSegmentsFull[] = "本机的 System V 共享内存";
const char kSemaphoresFull[] = "本机的 System V 信号量";

long readNumber(const char* file) {
    std::ifstream in(file);
    long value = -1;
    in >> value;
    return in ? value : -1;
}

// The segments of this IPC namespace: the lines of /proc/sysvipc/shm after its heading; -1 when unknown.
long segmentCount() {
    std::ifstream in("/proc/sysvipc/shm");
    if (!in) return -1;
    long lines = -1;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// shmget's ENOSPC: every segment the machine allows exists, or their total size reached the limit. No channel folder
// helps with either.
std::string segmentsFull() {
    const long count = segmentCount();
    const long limit = readNumber("/proc/sys/kernel/shmmni");
    const std::string what =
        count >= 0 && limit >= 0 && count >= limit
            ? std::string(kSegmentsFull) + "段已全部被占用（" + std::to_string(count) +
                  " 个，上限 kernel.shmmni = " + std::to_string(limit) + "）"
            : std::string(kSegmentsFull) + "已用满（段数已达上限 kernel.shmmni，或总大小已达上限 kernel.shmall）";
    return what + "，无法创建调试通道的共享内存";
}

// semget's ENOSPC: the machine's semaphore sets or semaphores are all taken.
std::string semaphoresFull() {
    return std::string(kSemaphoresFull) + "已用满（信号量集或信号量的个数已达上限 kernel.sem），无法创建调试通道的锁";
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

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

bool recordId(const std::string& file, int id) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string text = std::to_string(id) + '\n';
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(fd) == 0 && written;
}

// Makes the segment at `key`, so that nobody can take the key between a check and its creation, and records it in
// its key file `file`. A leftover of this user's that nobody is attached to (a crash's) is removed first; anything
// else there is named in *occupant.
KeyState claimSegmentKey(key_t key, size_t size, const std::string& file, std::string* occupant) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int made = ::shmget(key, size, IPC_CREAT | IPC_EXCL | 0600);
        if (made != -1) {
            if (recordId(file, made)) return KeyState::Ours;
            *occupant = "无法记录调试通道的共享内存（" + std::string(std::strerror(errno)) + "）";
            ::shmctl(made, IPC_RMID, nullptr);
            return KeyState::Failed;
        }
        if (errno != EEXIST) {
            *occupant = errno == ENOSPC ? segmentsFull()
                                        : "无法创建调试通道的共享内存（" + std::string(std::strerror(errno)) + "）";
            return KeyState::Failed;
        }
        const int id = ::shmget(key, 0, 0);
        if (id == -1) {
            *occupant = "调试通道的共享内存的键被另一个用户占用";
            if (errno == ENOENT) continue;  // gone meanwhile
            return KeyState::Foreign;
        }
        struct shmid_ds info {};
        *occupant = segmentProblem(id, &info);
        if (!occupant->empty()) return KeyState::Foreign;
        if (info.shm_nattch != 0) {
            *occupant = "调试通道的共享内存的键已被当前用户的另一个共享内存使用";
            return KeyState::Foreign;
        }
        ::shmctl(id, IPC_RMID, nullptr);
    }
    return KeyState::Foreign;
}

// The lock at the key of `file` is free, newly made and recorded there, or the one this file already records. A lock
// of this user's that the file does not record belongs to another key file whose inode ftok folds to the same key
// (another IDE's, or a test's beside this one): taking it as ours would share it, and remove it when this IDE ends.
KeyState claimSemaphoreKey(key_t key, const std::string& file, std::string* occupant) {
    int id = ::semget(key, 1, 0600 | IPC_CREAT | IPC_EXCL);
    if (id != -1) {
        SemaphoreArgument initial{};
        initial.val = 1;
        if (::semctl(id, 0, SETVAL, initial) == 0 && recordId(file, id)) return KeyState::Ours;
        *occupant = "无法创建调试通道的锁（" + std::string(std::strerror(errno)) + "）";
        ::semctl(id, 0, IPC_RMID);
        return KeyState::Failed;
    }
    if (errno != EEXIST) {
        *occupant =
            errno == ENOSPC ? semaphoresFull() : "无法创建调试通道的锁（" + std::string(std::strerror(errno)) + "）";
        return KeyState::Failed;
    }
    id = ::semget(key, 0, 0);
    *occupant = id == -1 ? "调试通道的锁的键被另一个用户占用" : semaphoreProblem(id);
    if (!occupant->empty()) return KeyState::Foreign;
    if (recordedLock(file) == id) return KeyState::Ours;
    *occupant = "调试通道的锁的键已被当前用户的另一个锁使用";
    return KeyState::Foreign;
}

}  // namespace

std::string claimBlockKeys(const std::string& folder, const std::string& name, size_t size) {
    const std::string folderProblem = sharedBlockFolderProblem(folder);
    if (!folderProblem.empty()) return folderProblem;
    for (const bool semaphore : {false, true}) {
        const std::string file = qtKeyFile(folder, semaphore ? "qipc_systemsem_" : "qipc_sharedmemory_", name);
        std::string occupant;
        bool claimed = false;
        for (int attempt = 0; attempt < kKeyAttempts && !claimed; ++attempt) {
            if (!ensureKeyFile(file)) return "无法创建调试通道的键文件 " + file + "（" + std::strerror(errno) + "）";
            const key_t key = ::ftok(file.c_str(), 'Q');
            if (key == -1) return "无法取得调试通道的键 " + file + "（" + std::strerror(errno) + "）";
            const KeyState state =
                semaphore ? claimSemaphoreKey(key, file, &occupant) : claimSegmentKey(key, size, file, &occupant);
            if (state == KeyState::Failed) return occupant;
            if (state == KeyState::Ours) {
                claimed = true;
                break;
            }
            // Something not ours sits at this key. The file is kept aside, so its inode (and key) is not handed out
            // again, and a new file gives a new key.
            if (::rename(file.c_str(), (file + ".taken" + std::to_string(attempt)).c_str()) != 0)
                return "无法更换调试通道的键文件 " + file + "（" + std::strerror(errno) + "）";
        }
        if (!claimed) return occupant + "（换了 " + std::to_string(kKeyAttempts) + " 个键文件，每个的键都被占用）";
    }
    return std::string();
}

std::string machineLimitRemedy(const std::string& problem) {
    if (startsWith(problem, kSegmentsFull))
        return "用 ipcs -m 查看、ipcrm -m 删除不再使用的共享内存段（或调高 kernel.shmmni、kernel.shmall）";
    if (startsWith(problem, kSemaphoresFull))
        return "用 ipcs -s 查看、ipcrm -s 删除不再使用的信号量（或调高 kernel.sem）";
    return std::string();
}

std::string untrustedBlockObjects(const std::string& segmentFile, const std::string& semaphoreFile) {
    const key_t segmentKey = keyOf(segmentFile);
    const key_t semaphoreKey = keyOf(semaphoreFile);
    if (segmentKey == -1 || semaphoreKey == -1) return "调试通道的键文件不存在";
    const int segment = ::shmget(segmentKey, 0, 0);
    if (segment == -1 && errno == EACCES) return "调试通道的共享内存被另一个用户占用";
    const std::string segmentWhy = segment == -1 ? std::string() : segmentProblem(segment);
    if (!segmentWhy.empty()) return segmentWhy;
    const int semaphore = ::semget(semaphoreKey, 0, 0);
    if (semaphore == -1 && errno == EACCES) return "调试通道的锁被另一个用户占用";
    return semaphore == -1 ? std::string() : semaphoreProblem(semaphore);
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
