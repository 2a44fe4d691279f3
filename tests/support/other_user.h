#pragma once
// Another user on the same machine: a child process that drops to an unused uid and keeps swapping two entries of a
// folder it may write to, as someone racing the IDE's checks would. Needs root (the tests skip otherwise).
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <new>
#include <string>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace testsupport {

// An uid no account uses.
constexpr uid_t kOtherUser = 65534;

class OtherUserSwapper {
public:
    // As kOtherUser, keeps swapping entry `a` of `folder` with a link to `target`, until destroyed: the link waits as
    // `b`, goes in at `a` and comes out again, so that `a` is in turn what it was and the link. When something
    // replaced the link, a new one is made. Exchanges that fail (an entry missing for a moment) are tried again.
    // With a pace, each state is held that long: on a loaded machine the racing side still meets both states, however
    // the scheduler shares the cores out.
    OtherUserSwapper(const std::filesystem::path& folder, const std::string& a, const std::string& b,
                     const std::filesystem::path& target, std::chrono::microseconds pace = {}) {
        const std::string to = target.string();
        void* shared =
            ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) return;
        count = new (shared) std::atomic<long>(0);
        // Opened here: the other user needs no way through the folders above it (a test's home is private).
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        pid = ::fork();
        if (pid != 0) {
            ::close(fd);
            return;
        }
        // Only system calls from here on: the parent may have threads.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(2);
        auto isLink = [fd](const std::string& name) {
            struct stat info {};
            return ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        };
        const struct timespec hold = {0, long(pace.count()) * 1000};
        std::atomic<long>* const exchanges = count;
        auto exchange = [&] {
            if (::syscall(SYS_renameat2, fd, a.c_str(), fd, b.c_str(), RENAME_EXCHANGE) == 0)
                exchanges->fetch_add(1, std::memory_order_relaxed);
            if (hold.tv_nsec > 0) ::nanosleep(&hold, nullptr);
        };
        for (;;) {
            if (!isLink(b)) {
                if (isLink(a)) {
                    exchange();
                    continue;
                }
                ::unlinkat(fd, b.c_str(), 0);
                ::symlinkat(to.c_str(), fd, b.c_str());
            }
            exchange();
            exchange();
        }
    }
    ~OtherUserSwapper() {
        if (pid > 0 && !reaped) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (count) ::munmap(count, sizeof(std::atomic<long>));
    }
    OtherUserSwapper(const OtherUserSwapper&) = delete;
    OtherUserSwapper& operator=(const OtherUserSwapper&) = delete;

    // False when the child could not start or has given up (it could not become the other user).
    bool running() {
        int status = 0;
        if (pid <= 0 || reaped) return false;
        reaped = ::waitpid(pid, &status, WNOHANG) == pid;
        return !reaped;
    }

    // The exchanges made so far.
    long exchanges() const { return count ? count->load(std::memory_order_relaxed) : 0; }

private:
    std::atomic<long>* count = nullptr;  // shared with the child
    pid_t pid = -1;
    bool reaped = false;
};

// As kOtherUser, keeps putting a link to `target` at entry `name` of `folder` and taking it away again, each state
// held for pace, until destroyed: a name found free a moment ago may be a link the next.
class OtherUserPlanter {
public:
    OtherUserPlanter(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& target,
                     std::chrono::microseconds pace) {
        const std::string to = target.string();
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        void* shared =
            ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED) {
            ::close(fd);
            return;
        }
        count = new (shared) std::atomic<long>(0);
        pid = ::fork();
        if (pid != 0) {
            ::close(fd);
            return;
        }
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(2);
        const struct timespec hold = {0, long(pace.count()) * 1000};
        for (;;) {
            if (::symlinkat(to.c_str(), fd, name.c_str()) == 0) count->fetch_add(1, std::memory_order_relaxed);
            ::nanosleep(&hold, nullptr);
            struct stat info {};
            if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
                ::unlinkat(fd, name.c_str(), 0);
            ::nanosleep(&hold, nullptr);
        }
    }
    ~OtherUserPlanter() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (count) ::munmap(count, sizeof(std::atomic<long>));
    }
    OtherUserPlanter(const OtherUserPlanter&) = delete;
    OtherUserPlanter& operator=(const OtherUserPlanter&) = delete;

    // The links put in so far.
    long planted() const { return count ? count->load(std::memory_order_relaxed) : 0; }

private:
    std::atomic<long>* count = nullptr;  // shared with the child
    pid_t pid = -1;
};

}  // namespace testsupport
