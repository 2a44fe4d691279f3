// Real key presses on a game window under a private X server reach the
// script's key handler as virtual-key codes, presses and releases alike. The
// handler throws after each one: what it throws is dropped without a line, and
// later keys still reach it.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

using KeyEvent = std::pair<int, int>;  // code, action

// The handler's log lines " key,action". Auto-repeat (action 2) that the X
// server may produce while a key is held is left out.
std::vector<KeyEvent> keyEvents(const std::string& out) {
    std::vector<KeyEvent> events;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        int key = 0, action = 0;
        char tail = 0;
        if (std::sscanf(line.c_str(), " %d,%d%c", &key, &action, &tail) == 2 && line[0] == ' ' && action != 2)
            events.emplace_back(key, action);
    }
    return events;
}

const char kScript[] =
    "game.setKeyCallBack(function (k, a) {\n"
    "    log(k + ',' + a);\n"
    "    throw new Error('thrown by the key handler');\n"
    "});\n"
    "game.init();\n"
    "game.run();\n";

class InputKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
        std::string project = writeMainOnlyProject(dir, kScript);
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        // Frames at a 60 Hz display's pace, so that keys sent together land in one frame.
        options.env["CORVEX_TEST_SWAP_HZ"] = "60";
        game = std::make_unique<Process>(std::vector<std::string>{corvexBinary(), project}, options);
        x = std::make_unique<X11Client>(xvfb.display());
        ASSERT_TRUE(x->ok());
        window = x->waitForWindow(*game);
        ASSERT_NE(window, 0ul) << game->wait().err;
        ASSERT_EQ(xdotool({"windowfocus", "--sync", std::to_string(window)}), 0);
    }

    void TearDown() override {
        if (!game) return;
        if (window) x->requestClose(window);
        ProcessResult r = game->wait();
        if (window) {
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(r.err.find("thrown by the key handler"), std::string::npos) << r.err;
        }
    }

    // Input goes through XTEST to the focused window.
    int xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        options.timeout = std::chrono::milliseconds(10000);
        return runProcess(args, options).exitCode;
    }

    // Waits until the handler has logged `count` events and returns them.
    std::vector<KeyEvent> waitForEvents(size_t count) {
        std::vector<KeyEvent> events;
        waitUntil([&] {
            events = keyEvents(game->outSoFar());
            return events.size() >= count || !game->running();
        });
        return events;
    }

    XvfbServer xvfb;
    TempDir dir;
    std::unique_ptr<Process> game;
    std::unique_ptr<X11Client> x;
    unsigned long window = 0;
};

}  // namespace

TEST_F(InputKeyTest, PressAndReleaseArriveAsVirtualKeyCodes) {
    const struct {
        const char* keysym;
        int code;
    } cases[] = {
        {"a", 65}, {"z", 90}, {"F1", 112}, {"Shift_L", 16}, {"semicolon", 59}, {"Return", 13},
    };
    size_t seen = 0;
    // One event at a time, each checked as it comes.
    for (const auto& c : cases) {
        ASSERT_EQ(xdotool({"keydown", c.keysym}), 0);
        std::vector<KeyEvent> events = waitForEvents(++seen);
        ASSERT_EQ(events.size(), seen) << c.keysym << "\n" << game->outSoFar();
        EXPECT_EQ(events.back(), KeyEvent(c.code, 1)) << c.keysym;

        ASSERT_EQ(xdotool({"keyup", c.keysym}), 0);
        events = waitForEvents(++seen);
        ASSERT_EQ(events.size(), seen) << c.keysym << "\n" << game->outSoFar();
        EXPECT_EQ(events.back(), KeyEvent(c.code, 0)) << c.keysym;
    }
}

// Events sent back to back, so that several land in one frame, reach the handler in the order they happened:
// presses, releases and a roll from one key to the next alike.
TEST_F(InputKeyTest, KeysArriveInTheOrderTheyHappened) {
    // Each step without xdotool's own delay between keys.
    auto keys = [](std::vector<std::pair<const char*, const char*>> steps) {
        std::vector<std::string> args;
        for (const auto& step : steps) args.insert(args.end(), {step.first, "--delay", "0", step.second});
        return args;
    };
    ASSERT_EQ(xdotool(keys({{"keydown", "q"}, {"keydown", "w"}, {"keydown", "e"}})), 0);
    ASSERT_EQ(xdotool(keys({{"keyup", "q"}, {"keydown", "Right"}, {"keyup", "w"}, {"keyup", "Right"}, {"keyup", "e"}})),
              0);
    const std::vector<KeyEvent> expected = {{81, 1}, {87, 1}, {69, 1}, {81, 0}, {39, 1}, {87, 0}, {39, 0}, {69, 0}};
    EXPECT_EQ(waitForEvents(expected.size()), expected) << game->outSoFar();
}
