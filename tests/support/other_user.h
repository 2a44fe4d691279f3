#pragma once
// Another user on the same machine: a child process that drops to an unused uid and keeps swapping two entries of a
// folder it may write to, as someone racing the IDE's checks would. Needs root (the tests skip otherwise).
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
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
    OtherUserSwapper(const std::filesystem::path& folder, const std::string& a, const std::string& b,
                     const std::filesystem::path& target) {
        const std::string to = target.string();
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
        auto exchange = [&] { ::syscall(SYS_renameat2, fd, a.c_str(), fd, b.c_str(), RENAME_EXCHANGE); };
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
        if (pid <= 0 || reaped) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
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

private:
    pid_t pid = -1;
    bool reaped = false;
};

}  // namespace testsupport
