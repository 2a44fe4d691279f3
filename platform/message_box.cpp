#include "platform/message_box.h"

#include <cstdio>

namespace platform {

void showMessageBox(const std::string& text) {
    std::string line = text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    // One write, so the line stays whole next to other threads' output.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
