#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/scene/window_pixels.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

namespace widgettest {

// The font the widget tests draw with, as a path relative to the data folder.
extern const char kFont[];

// A game on its own X server, run from a private copy of Corvex whose Data
// folder holds DejaVu Sans (as kFont). Driven with xdotool, looked at through
// window snapshots, closed by the test.
class WidgetGame {
public:
    WidgetGame();
    ~WidgetGame();  // closes the game if it still runs
    WidgetGame(const WidgetGame&) = delete;
    WidgetGame& operator=(const WidgetGame&) = delete;

    // Starts the game and waits for its window and for the script to log "ready".
    ::testing::AssertionResult start(const std::string& script);
    // The Data folder beside the Corvex copy, with a trailing "/".
    std::string dataPath() const;

    unsigned long window() const { return window_; }
    std::string out() { return game_ ? game_->outSoFar() : std::string(); }
    // Logged lines (without the leading space), in order.
    std::vector<std::string> logLines();
    int logged(const std::string& line);
    bool waitForLog(const std::string& line, int count = 1);
    // The last logged line that starts with prefix, without the prefix; "" when none.
    std::string lastWithPrefix(const std::string& prefix);
    // Waits until the last line with the prefix is value.
    bool waitForValue(const std::string& prefix, const std::string& value);

    int xdotool(std::vector<std::string> args);
    // Pointer to window pixel (x, y).
    int moveTo(int x, int y);
    scenetest::WindowPixels grab() const { return scenetest::WindowPixels::grab(xvfb_.display(), window_); }
    scenetest::WindowPixels waitForPixels(const std::function<bool(const scenetest::WindowPixels&)>& check,
                                          bool* ok = nullptr);

    testsupport::ProcessResult close();

private:
    testsupport::XvfbServer xvfb_;
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::Process> game_;
    std::unique_ptr<testsupport::X11Client> x_;
    unsigned long window_ = 0;
    bool closed_ = false;
};

}  // namespace widgettest
