#include "tests/runtime/engine/scene/game_under_x.h"

#include <csignal>
#include <sstream>

using namespace testsupport;

namespace scenetest {

GameUnderX::GameUnderX() = default;

GameUnderX::~GameUnderX() {
    if (game_ && !closed_) close();
}

::testing::AssertionResult GameUnderX::start(const std::string& script, const std::string& corvex) {
    if (!xvfb_.ok()) return ::testing::AssertionFailure() << "Xvfb did not start";
    std::string project = writeMainOnlyProject(dir_, script);
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb_.display();
    const std::chrono::milliseconds limit(90000);
    options.timeout = limit;
    game_ =
        std::make_unique<Process>(std::vector<std::string>{corvex.empty() ? corvexBinary() : corvex, project}, options);
    x_ = std::make_unique<X11Client>(xvfb_.display());
    if (!x_->ok()) return ::testing::AssertionFailure() << "no connection to " << xvfb_.display();
    // The script logs "ready" after its window is shown and its first frames are drawn: that is what every test
    // needs. On a loaded machine the game may take many times longer than usual to get there, so the wait lasts as
    // long as the game may run, not as long as a quiet machine needs.
    const bool ready =
        waitUntil([&] { return logged("ready") > 0 || !game_->running(); }, limit) && logged("ready") > 0;
    window_ = x_->waitForWindow(*game_);
    if (!window_) {
        closed_ = true;
        game_->kill(SIGKILL);
        result_ = game_->wait();
        return ::testing::AssertionFailure() << "no window; out:\n" << result_.out << "err:\n" << result_.err;
    }
    if (!ready)
        return ::testing::AssertionFailure() << "the script never logged ready; out:\n"
                                             << out() << "err:\n"
                                             << game_->errSoFar();
    return ::testing::AssertionSuccess();
}

std::vector<std::string> GameUnderX::logLines() {
    std::vector<std::string> lines;
    std::istringstream in(out());
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == ' ') lines.push_back(line.substr(1));
    return lines;
}

int GameUnderX::logged(const std::string& line) {
    int count = 0;
    for (const std::string& l : logLines())
        if (l == line) ++count;
    return count;
}

bool GameUnderX::waitForLog(const std::string& line, int count) {
    return waitUntil([&] { return logged(line) >= count || !game_->running(); }) && logged(line) >= count;
}

int GameUnderX::xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb_.display();
    options.timeout = std::chrono::milliseconds(10000);
    return runProcess(args, options).exitCode;
}

WindowPixels GameUnderX::waitForPixels(const std::function<bool(const WindowPixels&)>& check, bool* ok) {
    WindowPixels last;
    bool met = waitUntil([&] {
        last = grab();
        return !last.empty() && check(last);
    });
    if (ok) *ok = met;
    return last;
}

ProcessResult GameUnderX::close() {
    if (closed_) return result_;
    closed_ = true;
    if (window_ && game_->running()) x_->requestClose(window_);
    result_ = game_->wait();
    return result_;
}

}  // namespace scenetest
