#pragma once
#include <string>

namespace platform {

// The runtime's message box: the text as one line on standard error (line breaks become spaces).
void showMessageBox(const std::string& text);

}  // namespace platform
