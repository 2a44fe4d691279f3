#pragma once
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testsupport {

// A connection to an X display for looking at and closing a game's windows.
class X11Client {
public:
    explicit X11Client(const std::string& display);
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;
    bool ok() const { return display_ != nullptr; }

    // Top-level windows whose _NET_WM_PID is pid.
    std::vector<unsigned long> windowsOfPid(pid_t pid);
    bool windowSize(unsigned long window, int& width, int& height);
    bool isViewable(unsigned long window);
    std::string windowTitle(unsigned long window);
    // Waits (bounded) until the process shows a viewable window; 0 when it never does or exits first.
    unsigned long waitForWindow(Process& process, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // Asks the window to close the way a window manager's close button does.
    bool requestClose(unsigned long window);
    // Sends the window a _NET_WM_PING and waits (bounded) for the answer: once it comes, the window's client has
    // read every event the server queued for it before the ping (input sent by another client included).
    bool ping(unsigned long window, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    // Puts each keysym on a keycode no key uses, for good: xdotool then types those characters with that key instead
    // of remapping a key for the moment of the keystroke, which a client reading its events late would look up in
    // the map as it was restored. False when the display has too few free keycodes.
    bool bindKeysyms(const std::vector<unsigned long>& keysyms);

private:
    void* display_ = nullptr;
};

}  // namespace testsupport
