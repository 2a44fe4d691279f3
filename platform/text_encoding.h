#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Conversions between UTF-8, wide text and the narrow code page (see platform/narrow_text.h).
// Each stops at the first NUL; invalid input becomes U+FFFD and characters the narrow code page
// lacks become "?".
std::string ansiToUtf8(const std::string& text);
std::string utf8ToAnsi(const std::string& text);
std::string wideToAnsi(const std::wstring& text);

// Byte-structure tests used to guess the encoding of a text. Both accept the empty text and ASCII.
bool isGbkText(const char* bytes, size_t length);
bool isUtf8Text(const char* bytes, size_t length);

// The pieces between delimiters, empty ones included; a delimiter at the very end adds no empty
// piece, and an empty text gives none.
std::vector<std::string> splitString(const std::string& text, char delimiter);

// Percent-decoding of a command-line argument: "%hh" is one byte; a "%" without two hexadecimal
// digits behind it stays as it is, and so does "+" (a path such as "c++game/g.gmp" keeps its name).
std::string urlDecode(const std::string& text);

// Whether JSON text holds an escaped UTF-16 surrogate ("\uD800" to "\uDFFF"): only then can the next change it.
bool hasJsonSurrogateEscape(const std::string& json);

// The JSON text with every escaped lone surrogate (a high half not followed by a low one, or a low half alone) as
// "\ufffd"; pairs and every other escape stay. JavaScript peers write them (their strings are UTF-16); UTF-8, and
// so rapidjson, cannot hold them.
std::string jsonWithLoneSurrogatesReplaced(std::string json);
