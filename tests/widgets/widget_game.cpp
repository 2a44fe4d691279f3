#include "tests/widgets/widget_game.h"

#include <filesystem>
#include <sstream>

using namespace testsupport;

namespace widgettest {

const char kFont[] = "DejaVuSans.ttf";

WidgetGame::WidgetGame() = default;

WidgetGame::~WidgetGame() {
    if (game_ && !closed_) close();
}

std::string WidgetGame::dataPath() const {
    return (dir_.path() / "Data").string() + "/";
}

::testing::AssertionResult WidgetGame::start(const std::string& script) {
    if (!xvfb_.ok()) return ::testing::AssertionFailure() << "Xvfb did not start";
    std::string corvex = copyCorvexTo(dir_);
    std::filesystem::create_directories(dir_.path() / "Data");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir_.path() / "Data" / kFont,
                               std::filesystem::copy_options::overwrite_existing);
    std::string project = writeMainOnlyProject(dir_, script);
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb_.display();
    options.timeout = std::chrono::milliseconds(90000);
    game_ = std::make_unique<Process>(std::vector<std::string>{corvex, project}, options);
    x_ = std::make_unique<X11Client>(xvfb_.display());
    if (!x_->ok()) return ::testing::AssertionFailure() << "no connection to " << xvfb_.display();
    window_ = x_->waitForWindow(*game_);
    if (!window_) {
        closed_ = true;
        ProcessResult r = game_->wait();
        return ::testing::AssertionFailure() << "no window; out:\n" << r.out << "err:\n" << r.err;
    }
    if (!waitForLog("ready"))
        return ::testing::AssertionFailure() << "the script never logged ready; out:\n"
                                             << out() << "err:\n"
                                             << game_->errSoFar();
    return ::testing::AssertionSuccess();
}

std::vector<std::string> WidgetGame::logLines() {
    std::vector<std::string> lines;
    std::istringstream in(out());
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] == ' ') lines.push_back(line.substr(1));
    return lines;
}

int WidgetGame::logged(const std::string& line) {
    int count = 0;
    for (const std::string& l : logLines())
        if (l == line) ++count;
    return count;
}

bool WidgetGame::waitForLog(const std::string& line, int count) {
    return waitUntil([&] { return logged(line) >= count || !game_->running(); }) && logged(line) >= count;
}

std::string WidgetGame::lastWithPrefix(const std::string& prefix) {
    std::string value;
    for (const std::string& l : logLines())
        if (l.compare(0, prefix.size(), prefix) == 0) value = l.substr(prefix.size());
    return value;
}

bool WidgetGame::waitForValue(const std::string& prefix, const std::string& value) {
    return waitUntil([&] { return lastWithPrefix(prefix) == value || !game_->running(); }) &&
           lastWithPrefix(prefix) == value;
}

int WidgetGame::xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb_.display();
    options.timeout = std::chrono::milliseconds(10000);
    return runProcess(args, options).exitCode;
}

int WidgetGame::moveTo(int x, int y) {
    return xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(x), std::to_string(y)});
}

scenetest::WindowPixels WidgetGame::waitForPixels(const std::function<bool(const scenetest::WindowPixels&)>& check,
                                                  bool* ok) {
    scenetest::WindowPixels last;
    bool met = waitUntil([&] {
        last = grab();
        return !last.empty() && check(last);
    });
    if (ok) *ok = met;
    return last;
}

ProcessResult WidgetGame::close() {
    closed_ = true;
    if (window_ && game_->running()) x_->requestClose(window_);
    return game_->wait();
}

}  // namespace widgettest
