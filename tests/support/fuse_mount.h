#pragma once
// A folder of the test's own mounted through a FUSE file system (the passthrough built beside the tests), for what
// must work on network and user-space file systems: they refuse RENAME_NOREPLACE, and some refuse hard links.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testsupport {

// The passthrough file system's program, where the test's target names one (FUSE_PASSTHROUGH); empty elsewhere.
#ifdef FUSE_PASSTHROUGH
constexpr char kFusePassthrough[] = FUSE_PASSTHROUGH;
#else
constexpr char kFusePassthrough[] = "";
#endif

class FuseMount {
public:
    // Mounts the folder `source` at the empty folder `mountpoint` with the passthrough program `helper` (empty when
    // it was not built); with noLinks the file system refuses hard links as well.
    FuseMount(const std::string& helper, const std::string& source, const std::string& mountpoint, bool noLinks = false)
        : FuseMount(helper, source, mountpoint,
                    noLinks ? std::vector<std::string>{"--no-links"} : std::vector<std::string>{}) {}
    // The same with the passthrough's options (e.g. "--attr-timeout=60", "--owner=65534", "--hide-removed").
    FuseMount(const std::string& helper, const std::string& source, const std::string& mountpoint,
              const std::vector<std::string>& options)
        : mountpoint_(mountpoint) {
        if (helper.empty()) {
            why_ = "the FUSE passthrough was not built (libfuse3-dev is not installed)";
            return;
        }
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            why_ = "no usable /dev/fuse here (" + std::string(std::strerror(errno)) + ")";
            return;
        }
        const std::string log = mountpoint + ".log";
        // Made before the fork: the child only makes system calls.
        std::vector<char*> args = {const_cast<char*>(helper.c_str()), const_cast<char*>(source.c_str()),
                                   const_cast<char*>(mountpoint.c_str())};
        for (const std::string& option : options) args.push_back(const_cast<char*>(option.c_str()));
        args.push_back(nullptr);
        child_ = ::fork();
        if (child_ == 0) {
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                ::dup2(out, STDOUT_FILENO);
                ::dup2(out, STDERR_FILENO);
            }
            ::execv(helper.c_str(), args.data());
            ::_exit(127);
        }
        if (child_ < 0) {
            why_ = "fork failed";
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!isMounted()) {
            int status = 0;
            if (::waitpid(child_, &status, WNOHANG) == child_) {
                child_ = -1;
                why_ = "mounting a FUSE file system is not possible here: " + readFile(log);
                return;
            }
            if (std::chrono::steady_clock::now() > until) {
                why_ = "the FUSE file system did not come up within 20 s";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        mounted_ = true;
    }

    ~FuseMount() {
        if (mounted_ && ::umount2(mountpoint_.c_str(), MNT_DETACH) != 0) {
            const pid_t unmount = ::fork();
            if (unmount == 0) {
                ::execlp("fusermount3", "fusermount3", "-u", "-z", mountpoint_.c_str(), nullptr);
                ::_exit(127);
            }
            if (unmount > 0) ::waitpid(unmount, nullptr, 0);
        }
        if (child_ <= 0) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(child_, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                ::kill(child_, SIGKILL);
                ::waitpid(child_, nullptr, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    FuseMount(const FuseMount&) = delete;
    FuseMount& operator=(const FuseMount&) = delete;

    bool mounted() const { return mounted_; }
    // Why there is no mount (for GTEST_SKIP).
    const std::string& skipReason() const { return why_; }

private:
    bool isMounted() const {
        struct statfs info {};
        return ::statfs(mountpoint_.c_str(), &info) == 0 && info.f_type == 0x65735546;  // FUSE_SUPER_MAGIC
    }

    std::string mountpoint_;
    std::string why_;
    pid_t child_ = -1;
    bool mounted_ = false;
};

}  // namespace testsupport
