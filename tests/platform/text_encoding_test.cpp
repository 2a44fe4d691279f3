/*
 * Tests the byte-level text helpers: structure checks for GBK and UTF-8, string splitting, percent
 * decoding, and conversions between UTF-8, wide strings and the narrow code page. Conversion tests
 * select a code page through CodePageScope, which restores the previous one when it goes out of
 * scope, so later tests find the code page unchanged. platform::setNarrowCodePage reports through
 * its return value whether it accepted the name.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include "platform/narrow_text.h"

namespace {

// U+FFFD encoded as UTF-8, which the conversions put in place of invalid input.
const std::string kReplacement = "\xEF\xBF\xBD";

// Selects a narrow code page for one test and restores the previous one.
class CodePageScope {
public:
    // The current name is captured before switching so the destructor can put it back.
    explicit CodePageScope(const std::string& name) : previous_(platform::narrowCodePage()) {
        selected_ = platform::setNarrowCodePage(name);
    }
    // Runs whether or not selection succeeded, restoring the name captured at construction.
    ~CodePageScope() { platform::setNarrowCodePage(previous_); }
    bool selected() const { return selected_; }

private:
    std::string previous_;
    bool selected_ = false;
};

// One input and whether the checker under test should accept it.
struct BytesCase {
    std::string bytes;
    bool expected;
};

TEST(TextTests, GbkStructure) {
    // A lead byte with nothing after it fails, and so do pairs whose second byte is outside the
    // accepted range; an embedded NUL passes as an ordinary byte.
    const BytesCase cases[] = {
        {"", true},
        {"plain ascii", true},
        {std::string("a\0b", 3), true},
        {"\xC4\xE3", true},
        {"\xC4", false},
        {"a\xC4", false},
        {"\x80\x41", false},
        {"\xFF\x41", false},
        {"\x81\x7F", false},
        {"\x81\x3F", false},
        {"\x81\xFF", false},
        {std::string("\x81\x00", 2), false},
        {"\x81\x80", true},
        {"\x81\x40", true},
        {"\xFE\xFE", true},
        {"\xE4\xB8\xAD\x41", true},  // UTF-8 that happens to be well-formed GBK
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isGbkText(c.bytes.data(), c.bytes.size()), c.expected) << testing::PrintToString(c.bytes);
    }
    // A null pointer is accepted with length zero and rejected with any other length.
    EXPECT_TRUE(isGbkText(nullptr, 0));
    EXPECT_FALSE(isGbkText(nullptr, 4));
}

TEST(TextTests, Utf8Structure) {
    // Only lead and continuation bytes are counted, so some sequences pass here that the
    // conversions later replace; a sequence cut short at the end fails.
    const BytesCase cases[] = {
        {"", true},
        {"plain ascii", true},
        {std::string("\0", 1), true},
        {"\xE4\xB8\xAD", true},
        {"\xE4\xB8", false},
        {"\xC0\x80", true},          // overlong forms pass
        {"\xED\xA0\x80", true},      // so do surrogates
        {"\xF4\x90\x80\x80", true},  // and values above U+10FFFF
        {"\xF0\x9F\x98\x80", true},
        {"\x80", false},
        {"\xBF", false},
        {"\xF8\x88\x80\x80\x80", false},
        {"\xC3\x41", false},
        {"\xF0\x9F\x98", false},
        {"a\xC3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isUtf8Text(c.bytes.data(), c.bytes.size()), c.expected) << testing::PrintToString(c.bytes);
    }
    EXPECT_TRUE(isUtf8Text(nullptr, 0));
    EXPECT_FALSE(isUtf8Text(nullptr, 4));
}

TEST(TextTests, SplitString) {
    struct Case {
        std::string text;
        char delimiter;
        std::vector<std::string> pieces;
    };
    // A trailing delimiter adds no empty last piece, so "&" gives one empty piece and "&&" two,
    // while empty text gives none; empty pieces elsewhere are kept.
    const Case cases[] = {
        {"a=1&&b=2", '&', {"a=1", "", "b=2"}},
        {"a=1&", '&', {"a=1"}},
        {"&a", '&', {"", "a"}},
        {"&", '&', {""}},
        {"&&", '&', {"", ""}},
        {"", '&', {}},
        {"abc", '&', {"abc"}},
        {"k=v=w", '=', {"k", "v", "w"}},
        {std::string("a\0b&c", 5), '&', {std::string("a\0b", 3), "c"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitString(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(TextTests, UrlDecode) {
    // + stays +. An escape is decoded only when two hex digits of either case follow the %.
    // Otherwise the % is kept and scanning goes on, so "%%41" keeps the first % and decodes the
    // rest to A.
    const std::pair<std::string, std::string> cases[] = {
        {"a+b", "a+b"},
        {"%20", " "},
        {"50%2", "50%2"},
        {"%zz", "%zz"},
        {"%4a%4A", "JJ"},
        {"%", "%"},
        {"%4", "%4"},
        {"%%41", "%A"},
        {"%2+", "%2+"},
        {"%4g1", "%4g1"},
        {"%e4%b8%ad.gmp", "中.gmp"},
        {"%00x", std::string("\0x", 2)},
        {"%ff", "\xFF"},
        {"C:%5Cg%5Cgame.gmp", "C:\\g\\game.gmp"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(urlDecode(in), out) << in;
}

TEST(TextTests, Utf8CodePageKeepsTextAndRepairsInvalidInput) {
    CodePageScope scope("UTF-8");
    ASSERT_TRUE(scope.selected());
    const std::string r = kReplacement;
    // Output ends at the first NUL, and each byte that cannot start or continue a valid sequence
    // becomes its own replacement.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"中文", "中文"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {std::string("ab\0cd", 5), "ab"},
        {std::string("\0cd", 3), ""},
        {"\x80", r},
        {"a\xE4\xB8", "a" + r},  // a cut sequence is one character
        {"\xE4\xB8\x41", r + "A"},
        {"\xC0\x80", r + r},                  // overlong
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xFF\xFE", r + r},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(ansiToUtf8(in), out) << testing::PrintToString(in);
        // With UTF-8 as the code page, both directions only repair their input, so both must give
        // the same text.
        EXPECT_EQ(utf8ToAnsi(in), out) << testing::PrintToString(in);
    }
}

TEST(TextTests, WideToAnsiInUtf8) {
    CodePageScope scope("UTF-8");
    ASSERT_TRUE(scope.selected());
    EXPECT_EQ(wideToAnsi(L"中文/Data"), "中文/Data");
    EXPECT_EQ(wideToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
    EXPECT_EQ(wideToAnsi(L""), "");
    // 0x1F600 fits in one wchar_t here and comes out as one four-byte sequence.
    EXPECT_EQ(wideToAnsi(std::wstring{static_cast<wchar_t>(0x1F600)}), "\xF0\x9F\x98\x80");
    // Values that are no characters: a lone surrogate, beyond Unicode, negative.
    EXPECT_EQ(wideToAnsi(std::wstring{static_cast<wchar_t>(0xD800), L'x'}), kReplacement + "x");
    EXPECT_EQ(wideToAnsi(std::wstring{static_cast<wchar_t>(0x110000)}), kReplacement);
    EXPECT_EQ(wideToAnsi(std::wstring{static_cast<wchar_t>(-1)}), kReplacement);
}

TEST(TextTests, GbkCodePageThroughIconv) {
    CodePageScope scope("GBK");
    ASSERT_TRUE(scope.selected());
    const std::string zhongwen = "\xD6\xD0\xCE\xC4";  // 中文 in GBK
    // utf8ToAnsi converts UTF-8 into the selected GBK code page; ansiToUtf8 converts back.
    EXPECT_EQ(utf8ToAnsi("中文a"), zhongwen + "a");
    EXPECT_EQ(ansiToUtf8(zhongwen + "a"), "中文a");
    EXPECT_EQ(wideToAnsi(L"中文"), zhongwen);

    // Characters GBK lacks, and invalid UTF-8 (repaired to U+FFFD first), become "?".
    EXPECT_EQ(utf8ToAnsi("a한b"), "a?b");
    EXPECT_EQ(utf8ToAnsi("\xF0\x9F\x98\x80"), "?");
    EXPECT_EQ(utf8ToAnsi("x\x80y"), "x?y");
    EXPECT_EQ(wideToAnsi(std::wstring{L'한', static_cast<wchar_t>(0xD800)}), "??");

    // Invalid GBK becomes U+FFFD; a lead byte at the end is a character cut short.
    EXPECT_EQ(ansiToUtf8("\xD6\xD0\xD6"), "中" + kReplacement);
    EXPECT_EQ(ansiToUtf8("\xFF\x61"), kReplacement + "a");

    // "中\0文" is 7 bytes, 3 + 1 + 3. Each conversion stops at the NUL, keeping only the first
    // character.
    EXPECT_EQ(utf8ToAnsi(std::string("中\0文", 7)), "\xD6\xD0");
    EXPECT_EQ(ansiToUtf8(std::string("\xD6\xD0\0\xCE\xC4", 5)), "中");
    EXPECT_EQ(wideToAnsi(std::wstring(L"中\0文", 3)), "\xD6\xD0");
}

TEST(TextTests, UnknownCodePageKeepsTheSetting) {
    CodePageScope scope("GBK");
    ASSERT_TRUE(scope.selected());
    // A refused name returns false and leaves GBK selected, as the next two checks show.
    EXPECT_FALSE(platform::setNarrowCodePage("NO-SUCH-ENCODING"));
    EXPECT_EQ(platform::narrowCodePage(), "GBK");
    EXPECT_EQ(utf8ToAnsi("中"), "\xD6\xD0");
}

}  // namespace
