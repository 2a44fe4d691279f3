// How the IDE's watch table shows values the debugger reports.
#include <gtest/gtest.h>

#include <string>

#include "inspector/ide_debugger.h"

namespace {

// True when the text is well-formed UTF-8 (the IDE drops a message that is not).
bool wellFormedUtf8(const std::string& text) {
    // Walks the text one encoded character per step, advancing i by the length that the lead byte
    // announces.
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte sets the length: below 0x80 is one byte, 110xxxxx two, 1110xxxx three,
        // 11110xxx four, and anything else is rejected, such as a stray continuation byte. For
        // example, 0xE4 >> 4 is 14, so the length is three.
        const size_t length = lead < 0x80         ? 1
                              : (lead >> 5) == 6  ? 2
                              : (lead >> 4) == 14 ? 3
                              : (lead >> 3) == 30 ? 4
                                                  : 0;
        // A character whose bytes run past the end of the text fails here.
        if (length == 0 || i + length > text.size()) return false;
        // Every byte after the lead must have the form 10xxxxxx.
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

// Each row pairs JSON as the debugger reports it with the exact text the watch table must show. An
// error keeps only the first line of its description. A function keeps only the text before " {".
// Input that is not JSON shows as an empty string.
TEST(WatchValue, RemoteObjectsAreShownAsAScriptWouldWriteThem) {
    const struct {
        const char* json;
        const char* shown;
    } cases[] = {
        {R"({"type":"string","value":"a\"b"})", R"("a\"b")"},
        // Half of a surrogate pair, as a script can make it: shown as U+FFFD.
        {R"({"type":"string","value":"a\ud83d\udca9\ud83db\udca9"})",
         "\"a\xF0\x9F\x92\xA9\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\""},
        {R"({"type":"number","value":1.5,"description":"1.5"})", "1.5"},
        {R"({"type":"number","unserializableValue":"-Infinity"})", "-Infinity"},
        {R"({"type":"object","subtype":"array","preview":{"overflow":false,"properties":[
            {"name":"0","type":"number","value":"1"},{"name":"1","type":"string","value":"x"},
            {"name":"2","type":"object","subtype":"null","value":"null"}]}})",
         R"([1, "x", null])"},
        {R"({"type":"object","className":"Ship","preview":{"overflow":true,"properties":[
            {"name":"x","type":"number","value":"1"}]}})",
         "Ship {x: 1, …}"},
        {R"j({"type":"object","subtype":"error","description":"Error: boom\n    at f (a.js:1:1)"})j", "Error: boom"},
        {R"({"type":"function","description":"function add(a, b) {\n  return a + b;\n}"})", "function add(a, b)"},
        {"not json", ""},
    };
    for (const auto& c : cases) {
        // Makes any failure report name the JSON that produced it.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(inspector::describeRemoteObject(c.json), c.shown);
    }
}

TEST(WatchValue, LongFunctionHeadIsCutBetweenCharacters) {
    // Three-byte characters from byte 9 on: byte 80 falls inside one.
    std::string body = "'x";
    for (int i = 0; i < 26; ++i) body += "中";
    // The source is "(n) => " (7 bytes), "'x", 26 three-byte characters and "'", 88 bytes in all.
    // Byte 80 lies 71 bytes into the run, so it is the third byte of the 24th character. A cut at
    // a plain byte count would split that character.
    const std::string source = "(n) => " + body + "'";
    const std::string shown =
        inspector::describeRemoteObject(R"({"type":"function","description":")" + source + R"("})");
    EXPECT_TRUE(wellFormedUtf8(shown)) << shown;
    // "…" takes three bytes in UTF-8, so the result is at most 83 bytes.
    EXPECT_LE(shown.size(), 80u + std::string("…").size());
    // The ellipsis must be the last thing in the result.
    EXPECT_EQ(shown.rfind("…"), shown.size() - std::string("…").size());
}

}  // namespace
