#pragma once
#include <sys/types.h>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;  // exit status, or -1 when killed by a signal
    int signal = 0;     // the terminating signal, 0 when it exited
    bool timedOut = false;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string cwd;  // empty: inherit
    // Added to (or replacing in) the inherited environment. A child that runs Corvex (an argument naming a file
    // "Corvex") gets a private TMPDIR unless this sets one, so it never attaches to a running IDE's blocks.
    std::map<std::string, std::string> env;
    std::vector<std::string> unsetEnv;
    std::chrono::milliseconds timeout{60000};  // the process is killed after this
    // When set, the child starts inside the user, IPC, mount and pid namespaces of this process (an
    // IsolatedNamespaces holder), yet stays this process's own child: its pid, signals and exit status work as usual.
    pid_t namespacesOf = 0;
};

// A child process with its stdout and stderr captured through pipes.
class Process {
public:
    Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~Process();  // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Reads output until the child exits (or the timeout, which kills it).
    ProcessResult wait();
    // Output captured so far (drains the pipes without blocking).
    std::string outSoFar();
    std::string errSoFar();
    // Blocks up to timeoutMs for more output from the child.
    void pollOutput(int timeoutMs) { pump(timeoutMs); }
    void kill(int signal);

private:
    void pump(int timeoutMs);
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    ProcessResult result_;
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Polls cond every few milliseconds until it holds or the timeout passes.
template <class Cond>
bool waitUntil(Cond cond, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace testsupport

#include "tests/support/process_wait.inl"
