#pragma once
#include <memory>
#include <string>

namespace platform {

// The browser that shows the debugger front end: the environment variable CORVEX_CHROME when it
// is set and not empty (a bare name is looked up on PATH, and kept as it is when not found there),
// else the first of google-chrome, google-chrome-stable, chromium and chromium-browser found on
// PATH. Empty when there is none.
std::string findBrowser();

// The first executable regular file called name in the folders of PATH; empty when there is none.
std::string findOnPath(const std::string& name);

// A Chrome or Chromium on a private, temporary profile, driven through its DevTools protocol on a
// pipe. Chrome refuses devtools:// addresses on its command line, so the page is opened through the
// protocol instead. The browser lives as long as the pipe: it closes when close() is called or this
// process ends, however it ends, and the profile folder is removed after it.
class DevToolsBrowser {
public:
    DevToolsBrowser() = default;
    ~DevToolsBrowser();
    DevToolsBrowser(const DevToolsBrowser&) = delete;
    DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;

    // Starts browser (a path, or a name looked up on PATH) and asks it to open url in a new tab.
    // Extra command-line flags come from the environment variable CORVEX_CHROME_FLAGS (separated by
    // blanks), e.g. --headless=new. False, with problem() set, when the program cannot be started.
    bool start(const std::string& browser, const std::string& url);

    // True once the browser has ended or refused to open the page; problem() then says what happened.
    bool gone() const;
    std::string problem() const;
    // Whether the browser reported the page open.
    bool opened() const;

    // Closes the browser (by closing its pipe) and waits, bounded, until it has ended.
    void close();

    // What the browser's watcher thread and this object share.
    struct Shared;

private:
    std::shared_ptr<Shared> shared;
    int commandFd = -1;
};

// Starts the process-wide browser of the debug run (see DevToolsBrowser::start). Returns whether the
// program started; browserGone() tells later whether it is still there.
bool startBrowser(const std::string& browser, const std::string& url);

// Whether the browser started by startBrowser has ended or refused the page; why, when it has.
// False when none was started.
bool browserGone(std::string* why = nullptr);

}  // namespace platform
