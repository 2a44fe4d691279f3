// Window and texture scripts in a real game window: one window behind every
// Window object, textures from the data folder beside Corvex, and the icon.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

// Xlib's macros (None, Bool, ...) clash with gtest's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace testsupport;

namespace {

// The window's _NET_WM_ICON: width, height, then one ARGB value per pixel.
std::vector<unsigned long> iconProperty(const std::string& display, unsigned long window) {
    std::vector<unsigned long> values;
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return values;
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom icon = XInternAtom(d, "_NET_WM_ICON", False);
    if (XGetWindowProperty(d, window, icon, 0, 1 << 16, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && format == 32) {
        auto* longs = reinterpret_cast<unsigned long*>(data);  // Xlib hands 32-bit items as longs
        values.assign(longs, longs + count);
    }
    if (data) XFree(data);
    XCloseDisplay(d);
    return values;
}

class WindowScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        corvex = copyCorvexTo(dir);
        auto images = dir.path() / "Data" / "img";
        std::filesystem::create_directories(images);
        std::filesystem::copy_file(fixturesDir() + "/images/icon_2x3.png", images / "icon.png");
    }

    std::unique_ptr<Process> start(const std::string& script) {
        std::string project = writeMainOnlyProject(dir, script);
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        return std::make_unique<Process>(std::vector<std::string>{corvex, project}, options);
    }

    XvfbServer xvfb;
    TempDir dir;
    std::string corvex;
};

}  // namespace

TEST_F(WindowScriptTest, WindowObjectsActOnOneWindowAndIconComesFromTexture) {
    struct Case {
        const char* name;
        const char* makeIcon;  // runs before game.initSize; `icon` is set on the window after it
    } cases[] = {
        {"resource", "var icon = null;"},
        // Made before the window exists; its GL texture follows when it is first used.
        {"early Textrue", "var icon = new Textrue(DATA + 'img\\\\icon.png');"},
    };
    for (const auto& c : cases) {
        std::string data = (dir.path() / "Data").string() + "/";
        auto game = start("var DATA = '" + data + "';\n" + c.makeIcon +
                          "\ngame.initSize(640, 360);\n"
                          "if (!icon) icon = game.getResource().getTexture('img\\\\icon.png');\n"
                          "var a = game.getWindow(), b = game.getWindow();\n"
                          "a.setTitle('Textured 窗口');\n"
                          "log(String(a === b) + ' ' + b.getWidth() + 'x' + b.getHeight());\n"
                          "b.setIcon(icon);\n"
                          "game.run();\n");
        X11Client x(xvfb.display());
        ASSERT_TRUE(x.ok());
        unsigned long window = x.waitForWindow(*game);
        ASSERT_NE(window, 0ul) << c.name << ": " << game->wait().err;

        std::vector<unsigned long> icon;
        EXPECT_TRUE(waitUntil([&] {
            icon = iconProperty(xvfb.display(), window);
            return !icon.empty();
        })) << c.name;
        // 2 x 3, first pixel opaque red, second half-transparent green (ARGB).
        ASSERT_EQ(icon.size(), 8u) << c.name;
        EXPECT_EQ(icon[0], 2u);
        EXPECT_EQ(icon[1], 3u);
        EXPECT_EQ(icon[2] & 0xffffffffu, 0xffff0000u);
        EXPECT_EQ(icon[3] & 0xffffffffu, 0x8000ff00u);

        std::string title;
        waitUntil([&] { return (title = x.windowTitle(window)) == "Textured 窗口"; });
        EXPECT_EQ(title, "Textured 窗口") << c.name;

        ASSERT_TRUE(x.requestClose(window));
        ProcessResult r = game->wait();
        EXPECT_EQ(r.exitCode, 1) << c.name << r.err;
        EXPECT_NE(r.out.find(" false 640x360\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Failed to load texture"), std::string::npos) << r.out;
    }
}
