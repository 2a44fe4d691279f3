#include "tests/runtime/engine/widgets/widget_game.h"

#include <filesystem>

using namespace testsupport;

namespace widgettest {

const char kFont[] = "DejaVuSans.ttf";

std::string WidgetGame::dataPath() const {
    return (dir().path() / "Data").string() + "/";
}

::testing::AssertionResult WidgetGame::start(const std::string& script) {
    std::string corvex = copyCorvexTo(dir());
    std::filesystem::create_directories(dir().path() / "Data");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir().path() / "Data" / kFont,
                               std::filesystem::copy_options::overwrite_existing);
    return GameUnderX::start(script, corvex);
}

std::string WidgetGame::lastWithPrefix(const std::string& prefix) {
    std::string value;
    for (const std::string& l : logLines())
        if (l.compare(0, prefix.size(), prefix) == 0) value = l.substr(prefix.size());
    return value;
}

bool WidgetGame::waitForValue(const std::string& prefix, const std::string& value) {
    return waitUntil([&] { return lastWithPrefix(prefix) == value || !process().running(); }) &&
           lastWithPrefix(prefix) == value;
}

int WidgetGame::moveTo(int x, int y) {
    return xdotool({"mousemove", "--window", std::to_string(window()), std::to_string(x), std::to_string(y)});
}

}  // namespace widgettest
