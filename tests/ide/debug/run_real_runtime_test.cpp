// The whole way with the real runtime under Xvfb: the IDE's window opens the fixture project, its run button stages
// the resources and compiles the scene, Corvex starts from a temporary application folder and shows the scene's
// colour, a stop report raises its window, and the stop button ends it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSharedMemory>
#include <filesystem>

#include "ide/debug/run_control.h"
#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

// "r,g,b" of one pixel of the window, read with ImageMagick's import.
std::string pixel(const std::string& display, unsigned long window, int x, int y) {
    testsupport::ProcessOptions options;
    options.env = {{"DISPLAY", display}};
    options.timeout = std::chrono::milliseconds(5000);
    const testsupport::ProcessResult result =
        testsupport::runProcess({"import", "-window", std::to_string(window), "-crop",
                                 "1x1+" + std::to_string(x) + "+" + std::to_string(y), "-depth", "8", "txt:-"},
                                options);
    // "0,0: (r,g,b)  #RRGGBB  name"
    const size_t open = result.out.find(": (");
    if (result.exitCode != 0 || open == std::string::npos) return "import failed: " + result.out + result.err;
    return result.out.substr(open + 3, result.out.find(')', open) - open - 3);
}

// The highest top-level window in stacking order.
Window topWindow(Display* display) {
    XSync(display, False);
    Window root = 0, parent = 0, top = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && count > 0)
        top = children[count - 1];
    if (children) XFree(children);
    return top;
}

}  // namespace

TEST(RunRealRuntime, RunButtonShowsTheCompiledScenesColourAndStopEndsIt) {
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.str());
    fs::create_directories(dir.path() / "app");
    fs::copy_file(testsupport::corvexBinary(), dir.path() / "app/Corvex");
    fs::create_directories(dir.path() / "games 50%41");
    fs::copy(IDEDEBUG_FIXTURES "/colours", dir.path() / "games 50%41/colours", fs::copy_options::recursive);
    appfolder::setPath(root + "/app");
    // The IDE stays offscreen; the runtime it starts inherits the display.
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));

    const QString pid = QString::number(QCoreApplication::applicationPid());
    QSharedMemory game("idedebug_real_game_" + pid), debug("idedebug_real_debug_" + pid);
    ASSERT_TRUE(ideplatform::createSharedBlock(game, game.key(), 4096));
    ASSERT_TRUE(ideplatform::createSharedBlock(debug, debug.key(), 4096));
    {
        MainWindow window;
        window.setSharedMemory(&game, &debug);
        window.openPro(root + "/games 50%41/colours/colours.gmp");
        window.findChild<QPushButton*>("btStar")->click();

        // Only this test's runtime: the one in its application folder. It starts once the scripts are parsed for the
        // scene check, which the window does not wait for.
        RunControl probe(nullptr);
        QList<qint64> pids;
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return (pids = probe.gameProcesses()).size() == 1; }));
        EXPECT_TRUE(QFile::exists(root + "/app/Data/note.txt"));
        EXPECT_TRUE(QFile::exists(root + "/games 50%41/colours/scene/main.js"));
        testsupport::X11Client x11(xvfb.display());
        ASSERT_TRUE(x11.ok());
        unsigned long gameWindow = 0;
        std::string colour;
        // The first frames may still be black: wait for the scene's colour.
        testsupport::waitUntil(
            [&] {
                if (!gameWindow) {
                    const std::vector<unsigned long> windows = x11.windowsOfPid(static_cast<pid_t>(pids.first()));
                    if (windows.empty() || !x11.isViewable(windows.front())) return false;
                    gameWindow = windows.front();
                }
                colour = pixel(xvfb.display(), gameWindow, 400, 300);
                return colour == "0,255,0";
            },
            std::chrono::milliseconds(20000));
        EXPECT_EQ(colour, "0,255,0");

        // Another window on top; a stop report's watch rows raise the game's window above it again.
        Display* display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
        const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 300, 0, 0, 0);
        XMapRaised(display, cover);
        XSync(display, False);
        EXPECT_EQ(topWindow(display), cover);
        window.debugInfo(QJsonArray{QJsonObject{{"a", "1"}}});
        EXPECT_EQ(topWindow(display), gameWindow);
        XDestroyWindow(display, cover);
        XCloseDisplay(display);

        window.findChild<QPushButton*>("btEnd")->click();
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return probe.gameProcesses().isEmpty(); }));
    }
    appfolder::setPath(QString());
}
