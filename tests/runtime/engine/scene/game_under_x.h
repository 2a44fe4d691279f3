#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/runtime/engine/scene/window_pixels.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

namespace scenetest {

// One game on its own private X server: started from a script, driven with
// xdotool, looked at through window snapshots, closed by the test.
class GameUnderX {
public:
    GameUnderX();
    ~GameUnderX();  // closes the game if it still runs
    GameUnderX(const GameUnderX&) = delete;
    GameUnderX& operator=(const GameUnderX&) = delete;

    // Starts Corvex (the given binary, else the built one) on a project whose
    // main.js is the script and waits for its window and for the script to log
    // "ready".
    ::testing::AssertionResult start(const std::string& script, const std::string& corvex = std::string());

    const testsupport::TempDir& dir() const { return dir_; }
    const std::string& display() const { return xvfb_.display(); }
    unsigned long window() const { return window_; }
    testsupport::Process& process() { return *game_; }

    // Everything the game wrote to standard output so far.
    std::string out() { return game_ ? game_->outSoFar() : std::string(); }
    // How often the script has logged exactly this line.
    int logged(const std::string& line);
    // Waits (bounded) until the line has been logged count times.
    bool waitForLog(const std::string& line, int count = 1);
    // The logged lines (without the leading space), in order.
    std::vector<std::string> logLines();

    // Runs xdotool on the game's display; returns its exit code.
    int xdotool(std::vector<std::string> args);
    WindowPixels grab() const { return WindowPixels::grab(display(), window_); }
    // Takes snapshots until one satisfies the check; returns the last one taken.
    WindowPixels waitForPixels(const std::function<bool(const WindowPixels&)>& check, bool* ok = nullptr);

    // Asks the window to close and waits for the game to end; later calls
    // return the same result.
    testsupport::ProcessResult close();

private:
    testsupport::XvfbServer xvfb_;
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::Process> game_;
    std::unique_ptr<testsupport::X11Client> x_;
    unsigned long window_ = 0;
    bool closed_ = false;
    testsupport::ProcessResult result_;
};

}  // namespace scenetest
