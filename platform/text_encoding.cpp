/*
 * Converts text between UTF-8, wide text and the narrow code page by way of platform/narrow_text,
 * tests byte structure, splits and percent-decodes text, and rewrites escaped lone surrogates in
 * JSON. The three conversions first cut their input at its first NUL, then return well-formed
 * UTF-8 unchanged when the narrow code page is UTF-8, and otherwise pass it through wide text.
 * hasJsonSurrogateEscape screens a text cheaply, and jsonWithLoneSurrogatesReplaced does the
 * rewrite.
 */
#include "platform/text_encoding.h"

#include <string_view>

#include "platform/narrow_text.h"

namespace {

// A view built from c_str() ends at the first zero byte, so "ab\0cd" gives "ab".
std::string_view untilNul(const std::string& text) {
    return std::string_view(text.c_str());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The four hexadecimal digits at `at` as a UTF-16 unit.
bool hexUnit(const std::string& text, size_t at, unsigned& unit) {
    if (at + 4 > text.size()) return false;
    unit = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const int digit = hexValue(text[i]);
        if (digit < 0) return false;
        // For example "00e9" gives the digits 0, 0, 14 and 9, so the unit is 0xE9.
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

}  // namespace

std::string ansiToUtf8(const std::string& text) {
    std::string_view narrow = untilNul(text);
    // When the narrow code page is UTF-8, valid bytes are copied as they are, and only invalid
    // ones take the way through wide text.
    if (platform::narrowIsUtf8() && platform::isWellFormedUtf8(narrow)) return std::string(narrow);
    return platform::wideToUtf8(platform::narrowToWide(narrow));
}

std::string utf8ToAnsi(const std::string& text) {
    std::string_view utf8 = untilNul(text);
    if (platform::narrowIsUtf8() && platform::isWellFormedUtf8(utf8)) return std::string(utf8);
    return platform::wideToNarrow(platform::utf8ToWide(utf8));
}

std::string wideToAnsi(const std::wstring& text) {
    return platform::wideToNarrow(std::wstring_view(text.c_str()));
}

bool isGbkText(const char* bytes, size_t length) {
    if (!bytes) return length == 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned char lead = b[i];
        if (lead <= 0x7F) {
            ++i;
            continue;
        }
        // A lead byte must be 0x81 to 0xFE and must have a trail byte after it, so a lead byte as
        // the last byte fails.
        if (lead == 0x80 || lead == 0xFF || i + 1 >= length) return false;
        unsigned char trail = b[i + 1];
        if (trail < 0x40 || trail == 0x7F || trail == 0xFF) return false;
        i += 2;
    }
    return true;
}

bool isUtf8Text(const char* bytes, size_t length) {
    if (!bytes) return length == 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < length) {
        unsigned char lead = b[i];
        size_t size;
        if (lead <= 0x7F)
            size = 1;
        else if ((lead & 0xE0) == 0xC0)
            size = 2;
        else if ((lead & 0xF0) == 0xE0)
            size = 3;
        else if ((lead & 0xF8) == 0xF0)
            size = 4;
        else
            return false;
        // Written as a subtraction so that it cannot overflow: a lead byte that announces more
        // bytes than remain fails.
        if (size > length - i) return false;
        for (size_t k = 1; k < size; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
        }
        i += size;
    }
    return true;
}

// For example "a,,b," gives "a", "" and "b", and ",a" gives "" and "a".
std::vector<std::string> splitString(const std::string& text, char delimiter) {
    // The pieces that reading with std::getline gives: every delimiter ends a piece, and what
    // follows the last one is a piece only when it is not empty.
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(delimiter, start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string urlDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // "+" stays a plus sign: the IDE encodes a blank as "%20" and a plus as "%2B".
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            // For example "%2B" gives 2*16+11 = 43, a plus sign.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

bool hasJsonSurrogateEscape(const std::string& json) {
    for (size_t at = json.find("\\u"); at != std::string::npos; at = json.find("\\u", at + 2)) {
        if (at + 3 >= json.size() || (json[at + 2] != 'd' && json[at + 2] != 'D')) continue;
        const int third = hexValue(json[at + 3]);
        if (third >= 8) return true;
    }
    return false;
}

std::string jsonWithLoneSurrogatesReplaced(std::string json) {
    for (size_t i = 0; i + 1 < json.size();) {
        if (json[i] != '\\') {
            ++i;
            continue;
        }
        unsigned unit = 0;
        if (json[i + 1] != 'u' || !hexUnit(json, i + 2, unit)) {
            i += 2;  // another escape, its character taken as it is
            continue;
        }
        unsigned low = 0;
        // hexUnit succeeded, so i + 6 lies within the text and compare cannot throw. A high half
        // directly followed by a low half is a pair and is kept whole, 12 characters.
        if (unit >= 0xD800 && unit <= 0xDBFF && json.compare(i + 6, 2, "\\u") == 0 && hexUnit(json, i + 8, low) &&
            low >= 0xDC00 && low <= 0xDFFF) {
            i += 12;
            continue;
        }
        // "fffd" has the same length as the four digits it replaces, so every later position stays
        // valid.
        if (unit >= 0xD800 && unit <= 0xDFFF) json.replace(i + 2, 4, "fffd");
        i += 6;
    }
    return json;
}
