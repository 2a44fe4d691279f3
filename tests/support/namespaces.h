#pragma once
// Private pid, IPC and mount namespaces for programs under test that look for other processes of the same user or
// use fixed System V keys (Trenvio refuses to start beside another Trenvio and ends every Corvex beside it). Started
// inside (ProcessOptions::namespacesOf), such a program sees only what the test started there, so the suite runs
// while the developer's own IDE or game is open, and parallel tests never meet.
#include <sys/types.h>

#include <functional>
#include <string>

namespace testsupport {

class IsolatedNamespaces {
public:
    // Makes the namespaces (inside a new user namespace when not root), mounts /proc for the new pid namespace and
    // starts an init there that reaps orphans. On failure ok() is false and error() says why.
    IsolatedNamespaces();
    // Kills everything that still runs inside.
    ~IsolatedNamespaces();
    IsolatedNamespaces(const IsolatedNamespaces&) = delete;
    IsolatedNamespaces& operator=(const IsolatedNamespaces&) = delete;

    bool ok() const { return holder_ > 0; }
    const std::string& error() const { return error_; }
    // The process whose namespaces programs enter; 0 when !ok().
    pid_t holder() const { return ok() ? holder_ : 0; }
    // The /proc of the pid namespace ("/proc" when !ok()): the pids that programs inside see and report are there.
    std::string proc() const { return ok() ? "/proc/" + std::to_string(holder_) + "/root/proc" : "/proc"; }
    // Runs `check` in a forked child that has entered the IPC namespace (and the user namespace), e.g. to look at
    // the shared memory made inside. Only for single-threaded test programs. False when it cannot enter.
    bool inIpcNamespace(const std::function<bool()>& check) const;

private:
    pid_t holder_ = -1;
    std::string error_;
};

// The namespace files of `holder`, opened before a fork so that the child only makes system calls.
struct NamespaceFiles {
    explicit NamespaceFiles(pid_t holder);
    ~NamespaceFiles();
    NamespaceFiles(const NamespaceFiles&) = delete;
    NamespaceFiles& operator=(const NamespaceFiles&) = delete;
    bool ok() const { return ipc >= 0 && mnt >= 0 && pid >= 0; }
    // In a forked child: enters the user namespace (when it is not this one), the IPC one and, when `all`, the mount
    // namespace and the pid namespace for its own children. Async-signal-safe.
    bool enter(bool all) const;

    int user = -1;  // -1 when the holder shares this process's user namespace
    int ipc = -1, mnt = -1, pid = -1;
};

}  // namespace testsupport
