#include "platform/browser.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/shared_block_names.h"

extern char** environ;

namespace platform {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The folder for the browser's temporary profile.
std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

const char kProfilePrefix[] = "corvex-devtools-";

// "<pid>-<start>": a process told apart from a later one with the same id by when it started. Empty when the
// process is gone.
std::string processStamp(pid_t pid) {
    const unsigned long long start = processStartTime(pid);
    return start ? std::to_string(pid) + "-" + std::to_string(start) : std::string();
}

// Removes the profiles that this user's debug runs left behind ("corvex-devtools-<pid>-<start>-XXXXXX" from
// start()), such as when the run and the shell that removes its profile were killed together. A profile whose run
// still lives, another user's, and anything that is not a plain folder are left alone; removal never follows a
// symbolic link.
void removeProfilesOfGoneRuns(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    const size_t prefix = std::strlen(kProfilePrefix);
    std::vector<std::string> gone;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix, kProfilePrefix) != 0) continue;
        // <pid>-<start>-XXXXXX
        const size_t pidEnd = name.find('-', prefix);
        const size_t startEnd = pidEnd == std::string::npos ? pidEnd : name.find('-', pidEnd + 1);
        if (startEnd == std::string::npos || startEnd + 7 != name.size() || pidEnd == prefix ||
            startEnd == pidEnd + 1 || name.find_first_not_of("0123456789", prefix) != pidEnd ||
            name.find_first_not_of("0123456789", pidEnd + 1) != startEnd || pidEnd - prefix > 9)
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name.substr(prefix, pidEnd - prefix)));
        if (processStamp(pid) == name.substr(prefix, startEnd - prefix)) continue;  // its run still lives
        struct stat info;
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != geteuid())
            continue;
        gone.push_back(name);
    }
    closedir(dir);
    for (const std::string& name : gone) {
        std::error_code ignored;
        std::filesystem::remove_all(folder + "/" + name, ignored);
    }
}

// Writes all of data to fd; false on any failure. A reader that has gone gives EPIPE, never SIGPIPE.
bool writeAll(int fd, const std::string& data) {
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!ok && errno == EPIPE) {
        // Take the pending SIGPIPE so it is not delivered once the mask is restored.
        struct timespec none = {0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return ok;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Blank-separated words of an environment variable.
std::vector<std::string> wordsOf(const char* name) {
    std::vector<std::string> words;
    const char* value = std::getenv(name);
    if (!value) return words;
    std::string word;
    for (const char* p = value;; ++p) {
        if (*p == '\0' || *p == ' ' || *p == '\t' || *p == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else {
            word += *p;
        }
    }
    return words;
}

// Moves fd above the three standard streams and the two pipe numbers the browser expects.
int raiseDescriptor(int fd) {
    int raised = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return raised;
}

std::string searchPath() {
    const char* path = std::getenv("PATH");
    if (path) return path;
    // The shell's default when PATH is unset.
    size_t size = confstr(_CS_PATH, nullptr, 0);
    if (size == 0) return "/bin:/usr/bin";
    std::string fallback(size, '\0');
    confstr(_CS_PATH, fallback.data(), size);
    fallback.resize(size - 1);
    return fallback;
}

}  // namespace

std::string findOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    std::string folders = searchPath();
    size_t start = 0;
    for (;;) {
        size_t end = folders.find(':', start);
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty()) folder = ".";  // an empty entry means the current folder
        std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
        if (isExecutableFile(candidate)) return candidate;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

std::string findBrowser() {
    const char* chosen = std::getenv("CORVEX_CHROME");
    if (chosen && *chosen) {
        std::string browser = chosen;
        if (browser.find('/') == std::string::npos) {
            std::string found = findOnPath(browser);
            if (!found.empty()) return found;
        }
        return browser;
    }
    for (const char* name : {"google-chrome", "google-chrome-stable", "chromium", "chromium-browser"}) {
        std::string found = findOnPath(name);
        if (!found.empty()) return found;
    }
    return {};
}

struct DevToolsBrowser::Shared {
    mutable std::mutex mutex;
    std::condition_variable ended;  // notified when the browser has ended
    bool opened = false;            // guarded by mutex
    bool gone = false;              // guarded by mutex
    bool exited = false;            // guarded by mutex
    std::string problem;            // guarded by mutex
    std::string name;               // written before the watcher starts
};

namespace {

// The browser's side of the pipe: messages end with a NUL byte. Runs on a thread of its own until
// the browser closes its end, then reaps it.
void watchBrowser(std::shared_ptr<DevToolsBrowser::Shared> shared, int eventFd, pid_t pid) {
    std::string pending;
    char chunk[4096];
    for (;;) {
        ssize_t n = ::read(eventFd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        pending.append(chunk, static_cast<size_t>(n));
        size_t end;
        while ((end = pending.find('\0')) != std::string::npos) {
            std::string message = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Only our one request (id 1) is answered; events are not asked for.
            if (message.rfind("{\"id\":1,", 0) != 0) continue;
            std::lock_guard<std::mutex> lock(shared->mutex);
            if (message.find("\"result\"") != std::string::npos) {
                shared->opened = true;
            } else if (!shared->gone) {
                shared->gone = true;
                shared->problem = "The browser " + shared->name + " refused to open the debugger: " + message;
            }
        }
        if (pending.size() > (1u << 20)) pending.clear();  // never a reply of ours
    }
    ::close(eventFd);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->gone) {
        shared->gone = true;
        std::string how = WIFEXITED(status)     ? "with status " + std::to_string(WEXITSTATUS(status))
                          : WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                                : "";
        shared->problem = "The browser " + shared->name + " ended " + how;
    }
    shared->exited = true;
    shared->ended.notify_all();
}

}  // namespace

DevToolsBrowser::~DevToolsBrowser() {
    close();
}

bool DevToolsBrowser::start(const std::string& browser, const std::string& url) {
    close();
    shared = std::make_shared<Shared>();
    shared->name = browser;
    auto fail = [this](std::string why) {
        shared->gone = true;
        shared->problem = std::move(why);
        return false;
    };
    std::string program = browser.find('/') == std::string::npos ? findOnPath(browser) : browser;
    if (program.empty() || !isExecutableFile(program)) return fail("The browser " + browser + " cannot be started");

    removeProfilesOfGoneRuns(temporaryFolder());
    // Named after this run, so that a later run can tell whether it still lives.
    const std::string stamp = processStamp(getpid());
    std::string profile = temporaryFolder() + "/" + kProfilePrefix + (stamp.empty() ? "" : stamp + "-") + "XXXXXX";
    int commandPipe[2], eventPipe[2];
    if (!mkdtemp(&profile[0])) return fail("No temporary profile folder for the browser in " + temporaryFolder());
    if (pipe2(commandPipe, O_CLOEXEC) != 0) {
        rmdir(profile.c_str());
        return fail("No pipe for the browser");
    }
    if (pipe2(eventPipe, O_CLOEXEC) != 0) {
        ::close(commandPipe[0]);
        ::close(commandPipe[1]);
        rmdir(profile.c_str());
        return fail("No pipe for the browser");
    }
    for (int* fd : {&commandPipe[0], &commandPipe[1], &eventPipe[0], &eventPipe[1]}) *fd = raiseDescriptor(*fd);

    // The shell outlives us: once the browser has ended (at the latest when our end of its pipe
    // closes with this process) it removes the profile.
    std::vector<std::string> args{"/bin/sh", "-c",
                                  // A browser killed by a signal is reported as such: the shell passes the signal on.
                                  "dir=$1; shift; \"$@\"; status=$?; rm -rf -- \"$dir\"; "
                                  "if [ $status -gt 128 ]; then kill -$((status - 128)) $$; fi; exit $status",
                                  "corvex-browser", profile, program, "--user-data-dir=" + profile,
                                  "--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
                                  // Quiet on a closed network: no updates, sync or background fetches.
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--disable-quic"};
    // Chrome's sandbox refuses to run as root.
    if (geteuid() == 0) args.push_back("--no-sandbox");
    for (const std::string& flag : wordsOf("CORVEX_CHROME_FLAGS")) args.push_back(flag);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(&arg[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The browser reads commands from 3 and writes replies to 4.
    posix_spawn_file_actions_adddup2(&actions, commandPipe[0], 3);
    posix_spawn_file_actions_adddup2(&actions, eventPipe[1], 4);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Signals we ignore would stay ignored in the browser.
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGCHLD}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // A session of its own: a Ctrl+C in our terminal reaches us, and the browser follows through the pipe.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int result = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(commandPipe[0]);
    ::close(eventPipe[1]);
    if (result != 0) {
        ::close(commandPipe[1]);
        ::close(eventPipe[0]);
        rmdir(profile.c_str());
        return fail("The browser " + browser + " cannot be started: " + std::strerror(result));
    }
    commandFd = commandPipe[1];
    try {
        std::thread(watchBrowser, shared, eventPipe[0], pid).detach();
    } catch (const std::system_error&) {
        // Without a watcher nothing could tell when the browser ends; close it again.
        ::close(eventPipe[0]);
        ::close(commandFd);
        commandFd = -1;
        int status;
        waitpid(pid, &status, 0);
        return fail("The browser " + browser + " cannot be watched");
    }
    std::string request = "{\"id\":1,\"method\":\"Target.createTarget\",\"params\":{\"url\":" + jsonString(url) + "}}";
    request.push_back('\0');
    // A browser that has already gone is reported by the watcher.
    writeAll(commandFd, request);
    return true;
}

bool DevToolsBrowser::gone() const {
    if (!shared) return false;
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->gone;
}

bool DevToolsBrowser::opened() const {
    if (!shared) return false;
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->opened;
}

std::string DevToolsBrowser::problem() const {
    if (!shared) return {};
    std::lock_guard<std::mutex> lock(shared->mutex);
    return shared->problem;
}

void DevToolsBrowser::close() {
    if (commandFd < 0) return;
    ::close(commandFd);
    commandFd = -1;
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->ended.wait_for(lock, std::chrono::seconds(10), [&] { return shared->exited; });
}

namespace {

// The debug run's browser lives until the process ends; never freed, so no destructor closes it
// while other threads still ask about it.
DevToolsBrowser& processBrowser() {
    static DevToolsBrowser* browser = new DevToolsBrowser();
    return *browser;
}

std::mutex processBrowserMutex;

}  // namespace

bool startBrowser(const std::string& browser, const std::string& url) {
    std::lock_guard<std::mutex> lock(processBrowserMutex);
    return processBrowser().start(browser, url);
}

bool browserGone(std::string* why) {
    std::lock_guard<std::mutex> lock(processBrowserMutex);
    bool gone = processBrowser().gone();
    if (gone && why) *why = processBrowser().problem();
    return gone;
}

}  // namespace platform
