// The whole way with the real runtime under Xvfb: staging compiles the fixture's scene, Run starts Corvex from a
// temporary application folder, its window shows the scene's colour, and Stop ends it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QSharedMemory>
#include <X11/Xlib.h>
#include <filesystem>

#include "ide/debug/app_folder.h"
#include "ide/debug/run_control.h"
#include "ide/scene/resource_staging.h"
#include "tests/idescene/qstring_printer.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

// An end-to-end test under Xvfb, using the real runtime binary copied into a temporary application
// folder next to a copy of the "colours" fixture project. StagingHost gives RunControl the project
// path, name and parsed project JSON, collects every log and message line, does nothing for the UI
// callbacks, and sends staging to ResourceStaging aimed at the application folder. The test checks
// that run() stages the files and starts exactly one game process. It then polls a pixel of that
// process's window until the scene colour appears, covers the window and checks that
// raiseGameWindow brings it back on top. Last, it stops the game and waits until the poller object
// is gone.
class StagingHost : public RunHost {
public:
    QString path, name;
    QJsonObject proJson;
    QStringList lines;
    QString proPath() const override { return path; }
    QString proName() const override { return name; }
    bool isBatch() const override { return false; }
    void logInfo(const QString& text) override { lines << text; }
    void information(const QString& title, const QString& text) override { lines << title + "/" + text; }
    void stageResources() override {
        ResourceStaging(appfolder::path(), [this](const QString& line) { lines << line; })
            .stageResources({path, name, proJson});
    }
    void deBugRunNum(const QString&, int, const QString&) override {}
    void debugInfo(const QJsonArray&) override {}
    void setWatchTableVisible(bool) override {}
    void setFunctionTreeVisible(bool) override {}
    void showOutputPanel() override {}
    void quitApplication() override {}
};

// "r,g,b" of one pixel of the window, read with ImageMagick's import.
std::string pixel(const std::string& display, unsigned long window, int x, int y) {
    // One pixel is cropped at (x, y) at 8-bit depth, so each channel prints as 0–255; the timeout
    // stops a hung import from blocking the test.
    testsupport::ProcessOptions options;
    options.env = {{"DISPLAY", display}};
    options.timeout = std::chrono::milliseconds(5000);
    const testsupport::ProcessResult result = testsupport::runProcess(
        {"import", "-window", std::to_string(window), "-crop", "1x1+" + std::to_string(x) + "+" + std::to_string(y),
         "-depth", "8", "txt:-"},
        options);
    // "0,0: (r,g,b)  #RRGGBB  name"
    const size_t open = result.out.find(": (");
    // Returning the tool's output as the result lets a failed comparison show why import failed.
    if (result.exitCode != 0 || open == std::string::npos) return "import failed: " + result.out + result.err;
    // For "0,0: (0,255,0)  #…", open is 3, so the text starts at 6 and runs 13−3−3 = 7 characters
    // up to ')', giving "0,255,0".
    return result.out.substr(open + 3, result.out.find(')', open) - open - 3);
}

// The highest top-level window in stacking order.
Window topWindow(Display* display) {
    // Syncing first makes the server handle pending map and raise requests before the tree is
    // queried.
    XSync(display, False);
    Window root = 0, parent = 0, top = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists children from bottom to top of the stacking order, so the last one is the
    // topmost; with no children the result stays 0.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && count > 0)
        top = children[count - 1];
    // The child list is allocated by Xlib and must be freed with XFree.
    if (children) XFree(children);
    return top;
}

}  // namespace

TEST(RunRealRuntime, RunShowsTheCompiledScenesColourAndStopEndsIt) {
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    testsupport::TempDir dir;
    const QString root = QString::fromStdString(dir.str());
    fs::create_directories(dir.path() / "app");
    fs::copy_file(testsupport::corvexBinary(), dir.path() / "app/Corvex");
    fs::create_directories(dir.path() / "games 50%41");
    fs::copy(IDEDEBUG_FIXTURES "/colours", dir.path() / "games 50%41/colours", fs::copy_options::recursive);
    // The application folder is global state; it is reset at the end so later tests do not inherit
    // it.
    appfolder::setPath(root + "/app");
    // The runtime started by RunControl inherits DISPLAY and so opens its window on the Xvfb
    // server.
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));

    StagingHost host;
    host.path = root + "/games 50%41";
    host.name = "colours";
    QFile projectFile(host.path + "/colours/colours.gmp");
    ASSERT_TRUE(projectFile.open(QIODevice::ReadOnly));
    host.proJson = QJsonDocument::fromJson(projectFile.readAll()).object();

    QSharedMemory block(QStringLiteral("idedebug_real_%1").arg(QCoreApplication::applicationPid()));
    if (block.attach()) block.detach();
    // A fresh 4096-byte block is made for game communication after any leftover under the key has
    // been released.
    ASSERT_TRUE(block.create(4096));
    // QPointer turns null once the ReadDbg is destroyed, which the end of the test waits for.
    QPointer<ReadDbg> poller;
    {
        RunControl control(&host);
        control.setGameMemory(&block);
        control.run();
        // Both staged outputs already exist when run() returns, so staging happens before it
        // returns.
        EXPECT_TRUE(QFile::exists(root + "/app/Data/note.txt"));
        EXPECT_TRUE(QFile::exists(host.path + "/colours/scene/main.js"));

        QList<qint64> pids;
        // Each attempt reassigns pids, so after success it holds the one game process id.
        ASSERT_TRUE(testsupport::waitUntil([&] { return (pids = control.gameProcesses()).size() == 1; }));
        testsupport::X11Client x11(xvfb.display());
        ASSERT_TRUE(x11.ok());
        unsigned long window = 0;
        std::string colour;
        // The first frames may still be black: wait for the scene's colour.
        testsupport::waitUntil([&] {
            // The window is looked up once and reused, and only when it is viewable, so later
            // attempts only sample the pixel.
            if (!window) {
                const std::vector<unsigned long> windows = x11.windowsOfPid(static_cast<pid_t>(pids.first()));
                if (windows.empty() || !x11.isViewable(windows.front())) return false;
                window = windows.front();
            }
            colour = pixel(xvfb.display(), window, 400, 300);
            // The pixel at (400, 300) must read pure green; earlier frames may differ.
            return colour == "0,255,0";
        }, std::chrono::milliseconds(20000));
        EXPECT_EQ(colour, "0,255,0") << host.lines.join('\n').toStdString();

        // Another window on top; a stop report raises the game's window above it again.
        Display* display = XOpenDisplay(xvfb.display().c_str());
        ASSERT_NE(display, nullptr);
        // A 300×300 window at the origin is mapped on top of the others.
        const Window cover = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 300, 300, 0, 0, 0);
        XMapRaised(display, cover);
        XSync(display, False);
        // Checking that the cover is on top first means the next check really shows the game
        // window was raised.
        EXPECT_EQ(topWindow(display), cover);
        control.raiseGameWindow();
        EXPECT_EQ(topWindow(display), window);
        XDestroyWindow(display, cover);
        XCloseDisplay(display);

        control.stop();
        // stop() has ended the process by the time it returns, since the list is empty at once.
        EXPECT_TRUE(control.gameProcesses().isEmpty());
        // The poller is taken before control is destroyed, so it can be watched after the scope
        // ends.
        poller = control.poller();
    }
    // Leaving the scope stops the poller; it must be gone before the block is.
    QDeadlineTimer deadline(5000);
    while (!poller.isNull() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The poller goes away only while events are processed, so the loop runs the event loop for up
    // to 5 seconds waiting for that.
    EXPECT_TRUE(poller.isNull());
    appfolder::setPath(QString());
}
