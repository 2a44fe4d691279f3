#pragma once
// Puts the runtime's windows on top of all others when the game pauses in the debugger.
#include <QList>

// Raises every top-level X11 window whose _NET_WM_PID is one of pids and asks the window manager to keep it above
// the others. Returns the number of windows raised; 0 without an X display.
int raiseGameWindow(const QList<qint64>& pids);
