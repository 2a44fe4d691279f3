#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "tests/support/namespaces.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace testsupport {

namespace {

// True when the child runs the runtime, directly or through a shell.
bool runsCorvex(const std::vector<std::string>& argv) {
    for (const std::string& arg : argv) {
        if (arg == "Corvex" || (arg.size() > 7 && arg.compare(arg.size() - 7, 7, "/Corvex") == 0)) return true;
    }
    return false;
}

std::vector<std::string> buildEnvironment(const std::vector<std::string>& argv, const ProcessOptions& options) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto& name : options.unsetEnv) env.erase(name);
    for (const auto& [k, v] : options.env) env[k] = v;
    // The runtime finds the IDE's blocks through TMPDIR: it must never take a developer's running IDE for its own.
    if (!options.env.count("TMPDIR") && runsCorvex(argv)) env["TMPDIR"] = privateTempFolder();
    // What the runtime's libraries keep per user (the sound server's runtime link, font caches) stays in the test's
    // folders, never in the developer's home.
    if (runsCorvex(argv)) {
        const std::string home = privateTempFolder() + "/home";
        const std::pair<const char*, std::string> places[] = {{"HOME", home},
                                                              {"XDG_CONFIG_HOME", home + "/.config"},
                                                              {"XDG_CACHE_HOME", home + "/.cache"},
                                                              {"XDG_RUNTIME_DIR", home + "/runtime"}};
        for (const auto& [name, folder] : places) {
            if (options.env.count(name)) continue;
            std::filesystem::create_directories(folder);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            env[name] = folder;
        }
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// Starts argv inside the namespaces of `holder`: a forked helper enters them and clones the program with
// CLONE_PARENT, so the program is this process's child. Only system calls run between fork and exec.
pid_t spawnInside(pid_t holder, const std::vector<char*>& args, const std::vector<char*>& envp, const std::string& cwd,
                  int outFd, int errFd) {
    NamespaceFiles files(holder);
    if (!files.ok()) throw std::runtime_error("cannot open the namespaces of " + std::to_string(holder));
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const pid_t helper = fork();
    if (helper == 0) {
        close(report[0]);
        pid_t child = -1;
        if (files.enter(true)) child = static_cast<pid_t>(syscall(SYS_clone, CLONE_PARENT | SIGCHLD, 0, 0, 0, 0));
        if (child == 0) {
            int in = open("/dev/null", O_RDONLY);
            if (in < 0 || dup2(in, 0) < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) _exit(127);
            if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
            execvpe(args[0], args.data(), envp.data());
            _exit(127);
        }
        const ssize_t written = write(report[1], &child, sizeof child);
        _exit(written == sizeof child ? 0 : 1);
    }
    close(report[1]);
    pid_t child = -1;
    if (helper < 0 || read(report[0], &child, sizeof child) != sizeof child) child = -1;
    close(report[0]);
    if (helper > 0) waitpid(helper, nullptr, 0);
    if (child <= 0) throw std::runtime_error(std::string("cannot start ") + args[0] + " in the test's namespaces");
    return child;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options) {
    if (argv.empty()) throw std::invalid_argument("empty argv");
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    auto envStrings = buildEnvironment(argv, options);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int rc = 0;
    if (options.namespacesOf > 0) {
        try {
            pid_ = spawnInside(options.namespacesOf, args, envp, options.cwd, outPipe[1], errPipe[1]);
        } catch (...) {
            posix_spawn_file_actions_destroy(&actions);
            for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) close(fd);
            throw;
        }
    } else {
        rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data());
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    if (rc != 0) {
        close(outFd_);
        close(errFd_);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    deadline_ = std::chrono::steady_clock::now() + options.timeout;
}

Process::~Process() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

void Process::pump(int timeoutMs) {
    pollfd fds[2];
    int n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (n == 0) return;
    if (poll(fds, n, timeoutMs) <= 0) return;
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[65536];
        ssize_t got = read(fds[i].fd, buf, sizeof buf);
        bool isOut = fds[i].fd == outFd_;
        if (got > 0) {
            (isOut ? result_.out : result_.err).append(buf, static_cast<size_t>(got));
        } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
            close(fds[i].fd);
            (isOut ? outFd_ : errFd_) = -1;
        }
    }
}

bool Process::running() {
    if (reaped_) return false;
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) reaped_ = true;
    return !reaped_;
}

std::string Process::outSoFar() {
    pump(0);
    return result_.out;
}

std::string Process::errSoFar() {
    pump(0);
    return result_.err;
}

void Process::kill(int signal) {
    if (!reaped_) ::kill(pid_, signal);
}

ProcessResult Process::wait() {
    for (;;) {
        if (!running()) {
            // Drain what is left; a grandchild that inherited the pipes gets a short grace only.
            auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while ((outFd_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < grace) pump(20);
            break;
        }
        if (std::chrono::steady_clock::now() > deadline_ && !result_.timedOut) {
            result_.timedOut = true;
            ::kill(pid_, SIGKILL);
        }
        if (outFd_ < 0 && errFd_ < 0)
            usleep(2000);
        else
            pump(20);
    }
    if (WIFEXITED(status_)) {
        result_.exitCode = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
        result_.signal = WTERMSIG(status_);
    }
    return result_;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options) {
    Process p(argv, options);
    return p.wait();
}

}  // namespace testsupport
