#include "tests/runtime/engine/scene/game_under_x.h"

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
    options.timeout = std::chrono::milliseconds(90000);
    game_ =
        std::make_unique<Process>(std::vector<std::string>{corvex.empty() ? corvexBinary() : corvex, project}, options);
    x_ = std::make_unique<X11Client>(xvfb_.display());
    if (!x_->ok()) return ::testing::AssertionFailure() << "no connection to " << xvfb_.display();
    window_ = x_->waitForWindow(*game_);
    if (!window_) {
        closed_ = true;
        result_ = game_->wait();
        return ::testing::AssertionFailure() << "no window; out:\n" << result_.out << "err:\n" << result_.err;
    }
    if (!waitForLog("ready"))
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
