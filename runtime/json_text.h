#pragma once
#include <string>

// The text as a JSON string, quotes included; control characters are escaped.
std::string jsonQuote(const std::string& text);
