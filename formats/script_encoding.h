#pragma once
// How the runtime and the exporters read a script's bytes, by the editor's rule: UTF-8, else GB18030 where the text
// encodes back to the very same bytes, else nothing. Also where JavaScript (V8) ends a line, which the line maps
// must count alike: LF, CR LF, a lone CR, U+2028 and U+2029.
#include <cstddef>
#include <string>

namespace scriptbytes {

enum class Encoding {
    Utf8,
    Gbk,          // converted to UTF-8 in place
    Undecodable,  // neither; the text is left as it was
    HasNul,       // a NUL byte, which no editor keeps and the packed format cannot carry
};

// Which way a script's bytes read; for Gbk, utf8 gets the text as UTF-8. For HasNul, *nulLine (when given) is the
// line (from 1) that holds the first NUL.
Encoding decode(const char* data, size_t size, std::string& utf8, int* nulLine = nullptr);

// The same in place: a GBK text is replaced by its UTF-8.
Encoding decode(std::string& text, int* nulLine = nullptr);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isUtf8(const char* data, size_t size);

// The length in UTF-16 units of well-formed UTF-8, or -1 when it is not.
long long utf16Length(const char* data, size_t size);

// The length of the line end that starts at p (CR LF counts as one), or 0 when none does.
inline size_t lineEndAt(const char* p, const char* end) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\n') return 1;
    if (c == '\r') return end - p >= 2 && p[1] == '\n' ? 2 : 1;
    if (c == 0xE2 && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0x80 &&
        (static_cast<unsigned char>(p[2]) == 0xA8 || static_cast<unsigned char>(p[2]) == 0xA9))
        return 3;
    return 0;
}

// The number of line ends in a UTF-8 text.
size_t countLineEnds(const char* data, size_t size);

}  // namespace scriptbytes
