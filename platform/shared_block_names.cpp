#include "platform/shared_block_names.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

std::string sharedBlockName(const std::string& key, uid_t uid) {
    return key + "_u" + std::to_string(uid);
}

std::string sharedBlockName(const std::string& key) {
    return sharedBlockName(key, ::geteuid());
}

std::string sharedBlockFolder() {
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
    if (base != "/") base.push_back('/');
    return base + "corvex-" + std::to_string(::geteuid());
}

std::string sharedBlockFolderProblem(const std::string& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return "调试通道文件夹 " + folder + " 不存在";
    if (!S_ISDIR(info.st_mode)) return "调试通道文件夹 " + folder + " 不是文件夹";
    if (info.st_uid != ::geteuid())
        return "调试通道文件夹 " + folder + " 属于另一个用户（uid " + std::to_string(info.st_uid) + "），请删除它";
    if (info.st_mode & 077) return "调试通道文件夹 " + folder + " 可被其他用户访问，请删除它";
    return std::string();
}

std::string prepareSharedBlockFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "无法创建调试通道文件夹 " + folder;
    return sharedBlockFolderProblem(folder);
}

bool trustedIpcOwner(uid_t creator, uid_t owner, unsigned mode) {
    return creator == ::geteuid() && owner == ::geteuid() && (mode & 0777) == 0600;
}

namespace {

key_t keyOf(const std::string& file) {
    if (::access(file.c_str(), F_OK) != 0) return -1;
    return ::ftok(file.c_str(), 'Q');
}

}  // namespace

std::string untrustedBlockObjects(const std::string& segmentFile, const std::string& semaphoreFile) {
    const key_t segmentKey = keyOf(segmentFile);
    if (segmentKey != -1) {
        const int id = ::shmget(segmentKey, 0, 0);
        struct shmid_ds info {};
        if (id != -1 || errno == EACCES) {
            if (id == -1 || ::shmctl(id, IPC_STAT, &info) != 0 ||
                !trustedIpcOwner(info.shm_perm.cuid, info.shm_perm.uid, info.shm_perm.mode))
                return "调试通道的共享内存被另一个用户占用";
        }
    }
    const key_t semaphoreKey = keyOf(semaphoreFile);
    if (semaphoreKey != -1) {
        const int id = ::semget(semaphoreKey, 0, 0);
        if (id != -1 || errno == EACCES) {
            struct semid_ds info {};
            union {
                int val;
                struct semid_ds* buf;
                unsigned short* array;
            } argument{};
            argument.buf = &info;
            if (id == -1 || ::semctl(id, 0, IPC_STAT, argument) != 0 ||
                !trustedIpcOwner(info.sem_perm.cuid, info.sem_perm.uid, info.sem_perm.mode))
                return "调试通道的锁被另一个用户占用";
        }
    }
    return std::string();
}

}  // namespace platform
