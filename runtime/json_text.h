#pragma once
#include <cstddef>
#include <string>

// The text as a JSON string, quotes included; control characters are escaped and each byte that does not belong to
// a well-formed UTF-8 sequence becomes U+FFFD, so the result is always valid UTF-8.
std::string jsonQuote(const std::string& text);

// UTF-8 text cut to at most max bytes without splitting a character, "…" added when anything was cut.
std::string cutUtf8(const std::string& text, size_t max);
