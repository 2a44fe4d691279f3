#pragma once
#include <string>
#include <string_view>

namespace platform {

// The narrow code page is the encoding of paths, console output and native texts. It is UTF-8
// unless the environment variable CORVEX_NARROW_CODEPAGE (read at first use) or
// setNarrowCodePage names another encoding that iconv knows, such as "GBK".
std::string narrowCodePage();
bool narrowIsUtf8();
// An empty name selects UTF-8. Returns false, keeping the current setting, for an encoding that
// iconv can't convert to and from.
bool setNarrowCodePage(const std::string& name);

// Conversions between byte strings and wide text (std::wstring holds UTF-32 here). They take the
// text whole, NUL characters included. Decoders turn each invalid sequence into U+FFFD; encoders
// write U+FFFD for values that are not Unicode scalar values (surrogates, above U+10FFFF), and the
// narrow encoder writes "?" for characters the code page lacks.
std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);
std::wstring narrowToWide(std::string_view text);
std::string wideToNarrow(std::wstring_view text);

// Strict UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool isWellFormedUtf8(std::string_view text);

}  // namespace platform
