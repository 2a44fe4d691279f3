#pragma once
#include <QList>

class QAction;
class QComboBox;
class QMenuBar;
class MainWindow;

// The title bar's menu bar: the logo, the six menus and the build-configuration box. Entries call the window's slots,
// so the window decides what each one does.
struct TitleMenus {
    QMenuBar* menuBar = nullptr;
    QComboBox* buildConfigCombo = nullptr;  // "编译配置[Debug]", "编译配置[Release]"
    QAction* newFileAction = nullptr;       // shown only while a project is open
    QList<QAction*> recentProjectActions;   // ten, hidden until the recent list fills them
    QAction* recentSeparator = nullptr;
    // Edit entries that act on the editor in front; the window connects them.
    QAction* cutAction = nullptr;
    QAction* copyAction = nullptr;
    QAction* pasteAction = nullptr;
    QAction* bookmarkAction = nullptr;
};

// Builds the menu bar as a child of window and connects every entry to the window's slot of the design's name; the
// box's index changes go to onBuildConfigChanged(int).
TitleMenus buildTitleMenus(MainWindow* window);

// The keys that work anywhere inside window: some click its buttons (found by object name), the others call its
// slots.
void installWindowShortcuts(MainWindow* window);
