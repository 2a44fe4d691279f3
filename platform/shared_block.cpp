#include "platform/shared_block.h"

#include <fcntl.h>
#include <openssl/sha.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/shared_block_names.h"

namespace platform {

namespace {

union SemaphoreArgument {
    int val;
    struct semid_ds* buf;
    unsigned short* array;
};

}  // namespace

std::string qtKeyFile(const std::string& folder, const std::string& prefix, const std::string& key) {
    std::string letters;
    for (char c : key)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) letters.push_back(c);
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest);
    static const char hex[] = "0123456789abcdef";
    std::string hash;
    for (unsigned char b : digest) {
        hash.push_back(hex[b >> 4]);
        hash.push_back(hex[b & 15]);
    }
    return folder + "/" + prefix + letters + hash;
}

SharedBlock::~SharedBlock() {
    detach();
}

bool SharedBlock::attach(const std::string& key) {
    detach();
    const std::string folder = sharedBlockFolder();
    struct stat folderInfo {};
    if (folder.empty() || ::lstat(folder.c_str(), &folderInfo) != 0) return false;  // no IDE named its channel
    const std::string folderProblem = sharedBlockFolderProblem(folder);
    if (!folderProblem.empty()) return refuse(folderProblem);
    const std::string name = sharedBlockName(key);
    segmentFile_ = qtKeyFile(folder, "qipc_sharedmemory_", name);
    semaphoreFile_ = qtKeyFile(folder, "qipc_systemsem_", name);
    if (::access(segmentFile_.c_str(), F_OK) != 0) return false;
    const key_t segmentKey = ::ftok(segmentFile_.c_str(), 'Q');
    if (segmentKey == -1) return false;
    const int id = ::shmget(segmentKey, 0, 0);
    if (id == -1 && errno != EACCES) return false;
    struct shmid_ds info {};
    if (id == -1) return refuse("调试通道的共享内存被另一个用户占用");
    const std::string segmentWhy = segmentProblem(id, &info);
    if (!segmentWhy.empty()) return refuse(segmentWhy);
    if (info.shm_segsz == 0) return false;
    if (!openSemaphore()) return false;
    void* memory = ::shmat(id, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        closeSemaphore();
        return false;
    }
    data_ = static_cast<char*>(memory);
    size_ = info.shm_segsz;
    return true;
}

void SharedBlock::detach() {
    if (data_) {
        ::shmdt(data_);
        data_ = nullptr;
        size_ = 0;
        // Like Qt: whoever leaves last removes the segment and its key file.
        const key_t segmentKey = ::ftok(segmentFile_.c_str(), 'Q');
        const int id = segmentKey == -1 ? -1 : ::shmget(segmentKey, 0, 0400);
        struct shmid_ds info {};
        if (id != -1 && ::shmctl(id, IPC_STAT, &info) == 0 && info.shm_nattch == 0) {
            ::shmctl(id, IPC_RMID, nullptr);
            ::unlink(segmentFile_.c_str());
        }
    }
    closeSemaphore();
}

bool SharedBlock::openSemaphore() {
    if (semaphore_ != -1) return true;
    // Only the lock the IDE made and recorded in its key file: a game never makes a key file or a lock, so nothing
    // it leaves behind can outlive its IDE's clean-up.
    const key_t semaphoreKey = ::ftok(semaphoreFile_.c_str(), 'Q');
    if (semaphoreKey == -1) return false;
    const int id = ::semget(semaphoreKey, 1, 0);
    if (id == -1) return false;
    // Another of this user's locks may sit at the same key (ftok keeps 16 bits of the inode).
    if (platform::recordedLock(semaphoreFile_) != id) return false;
    const std::string why = semaphoreProblem(id);
    // A lock that is not ours alone: whoever else may take it could stop this process at will.
    if (!why.empty()) return refuse(why);
    semaphore_ = id;
    return true;
}

void SharedBlock::closeSemaphore() {
    semaphore_ = -1;
}

bool takeSemaphore(int id, std::chrono::nanoseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    struct sembuf op {};
    op.sem_num = 0;
    op.sem_op = -1;
    op.sem_flg = SEM_UNDO;
    int rc;
    do {
        const auto left = std::max(std::chrono::nanoseconds(0), deadline - std::chrono::steady_clock::now());
        struct timespec wait {};
        wait.tv_sec = static_cast<time_t>(left.count() / 1000000000);
        wait.tv_nsec = static_cast<long>(left.count() % 1000000000);
        rc = ::semtimedop(id, &op, 1, &wait);
    } while (rc == -1 && errno == EINTR);
    return rc == 0;
}

void giveSemaphore(int id) {
    struct sembuf op {};
    op.sem_num = 0;
    op.sem_op = 1;
    op.sem_flg = SEM_UNDO;
    while (::semop(id, &op, 1) == -1 && errno == EINTR) {
    }
}

bool SharedBlock::lock(std::chrono::milliseconds timeout) {
    if (!data_ || !openSemaphore()) return false;
    if (takeSemaphore(semaphore_, timeout)) return true;
    // The lock went away (its IDE ended or cleaned up): it is not made anew, the channel is over.
    if (errno == EINVAL || errno == EIDRM) semaphore_ = -1;
    return false;
}

void SharedBlock::unlock() {
    if (semaphore_ != -1) giveSemaphore(semaphore_);
}

bool SharedBlock::refuse(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    detach();
    return false;
}

std::string SharedBlock::text() const {
    if (!data_) return std::string();
    const void* end = std::memchr(data_, 0, size_);
    return std::string(data_, end ? static_cast<size_t>(static_cast<const char*>(end) - data_) : size_);
}

bool SharedBlock::setText(const std::string& text) {
    if (!data_ || text.size() + 1 > size_) return false;
    std::memcpy(data_, text.data(), text.size());
    data_[text.size()] = '\0';
    return true;
}

}  // namespace platform
