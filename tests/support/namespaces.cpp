/*
 * Builds private pid, IPC and mount namespaces out of a small process tree. The test process forks
 * a holder, which unshares the namespaces and maps its own ids when not root. The holder then
 * forks an init that becomes pid 1 inside, mounts /proc, and sends one byte over a pipe once it is
 * ready. The constructor waits for that byte and keeps the holder's pid; NamespaceFiles opens the
 * holder's /proc namespace files so that forked children can setns into them. Killing the holder
 * takes init down through its parent-death signal.
 */
#include "tests/support/namespaces.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace testsupport {

namespace {

bool writeAll(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // A short write counts as failure; the id map files are written in one call.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return written;
}

// Pid 1 of the new namespace: reaps whatever ends there until it is killed with its parent.
[[noreturn]] void runInit(int readyFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Mounted inside the new pid namespace, this /proc lists the namespace's own pids; exit 3
    // reaches the holder only as init ending.
    if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) _exit(3);
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    // SIGCHLD is blocked so sigwaitinfo can take it synchronously, with none lost before the loop
    // starts.
    sigprocmask(SIG_BLOCK, &children, nullptr);
    const char ready = 1;
    // The byte goes out only after /proc is mounted, so proc() is usable as soon as the
    // constructor returns.
    if (::write(readyFd, &ready, 1) != 1) _exit(4);
    ::close(readyFd);
    for (;;) {
        sigwaitinfo(&children, nullptr);
        // Pending SIGCHLDs merge into one, so every exited child is reaped on each wake-up.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
    }
}

}  // namespace

IsolatedNamespaces::IsolatedNamespaces() {
    const bool root = ::geteuid() == 0;
    // Maps the id to itself, e.g. euid 1000 gives "1000 1000 1\n".
    const std::string uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    const std::string gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        error_ = "pipe failed";
        return;
    }
    const pid_t holder = ::fork();
    if (holder < 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        error_ = "fork failed";
        return;
    }
    if (holder == 0) {
        ::close(ready[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Root already has the rights to unshare, so no user namespace is made for it.
        const int flags = CLONE_NEWPID | CLONE_NEWIPC | CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER);
        if (::unshare(flags) != 0) _exit(1);
        // The same ids inside, so files and process owners read as outside.
        if (!root && (!writeAll("/proc/self/setgroups", "deny") || !writeAll("/proc/self/uid_map", uidMap) ||
                      !writeAll("/proc/self/gid_map", gidMap)))
            _exit(1);
        // Mounts made inside must never reach the system's own /proc.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
        // After unshare(CLONE_NEWPID) only children join the new namespace, so this first child is
        // its pid 1.
        const pid_t init = ::fork();
        if (init == 0) runInit(ready[1]);
        ::close(ready[1]);
        int status = 0;
        if (init > 0) ::waitpid(init, &status, 0);
        // The holder lives exactly as long as init; any exit of the holder means the namespaces
        // are gone.
        _exit(1);
    }
    ::close(ready[1]);
    pollfd wait{ready[0], POLLIN, 0};
    char byte = 0;
    // If both writers close without the byte, read gets 0, so a failure in the holder or in init
    // counts as not started.
    const bool started = ::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!started) {
        ::kill(holder, SIGKILL);
        int status = 0;
        ::waitpid(holder, &status, 0);
        // The exit code tells the step that failed: 2 for the private mount, 1 for unshare, the id
        // maps or init ending.
        error_ = "cannot make private namespaces (exit " + std::to_string(WEXITSTATUS(status)) + ")";
        return;
    }
    holder_ = holder;
}

IsolatedNamespaces::~IsolatedNamespaces() {
    if (holder_ <= 0) return;
    ::kill(holder_, SIGKILL);  // its init follows (parent-death signal), and with it everything inside
    ::waitpid(holder_, nullptr, 0);
}

bool IsolatedNamespaces::inIpcNamespace(const std::function<bool()>& check) const {
    if (!ok()) return false;
    // Opened before the fork so that the child only makes system calls.
    NamespaceFiles files(holder_);
    if (!files.ok()) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    // Enters only the user and IPC namespaces; the child exits 0 only if entering and check() both
    // succeed.
    if (child == 0) _exit(files.enter(false) && check() ? 0 : 1);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // False on any signal death or nonzero exit.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

NamespaceFiles::NamespaceFiles(pid_t holder) {
    const std::string dir = "/proc/" + std::to_string(holder) + "/ns/";
    struct stat theirs {
    }, ours{};
    // When the holder shares this user namespace (as with root), user stays -1 and enter() skips
    // it.
    if (::stat((dir + "user").c_str(), &theirs) == 0 && ::stat("/proc/self/ns/user", &ours) == 0 &&
        theirs.st_ino != ours.st_ino)
        user = ::open((dir + "user").c_str(), O_RDONLY | O_CLOEXEC);
    ipc = ::open((dir + "ipc").c_str(), O_RDONLY | O_CLOEXEC);
    mnt = ::open((dir + "mnt").c_str(), O_RDONLY | O_CLOEXEC);
    // The holder itself stayed in the outer pid namespace; pid_for_children names the one its
    // children, init among them, were made in.
    pid = ::open((dir + "pid_for_children").c_str(), O_RDONLY | O_CLOEXEC);
}

NamespaceFiles::~NamespaceFiles() {
    for (int fd : {user, ipc, mnt, pid})
        if (fd >= 0) ::close(fd);
}

bool NamespaceFiles::enter(bool all) const {
    // The user namespace comes first: it owns the IPC, mount and pid namespaces, and rights over
    // them follow from it.
    if (user >= 0 && ::setns(user, CLONE_NEWUSER) != 0) return false;
    if (::setns(ipc, CLONE_NEWIPC) != 0) return false;
    if (!all) return true;
    // Entering the pid namespace affects only children forked afterwards, not the caller.
    return ::setns(mnt, CLONE_NEWNS) == 0 && ::setns(pid, CLONE_NEWPID) == 0;
}

}  // namespace testsupport
