/*
 * Converts between byte strings and UTF-32 wide strings, with hand-written UTF-8 code or, for
 * another configured code page, through iconv. One process-wide CodePage, built on first use from
 * the environment, keeps the encoding name under a mutex and an atomic UTF-8 flag that the UTF-8
 * path reads without locking. The narrow conversions check the flag, then copy the name under the
 * lock and open a fresh iconv descriptor for each call, so no lock is held while converting.
 */
#include "platform/narrow_text.h"

#include <errno.h>
#include <iconv.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

// Wide characters are cast to and from UTF-32 values directly, which needs a 4-byte wchar_t.
static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
// The little-endian variant is named because the bytes on both sides are assembled and split by
// hand in that order, whatever the host's byte order.
constexpr const char* kUtf32 = "UTF-32LE";

struct CodePage {
    std::mutex lock;
    std::string name;  // guarded by lock; empty means UTF-8
    // Written by apply under the lock, together with the name.
    std::atomic<bool> utf8{true};
};

// Case and hyphens or underscores are ignored, so "UTF_8", "utf8" and "Utf-8" all fold to "utf8";
// an empty name counts as UTF-8 too.
bool namesUtf8(const std::string& name) {
    std::string folded;
    for (char c : name) {
        if (c != '-' && c != '_') folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded.empty() || folded == "utf8";
}

// Owns one iconv descriptor; iconv_open signals failure with (iconv_t)-1, which ok() tests and the
// destructor never closes.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// Both directions must open, because decoding and encoding each need their own descriptor.
bool iconvKnows(const std::string& name) {
    Converter in(kUtf32, name.c_str());
    Converter out(name.c_str(), kUtf32);
    return in.ok() && out.ok();
}

// An unknown name leaves the page untouched; UTF-8 is stored as an empty name.
bool apply(CodePage& page, const std::string& name) {
    bool utf8 = namesUtf8(name);
    if (!utf8 && !iconvKnows(name)) return false;
    std::lock_guard<std::mutex> guard(page.lock);
    page.name = utf8 ? std::string() : name;
    page.utf8 = utf8;
    return true;
}

CodePage& codePage() {
    // Lives until the process ends: conversions may run on other threads during exit.
    static CodePage* page = [] {
        auto* p = new CodePage;
        // Read once; an unknown name is reported on standard error and UTF-8 stays in force.
        const char* env = std::getenv("CORVEX_NARROW_CODEPAGE");
        if (env && *env && !apply(*p, env))
            std::fprintf(stderr, "CORVEX_NARROW_CODEPAGE: unknown encoding \"%s\", using UTF-8\n", env);
        return p;
    }();
    return *page;
}

uint32_t toScalar(wchar_t c) {
    uint32_t v = static_cast<uint32_t>(c);
    // Surrogates 0xD800–0xDFFF and anything above 0x10FFFF become U+FFFD; a negative wchar_t
    // converts to a large unsigned value and is caught by the same test.
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return kReplacement;
    return v;
}

// cp is at most 0x10FFFF here; e.g. U+20AC gives E2 82 AC.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one character at text[i], advancing i. Invalid input yields U+FFFD and consumes its
// maximal subpart (the longest prefix of a valid sequence), as Unicode recommends.
uint32_t decodeUtf8At(std::string_view text, size_t& i, bool& valid) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i++);
    valid = true;
    if (lead < 0x80) return lead;
    int follow;
    uint32_t cp;
    // The narrowed range applies only to the first continuation byte and is reset after it; E0 80
    // 80 fails at the first 80 (below A0), consuming only E0, and each 80 then decodes alone to
    // U+FFFD, three in all.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        follow = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        follow = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        follow = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        valid = false;
        return kReplacement;
    }
    for (int k = 0; k < follow; ++k) {
        // i stays on the failing byte, so it starts the next character; a sequence cut off by the
        // end of the text fails here as well.
        if (i >= text.size() || byte(i) < low || byte(i) > high) {
            valid = false;
            return kReplacement;
        }
        cp = (cp << 6) | (byte(i++) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return cp;
}

void appendUtf32le(std::wstring& out, const char* bytes, size_t length) {
    // Only whole 4-byte units are read; each is passed through toScalar in case iconv yields a
    // non-scalar value.
    for (size_t k = 0; k + 4 <= length; k += 4) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])) |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[k + 1])) << 8 |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[k + 2])) << 16 |
                     static_cast<uint32_t>(static_cast<unsigned char>(bytes[k + 3])) << 24;
        out += static_cast<wchar_t>(toScalar(static_cast<wchar_t>(v)));
    }
}

std::wstring decodeWithIconv(const std::string& encoding, std::string_view text) {
    Converter cd(kUtf32, encoding.c_str());
    // An encoding that no longer opens falls back to UTF-8 decoding.
    if (!cd.ok()) return utf8ToWide(text);
    std::wstring out;
    char chunk[4096];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPos = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = iconv(cd.get(), &in, &inLeft, &outPos, &outLeft);
        // errno is saved at once because appending may allocate and change it.
        int error = errno;
        appendUtf32le(out, chunk, static_cast<size_t>(outPos - chunk));
        // E2BIG only means the chunk is full, so the loop converts the next part.
        if (result != static_cast<size_t>(-1) || error == E2BIG) continue;
        out += static_cast<wchar_t>(kReplacement);
        if (error != EILSEQ) break;  // a sequence cut off by the end of the text
        // An invalid byte is skipped one at a time, so a longer bad sequence may give several
        // U+FFFD.
        ++in;
        --inLeft;
    }
    return out;
}

std::string encodeWithIconv(const std::string& encoding, std::wstring_view text) {
    Converter cd(encoding.c_str(), kUtf32);
    if (!cd.ok()) return wideToUtf8(text);
    std::string input;
    // toScalar runs first, so iconv never sees surrogates or values above U+10FFFF, only their
    // U+FFFD.
    input.reserve(text.size() * 4);
    for (wchar_t c : text) {
        uint32_t v = toScalar(c);
        for (int shift = 0; shift < 32; shift += 8) input += static_cast<char>((v >> shift) & 0xFF);
    }
    std::string out;
    char chunk[4096];
    char* in = input.data();
    size_t inLeft = input.size();
    for (;;) {
        // With no input left, one more call returns a stateful encoding to its initial state.
        bool flushing = inLeft == 0;
        char* outPos = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = flushing ? iconv(cd.get(), nullptr, nullptr, &outPos, &outLeft)
                                 : iconv(cd.get(), &in, &inLeft, &outPos, &outLeft);
        int error = errno;
        out.append(chunk, static_cast<size_t>(outPos - chunk));
        if (result != static_cast<size_t>(-1)) {
            if (flushing) break;
            continue;
        }
        if (error == E2BIG) continue;
        // An unencodable character drops its whole 4-byte unit from the input.
        if (error == EILSEQ && !flushing && inLeft >= 4) {
            out += '?';  // the code page lacks this character
            in += 4;
            inLeft -= 4;
            continue;
        }
        // Any other error, or a failed flush, ends the output where it stands.
        break;
    }
    return out;
}

}  // namespace

std::string narrowCodePage() {
    CodePage& page = codePage();
    std::lock_guard<std::mutex> guard(page.lock);
    // The stored empty name is reported as "UTF-8".
    return page.name.empty() ? std::string("UTF-8") : page.name;
}

bool narrowIsUtf8() {
    return codePage().utf8;
}

bool setNarrowCodePage(const std::string& name) {
    return apply(codePage(), name);
}

std::wstring utf8ToWide(std::string_view text) {
    std::wstring out;
    // Each byte yields at most one wide character, so the text's length is an upper bound.
    out.reserve(text.size());
    size_t i = 0;
    bool valid;
    while (i < text.size()) out += static_cast<wchar_t>(decodeUtf8At(text, i, valid));
    return out;
}

std::string wideToUtf8(std::wstring_view text) {
    std::string out;
    // Each character takes one to four bytes, so this reserve is only a lower bound.
    out.reserve(text.size());
    for (wchar_t c : text) appendUtf8(out, toScalar(c));
    return out;
}

bool isWellFormedUtf8(std::string_view text) {
    size_t i = 0;
    bool valid = true;
    while (i < text.size() && valid) decodeUtf8At(text, i, valid);
    return valid;
}

std::wstring narrowToWide(std::string_view text) {
    if (narrowIsUtf8()) return utf8ToWide(text);
    // The name is copied under the lock, so the conversion runs without holding it.
    std::string encoding = narrowCodePage();
    return decodeWithIconv(encoding, text);
}

std::string wideToNarrow(std::wstring_view text) {
    if (narrowIsUtf8()) return wideToUtf8(text);
    std::string encoding = narrowCodePage();
    return encodeWithIconv(encoding, text);
}

}  // namespace platform
