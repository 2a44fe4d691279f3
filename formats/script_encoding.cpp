/*
 * Decides how a script's bytes read. A NUL byte ends the check at once and reports the line that
 * holds it. Well-formed UTF-8 is kept as it is. Otherwise the bytes are converted from GB18030
 * through iconv and kept only when the result converts back to the same bytes. utf16Length both
 * validates UTF-8 and counts UTF-16 units in one pass, which isUtf8 reuses, and countLineEnds
 * applies lineEndAt's rule.
 */
#include "formats/script_encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace scriptbytes {

namespace {

// The bytes converted whole; false at the first invalid or incomplete sequence.
bool convert(const char* to, const char* from, const std::string& in, std::string& out) {
    // Each call opens and closes its own converter; when one cannot be opened, out is left
    // untouched.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    out.reserve(in.size() + in.size() / 2);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char buffer[16384];
    bool ok = true;
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        // E2BIG only means the 16 KB buffer filled: its bytes are already appended and the loop
        // goes on, while any other error stops the conversion.
        if (done == static_cast<size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

long long utf16Length(const char* data, size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* const end = p + size;
    long long units = 0;
    while (p < end) {
        // Eight ASCII bytes at a time.
        std::uint64_t word = 0;
        // The mask tests the high bit of all eight bytes, and memcpy avoids an unaligned read; it
        // runs only when eight bytes remain.
        if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) {
            p += 8;
            units += 8;
            continue;
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            ++units;
            continue;
        }
        int extra = 0;
        char32_t code = 0, least = 0;
        // Leads 0xC0 and 0xC1 are left out because they could only start overlong forms.
        if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return -1;
        }
        // A sequence needs extra + 1 bytes; for example, lead 0xE4 with only two bytes left gives
        // -1.
        if (end - p <= extra) return -1;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return -1;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Least rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
        p += extra + 1;
        // A four-byte sequence is above U+FFFF, so it takes a surrogate pair of two units.
        units += extra == 3 ? 2 : 1;
    }
    return units;
}

bool isUtf8(const char* data, size_t size) {
    return utf16Length(data, size) >= 0;
}

size_t countLineEnds(const char* data, size_t size) {
    const char* const end = data + size;
    // Most texts hold LF alone: count those at memchr's pace unless another line end can occur.
    if (!std::memchr(data, '\r', size) && !std::memchr(data, '\xE2', size))
        return static_cast<size_t>(std::count(data, end, '\n'));
    size_t count = 0;
    for (const char* p = data; p < end;) {
        const size_t length = lineEndAt(p, end);
        count += length != 0;
        // A byte that starts no line end advances by one.
        p += length ? length : 1;
    }
    return count;
}

Encoding decode(const char* data, size_t size, std::string& utf8, int* nulLine) {
    const void* nul = std::memchr(data, '\0', size);
    if (nul) {
        if (nulLine) {
            // The line is the count of line ends before the NUL, plus one; "a\nb\0" gives 2.
            const size_t before = static_cast<size_t>(static_cast<const char*>(nul) - data);
            *nulLine = static_cast<int>(std::min<size_t>(countLineEnds(data, before) + 1, INT32_MAX));
        }
        return Encoding::HasNul;
    }
    if (isUtf8(data, size)) return Encoding::Utf8;
    const std::string bytes(data, size);
    std::string back;
    if (convert("UTF-8", "GB18030", bytes, utf8) && convert("GB18030", "UTF-8", utf8, back) && back == bytes)
        return Encoding::Gbk;
    // A conversion that failed partway may have filled utf8, so it is emptied.
    utf8.clear();
    return Encoding::Undecodable;
}

Encoding decode(std::string& text, int* nulLine) {
    std::string utf8;
    const Encoding encoding = decode(text.data(), text.size(), utf8, nulLine);
    if (encoding == Encoding::Gbk) text.swap(utf8);
    return encoding;
}

}  // namespace scriptbytes
