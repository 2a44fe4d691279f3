/*
 * Finds the X11 windows that belong to a set of process ids and brings them to the front.
 * raiseGameWindow opens its own display connection and looks up the _NET_WM_PID atom. raiseIn then
 * walks the window tree from the root, reading each child's pid through windowPid. A match is
 * raised and given keepAbove's state request. The connection is synced before it closes.
 */
#include "ide/debug/game_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// Reads a single 32-bit CARDINAL from the pid property; gives -1 when the call fails or the
// property has another format or count.
long windowPid(Display* display, Window window, Atom pidAtom) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32 && count == 1)
        pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
    // Freed whenever Xlib returned data, including when the format or count check rejected it.
    if (data) XFree(data);
    return pid;
}

// The window manager keeps the window above when it honours _NET_WM_STATE; without one the raise alone counts.
void keepAbove(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_ABOVE", False));
    event.xclient.data.l[3] = 1;  // a normal application
    // Sent to the root with both redirect masks, as the EWMH standard has clients send state
    // requests, so the window manager handles it.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Called with depth 0 on the root, so the root's children, grandchildren and great-grandchildren
// are examined; a matched window's own children are not searched.
int raiseIn(Display* display, Window parent, Atom pidAtom, const QList<qint64>& pids, int depth) {
    Window root = 0, parentOut = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query counts as no windows raised.
    if (!XQueryTree(display, parent, &root, &parentOut, &children, &count)) return 0;
    int raised = 0;
    for (unsigned int i = 0; i < count; ++i) {
        if (pids.contains(windowPid(display, children[i], pidAtom))) {
            XRaiseWindow(display, children[i]);
            keepAbove(display, children[i]);
            ++raised;
        } else if (depth < 2) {
            // Under a reparenting window manager the client window is a child of its frame.
            raised += raiseIn(display, children[i], pidAtom, pids, depth + 1);
        }
    }
    if (children) XFree(children);
    return raised;
}

}  // namespace

int raiseGameWindow(const QList<qint64>& pids) {
    if (pids.isEmpty()) return 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 0;
    int raised = 0;
    // With only_if_exists True, None means no client has set _NET_WM_PID, so no window could match
    // and the tree is not searched.
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom != None) raised = raiseIn(display, DefaultRootWindow(display), pidAtom, pids, 0);
    // Makes the server process the queued raise and state requests before the connection closes.
    XSync(display, False);
    XCloseDisplay(display);
    return raised;
}
