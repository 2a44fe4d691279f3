#include "tests/support/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace testsupport {

namespace {

Display* dpy(void* d) {
    return static_cast<Display*>(d);
}

void collect(Display* display, Window window, Atom pidAtom, pid_t pid, std::vector<unsigned long>& out, int depth) {
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        if (count == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid)
            out.push_back(window);
        XFree(data);
    }
    if (depth > 3) return;
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) collect(display, children[i], pidAtom, pid, out, depth + 1);
        if (children) XFree(children);
    }
}

}  // namespace

X11Client::X11Client(const std::string& display) {
    display_ = XOpenDisplay(display.c_str());
}

X11Client::~X11Client() {
    if (display_) XCloseDisplay(dpy(display_));
}

std::vector<unsigned long> X11Client::windowsOfPid(pid_t pid) {
    std::vector<unsigned long> out;
    if (!display_) return out;
    Display* d = dpy(display_);
    Atom pidAtom = XInternAtom(d, "_NET_WM_PID", True);
    if (pidAtom == None) return out;
    collect(d, DefaultRootWindow(d), pidAtom, pid, out, 0);
    return out;
}

bool X11Client::windowSize(unsigned long window, int& width, int& height) {
    XWindowAttributes attrs;
    if (!display_ || !XGetWindowAttributes(dpy(display_), window, &attrs)) return false;
    width = attrs.width;
    height = attrs.height;
    return true;
}

bool X11Client::isViewable(unsigned long window) {
    XWindowAttributes attrs;
    return display_ && XGetWindowAttributes(dpy(display_), window, &attrs) && attrs.map_state == IsViewable;
}

std::string X11Client::windowTitle(unsigned long window) {
    if (!display_) return {};
    Display* d = dpy(display_);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return title;
}

unsigned long X11Client::waitForWindow(Process& process, std::chrono::milliseconds timeout) {
    // Any of the process's windows that is shown: the first one found need not be.
    const auto viewable = [&] {
        for (unsigned long window : windowsOfPid(process.pid()))
            if (isViewable(window)) return window;
        return 0ul;
    };
    unsigned long window = 0;
    waitUntil([&] { return (window = viewable()) != 0 || !process.running(); }, timeout);
    return window;
}

bool X11Client::requestClose(unsigned long window) {
    if (!display_) return false;
    Display* d = dpy(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    Status status = XSendEvent(d, window, False, NoEventMask, &event);
    XFlush(d);
    return status != 0;
}

bool X11Client::ping(unsigned long window, std::chrono::milliseconds timeout) {
    if (!display_) return false;
    Display* d = dpy(display_);
    const Window root = DefaultRootWindow(d);
    const Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    // The client answers to the root window, where a window manager would listen.
    XSelectInput(d, root, SubstructureNotifyMask);
    static long serial = 0;
    const long stamp = ++serial;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(ping);
    event.xclient.data.l[1] = stamp;
    event.xclient.data.l[2] = static_cast<long>(window);
    if (!XSendEvent(d, window, False, NoEventMask, &event)) return false;
    XFlush(d);
    const bool answered = waitUntil(
        [&] {
            while (XPending(d)) {
                XEvent reply;
                XNextEvent(d, &reply);
                if (reply.type == ClientMessage && reply.xclient.message_type == protocols &&
                    static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == stamp)
                    return true;
            }
            return false;
        },
        timeout);
    XSelectInput(d, root, NoEventMask);
    return answered;
}

bool X11Client::bindKeysyms(const std::vector<unsigned long>& keysyms) {
    if (!display_) return false;
    Display* d = dpy(display_);
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(d, &low, &high);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(low), high - low + 1, &perCode);
    if (!map) return false;
    size_t bound = 0;
    for (int code = high; code >= low && bound < keysyms.size(); --code) {
        const KeySym* syms = map + static_cast<size_t>(code - low) * static_cast<size_t>(perCode);
        if (std::any_of(syms, syms + perCode, [](KeySym s) { return s != NoSymbol; })) continue;
        KeySym sym[2] = {static_cast<KeySym>(keysyms[bound]), static_cast<KeySym>(keysyms[bound])};
        XChangeKeyboardMapping(d, code, 2, sym, 1);
        ++bound;
    }
    XFree(map);
    XSync(d, False);
    return bound == keysyms.size();
}

}  // namespace testsupport
