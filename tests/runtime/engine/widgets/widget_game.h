#pragma once
#include <string>

#include "tests/runtime/engine/scene/game_under_x.h"

namespace widgettest {

// The font the widget tests draw with, as a path relative to the data folder.
extern const char kFont[];

// A GameUnderX run from a private copy of Corvex whose Data folder holds
// DejaVu Sans (as kFont).
class WidgetGame : public scenetest::GameUnderX {
public:
    // Starts the game and waits for its window and for the script to log "ready".
    ::testing::AssertionResult start(const std::string& script);
    // The Data folder beside the Corvex copy, with a trailing "/".
    std::string dataPath() const;

    // The last logged line that starts with prefix, without the prefix; "" when none.
    std::string lastWithPrefix(const std::string& prefix);
    // Waits until the last line with the prefix is value.
    bool waitForValue(const std::string& prefix, const std::string& value);
    // Pointer to window pixel (x, y).
    int moveTo(int x, int y);
};

}  // namespace widgettest
