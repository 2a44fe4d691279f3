// A real game window under a private X server: created with the design size,
// closed the way a user closes it, and the process exits with 1 afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start"; }

    // Starts the script's game and waits for its window.
    std::unique_ptr<Process> startGame(const std::string& script) {
        std::string project = writeMainOnlyProject(dir, script);
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        options.env["LC_ALL"] = "C.UTF-8";
        auto game = std::make_unique<Process>(std::vector<std::string>{corvexBinary(), project}, options);
        return game;
    }

    XvfbServer xvfb;
    TempDir dir;
};

}  // namespace

TEST_F(WindowTest, WindowHasDesignSizeAndClosingEndsTheRun) {
    struct Case {
        const char* init;
        int width, height;
    } cases[] = {
        {"game.init();", 800, 600},
        {"game.initSize(640, 360);", 640, 360},
        {"game.initSize(1024, '768');", 800, 600},
    };
    for (const auto& c : cases) {
        auto game = startGame(std::string(c.init) + "\ngame.run();\nlog('after run');\n");
        X11Client x(xvfb.display());
        ASSERT_TRUE(x.ok());
        unsigned long window = x.waitForWindow(*game);
        ASSERT_NE(window, 0ul) << c.init << ": " << game->wait().err;
        int w = 0, h = 0;
        ASSERT_TRUE(x.windowSize(window, w, h));
        EXPECT_EQ(w, c.width) << c.init;
        EXPECT_EQ(h, c.height) << c.init;

        ASSERT_TRUE(x.requestClose(window));
        ProcessResult r = game->wait();
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << c.init << r.err;
        EXPECT_NE(r.out.find(" after run\n"), std::string::npos) << r.out;
    }
}

TEST_F(WindowTest, KeyCallbackExceptionsAndSecondRunAreHarmless) {
    // A second run after the window closed returns at once; nothing crashes.
    auto game = startGame(
        "game.setKeyCallBack(function () { throw new Error('x'); });\n"
        "game.setFPS(30);\n"
        "game.init();\ngame.run();\ngame.run();\nlog('done');\n");
    X11Client x(xvfb.display());
    unsigned long window = x.waitForWindow(*game);
    ASSERT_NE(window, 0ul);
    x.requestClose(window);
    ProcessResult r = game->wait();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find(" done\n"), std::string::npos);
}

TEST_F(WindowTest, UnusableSizesEndWithZero) {
    for (const char* init : {"game.initSize(-5, 600);", "game.initSize(0, 0);"}) {
        auto game = startGame(std::string(init) + "\nlog('unreachable');\n");
        ProcessResult r = game->wait();
        EXPECT_EQ(r.exitCode, 0) << init << r.err;
        EXPECT_EQ(r.signal, 0) << init;
        EXPECT_EQ(r.out.find("unreachable"), std::string::npos) << init;
        EXPECT_NE(r.err.find("GLFW Error"), std::string::npos) << init << r.err;
    }
}

// One line says why, not an error from each GLFW call that follows.
TEST(WindowWithoutDisplay, InitWithoutDisplayEndsWithZeroAndOneLine) {
    TempDir dir;
    ProcessOptions options;
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    ProcessResult r = runCorvex({writeMainOnlyProject(dir, "game.init();\nlog('unreachable');\n")}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("unreachable"), std::string::npos);
    EXPECT_EQ(r.err.rfind("No window could be made: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("DISPLAY"), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// With swaps held to a 60 Hz display's pace, a game at 60 frames a second updates on every frame, and each update
// gets the real time since the last one.
TEST_F(WindowTest, GameAtTheDisplaysRateUpdatesEveryFrame) {
    const int frames = 181;
    std::string project = writeMainOnlyProject(
        dir,
        "game.setFPS(60);\ngame.init();\n"
        "var scene = new Scene();\nvar updates = 0, sum = 0, first = 0;\n"
        "scene.upDate(function (dt) {\n"
        "    updates += 1;\n"
        "    if (updates == 1) first = Date.now(); else sum += dt;\n"
        "    log('updates ' + updates + ' dt ' + Math.round(sum * 1000) + ' wall ' + (Date.now() - first));\n"
        "});\n"
        "game.pushScene(scene);\ngame.run();\n");
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb.display();
    options.env["LC_ALL"] = "C.UTF-8";
    options.env["CORVEX_TEST_FRAMES"] = std::to_string(frames);
    options.env["CORVEX_TEST_SWAP_HZ"] = "60";
    const ProcessResult r = runCorvex({project}, options);
    ASSERT_EQ(r.exitCode, 1) << r.err;
    const size_t last = r.out.rfind(" updates ");
    ASSERT_NE(last, std::string::npos) << r.out;
    int updates = 0, dt = 0, wall = 0;
    ASSERT_EQ(std::sscanf(r.out.c_str() + last, " updates %d dt %d wall %d", &updates, &dt, &wall), 3) << r.out;
    // The first frame comes at once and draws only.
    EXPECT_GE(updates, (frames - 1) * 95 / 100) << r.out;
    EXPECT_LE(updates, frames - 1);
    EXPECT_NEAR(dt, wall, 10 + updates / 10) << "the elapsed times passed to the updates add up to the wall time";
}
