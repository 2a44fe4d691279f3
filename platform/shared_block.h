#pragma once
// A shared-memory block made by the IDE (QSharedMemory), attached from a process without Qt: the same System V
// segment and the same lock, derived from the key as Qt derives them (see shared_block_names.h).
#include <chrono>
#include <cstddef>
#include <string>

namespace platform {

class SharedBlock {
public:
    SharedBlock() = default;
    ~SharedBlock();  // detaches
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Attaches to the existing block of this user for `key` ("game_corvex") in the channel folder that
    // CORVEX_IDE_FOLDER names; false when there is none. Never creates the segment, its lock or a key file. A key folder, segment or lock that
    // another user could have made or may use is refused, with a line on standard error saying why.
    bool attach(const std::string& key);
    // Leaves the block; the last one to leave removes it, as Qt does.
    void detach();
    bool attached() const { return data_ != nullptr; }

    // The block's system-wide lock, the one the IDE made for it; false when it cannot be taken within `timeout` (a
    // holder that never lets go must not stop the game) or is gone (it is never made anew).
    static constexpr std::chrono::milliseconds kLockTimeout{1000};
    bool lock(std::chrono::milliseconds timeout = kLockTimeout);
    void unlock();

    // While locked: the text up to the first zero byte (never past the block's end).
    std::string text() const;
    // While locked: writes the text and its zero byte; false (and nothing written) when it does not fit.
    bool setText(const std::string& text);
    size_t size() const { return size_; }

private:
    bool openSemaphore();
    // Prints why the block is not used and leaves it; false.
    bool refuse(const std::string& why);
    void closeSemaphore();

    std::string segmentFile_, semaphoreFile_;
    char* data_ = nullptr;
    size_t size_ = 0;
    int semaphore_ = -1;
};

// Takes the System V semaphore `id` (one count, given back by the system if this process ends) within `timeout`;
// false with errno set (EAGAIN when the time ran out).
bool takeSemaphore(int id, std::chrono::nanoseconds timeout);
// Gives back what takeSemaphore took.
void giveSemaphore(int id);

// Qt's file name for a key in `folder`: the folder, "/", prefix ("qipc_sharedmemory_", "qipc_systemsem_"), the key's
// ASCII letters and the lower-case hex SHA-1 of the key.
std::string qtKeyFile(const std::string& folder, const std::string& prefix, const std::string& key);

}  // namespace platform
