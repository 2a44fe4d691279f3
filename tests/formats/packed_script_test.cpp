/*
 * Tests the runtime's reader of packed script files, both on an in-memory image through
 * unpackScript and on disk through readPackedScript, using files built by the test writer helpers.
 * A valid file gives back its decompressed text without the last two bytes, cut at the first NUL.
 * Every damaged, truncated, missing or oversized input must give an empty string and must not
 * crash or allocate anything near a declared size. Further cases pin the payload offset field, how
 * far the uncompressed length is trusted, maximal LZO expansion, the fallback scramble byte and
 * the MD5 hex helpers.
 */
#include "formats/packed_script.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/formats/packed_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using Header = PackedScriptHeader;
using packedwriter::getU32;
using packedwriter::packCompressed;
using packedwriter::packScript;
using packedwriter::resign;
using packedwriter::setU32;

// An empty result is the only sign of rejection, so the damage tests compare against "".
std::string unpack(const std::string& file) {
    return unpackScript(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

// Joined scripts as the exporter writes them: CR LF line ends, one behind the last script.
const std::string kScript =
    "var game = new Game();\r\n"
    "game.init(800, 600, \"\xE6\xB5\x8B\xE8\xAF\x95\");\r\n"
    "var scene = new Scene();\r\n"
    "scene.setClick(function (b, x, y) { log('click ' + x + ',' + y); });\r\n"
    "game.pushScene(scene);\r\n"
    "game.run();\r\n";
// What the reader returns for kScript: the decompressed data minus its closing CR LF.
const std::string kText = kScript.substr(0, kScript.size() - 2);

// At least 300000 bytes of similar CR LF lines, so the packed payload is large but still
// compressible, and the two dropped bytes are a line end.
std::string longScript() {
    std::string s;
    for (int i = 0; s.size() < 300000; ++i)
        s += "function update" + std::to_string(i) + "(dt) { node.setPosition(x + dt * " + std::to_string(i % 97) +
             ", y); }\r\n";
    return s;
}

// Each script goes through memory and through a file on disk, and both paths must agree on the
// text minus its last two bytes.
TEST(PackedScript, RoundTripsThroughFileAndMemory) {
    testsupport::TempDir dir;
    for (const std::string& script : {kScript, longScript()}) {
        const std::string file = packScript(script);
        const std::string expected = script.substr(0, script.size() - 2);
        EXPECT_EQ(unpack(file), expected);
        EXPECT_EQ(readPackedScript(dir.write("jsdata", file).string()), expected);
    }
}

// Sixty filler bytes sit between the header and the payload, and only the offset field says where
// the stream starts. The total length is refreshed but the digest is not re-signed, so the file
// passes only if the reader checks and decodes the bytes the offset selects.
TEST(PackedScript, UsesThePayloadOffsetField) {
    std::string file = packScript(kScript);
    file.insert(Header::kSize, std::string(60, '\x7F'));
    setU32(file, Header::kPayloadOffsetOffset, Header::kSize + 60);
    setU32(file, Header::kTotalLengthOffset, static_cast<uint32_t>(file.size()));
    EXPECT_EQ(unpack(file), kText);
}

// One named corruption, applied to a fresh copy of a valid file; the name shows up through
// SCOPED_TRACE.
struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
};

// Keeps the total length field equal to the real size after a resize, so a case is not refused for
// that mismatch alone.
void fixTotalLength(std::string& f) {
    setU32(f, Header::kTotalLengthOffset, static_cast<uint32_t>(f.size()));
}

TEST(PackedScript, RejectsDamagedFiles) {
    const std::vector<Damage> damages = {
        {"truncated by one byte", [](std::string& f) { f.pop_back(); }},
        {"header only", [](std::string& f) { f.resize(Header::kSize); }},
        {"shorter than the header", [](std::string& f) { f.resize(Header::kSize - 1); }},
        {"flipped payload byte", [](std::string& f) { f[Header::kSize + 5] ^= 0x10; }},
        {"wrong magic", [](std::string& f) { f[3] = '\x0B'; }},
        {"total length one more", [](std::string& f) { setU32(f, Header::kTotalLengthOffset, f.size() + 1); }},
        {"total length one less", [](std::string& f) { setU32(f, Header::kTotalLengthOffset, f.size() - 1); }},
        {"zero uncompressed length", [](std::string& f) { setU32(f, Header::kUncompressedLengthOffset, 0); }},
        {"payload offset near 2^32", [](std::string& f) { setU32(f, Header::kPayloadOffsetOffset, 0xFFFFFFF0u); }},
        {"payload length near 2^32", [](std::string& f) { setU32(f, Header::kPayloadLengthOffset, 0xFFFFFFF0u); }},
        {"offset plus length wraps 32 bits",
         [](std::string& f) {
             // 0x100 + 0xFFFFFF10 = 0x100000010, which wraps to 0x10 in 32 bits. Adding the fields
             // in 32-bit arithmetic would therefore give a small end that looks as if it is in
             // range.
             setU32(f, Header::kPayloadOffsetOffset, 0x100);
             setU32(f, Header::kPayloadLengthOffset, 0xFFFFFF10u);
         }},
        {"digest holds digits 17 to 32",
         [](std::string& f) {
             // The header keeps 16 hex digits. Putting in digits 17 to 32 of the payload's MD5
             // must fail, so only the first half is accepted.
             const std::string digits =
                 md5Digits(reinterpret_cast<const unsigned char*>(f.data()) + Header::kSize, f.size() - Header::kSize);
             f.replace(Header::kDigestOffset, 16, digits.substr(16));
         }},
        {"digest in upper case",
         [](std::string& f) {
             // The stored digits are compared case-sensitively. A digest made only of decimal
             // digits would be left unchanged here; the ASSERT_NE below catches that.
             for (size_t i = Header::kDigestOffset; i < Header::kDigestOffset + 16; ++i) f[i] = toupper(f[i]);
         }},
        {"stream truncated, header consistent",
         [](std::string& f) {
             // Drops the last payload byte, then makes the payload length, total length and digest
             // agree, so only the decompressor can notice the cut.
             f.pop_back();
             setU32(f, Header::kPayloadLengthOffset, getU32(f, Header::kPayloadLengthOffset) - 1);
             fixTotalLength(f);
             resign(f);
         }},
        {"end marker damaged, header consistent",
         [](std::string& f) {
             // Flips a bit three bytes before the end and re-signs the file, so the digest passes
             // and decoding itself has to fail.
             f[f.size() - 3] ^= 0x40;
             resign(f);
         }},
        {"empty payload, header consistent",
         [](std::string& f) {
             // A zero-length payload with a matching digest is still refused, even though every
             // header field agrees.
             f.resize(Header::kSize);
             setU32(f, Header::kPayloadLengthOffset, 0);
             fixTotalLength(f);
             resign(f);
         }},
    };
    const std::string valid = packScript(kScript);
    // Checks that the undamaged file decodes, so each rejection below comes from its own damage.
    ASSERT_EQ(unpack(valid), kText);
    testsupport::TempDir dir;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        std::string file = valid;
        damage.apply(file);
        // Makes sure the damage changed the bytes at all.
        ASSERT_NE(file, valid);
        EXPECT_EQ(unpack(file), "");
        EXPECT_EQ(readPackedScript(dir.write("jsdata", file).string()), "");
    }
}

// A missing path, a zero-byte file, a directory, and a null pointer with length zero must each
// give "".
TEST(PackedScript, RejectsFilesThatAreNotThere) {
    testsupport::TempDir dir;
    EXPECT_EQ(readPackedScript((dir.path() / "missing").string()), "");
    EXPECT_EQ(readPackedScript(dir.write("empty", "").string()), "");
    std::filesystem::create_directory(dir.path() / "folder");
    EXPECT_EQ(readPackedScript((dir.path() / "folder").string()), "");
    EXPECT_EQ(unpackScript(nullptr, 0), "");
}

// A large file is judged by its header, its declared lengths and its digest before its payload is held in memory:
// none of these (sparse) files may cost an allocation of their size, which the sanitizer build refuses.
TEST(PackedScript, LargeDamagedFilesAreRefusedWithoutReadingThemIn) {
    testsupport::TempDir dir;
    // 300 << 20 = 314572800 bytes (300 MiB).
    constexpr uint32_t kSize = 300u << 20;
    // Only the header is written: the magic, the given total and payload lengths, an uncompressed
    // length of 1000, the standard payload offset and a digest of '0' characters.
    auto header = [&](uint32_t total, uint32_t payloadLength) {
        std::string h(Header::kSize, '\0');
        h.replace(Header::kMagicOffset, Header::kMagicSize, reinterpret_cast<const char*>(Header::kMagic),
                  Header::kMagicSize);
        setU32(h, Header::kTotalLengthOffset, total);
        setU32(h, Header::kUncompressedLengthOffset, 1000);
        setU32(h, Header::kPayloadLengthOffset, payloadLength);
        setU32(h, Header::kPayloadOffsetOffset, Header::kPayloadOffset);
        h.replace(Header::kDigestOffset, Header::kDigestSize, std::string(Header::kDigestSize, '0'));
        return h;
    };
    const struct {
        const char* name;
        std::string header;
    } cases[] = {
        {"foreign", std::string(Header::kSize, '\0')},
        {"total length off by one", header(kSize + 1, kSize - Header::kSize)},
        {"payload beyond the end", header(kSize, kSize)},
        {"wrong digest", header(kSize, kSize - Header::kSize)},
    };
    // Each case is refused for a different reason: the total length is one more than the size, the
    // payload runs kSize bytes from its offset past the end, or the lengths agree but the digest
    // is wrong.
    for (const auto& c : cases) {
        const auto path = dir.write("jsdata", c.header);
        // resize_file extends the file with zeros without writing them, so the file is large
        // without using that much space.
        std::filesystem::resize_file(path, kSize);
        EXPECT_EQ(readPackedScript(path.string()), "") << c.name;
    }
}

// The uncompressed length only sizes the output buffer: output up to twice its
// value is accepted, whatever it says.
TEST(PackedScript, OutputMayTakeTwiceTheUncompressedLength) {
    // Twice ceil(size/2) is at least size, so the text fits. Twice (size/2 - 1) is at most size -
    // 2, so it does not. For a size of 150 that is 75 (room for 150) against 74 (room for 148).
    const uint32_t size = static_cast<uint32_t>(kScript.size());
    EXPECT_EQ(unpack(packScript(kScript, (size + 1) / 2)), kText);
    EXPECT_EQ(unpack(packScript(kScript, size / 2 - 1)), "");
    // Huge fields: the text comes back and nothing near their size is allocated
    // (the sanitizer build caps allocations).
    EXPECT_EQ(unpack(packScript(kScript, 0xFFFFFFFFu)), kText);
    // Doubling 0x80000000 gives 2^32, which wraps to 0 in 32-bit arithmetic; the text must still
    // come back.
    EXPECT_EQ(unpack(packScript(kScript, 0x80000000u)), kText);
}

// Output close to LZO1X's maximal expansion must still fit the output buffer.
TEST(PackedScript, DecodesStreamsOfMaximalExpansion) {
    const size_t zeros = 1 << 16;
    const size_t output = packedwriter::longMatchOutputSize(zeros);
    const std::string text =
        unpack(packCompressed(packedwriter::longMatchStream(zeros), static_cast<uint32_t>(output)));
    // Exactly output - 2 bytes, all 'a': nothing was cut off at the end of the buffer.
    ASSERT_EQ(text.size(), output - 2);
    EXPECT_EQ(text.find_first_not_of('a'), std::string::npos);
}

TEST(PackedScript, EndsTheTextAsTheExporterWroteIt) {
    const struct {
        std::string data;
        std::string text;
    } cases[] = {
        {"a();\r\n", "a();"},
        {"a\n", ""},
        {"ab\n", "a"},
        {"\r\n", ""},
        {"x", ""},
        {std::string("a();\0b();\r\n", 11), "a();"},
        {std::string("\0abc\r\n", 6), ""},
        {std::string("abc\r\0", 5), "abc"},
    };
    // The reader drops the last two bytes and then stops at the first NUL. So "a\n" and "\r\n"
    // give "", "x" is shorter than two bytes and gives "", "\0abc\r\n" gives "" because of its
    // leading NUL, and "abc\r\0" gives "abc".
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.data));
        EXPECT_EQ(unpack(packScript(c.data)), c.text);
    }
}

TEST(PackedScript, ZeroLowByteSelectsTheFallbackScrambleByte) {
    static_assert(Header::kFallbackScrambleByte != 0, "the fallback must scramble");
    // Each of 256, 512 and 65536 has a low byte of zero. The first payload byte must be the plain
    // LZO output's first byte XORed with kFallbackScrambleByte, so the payload is still scrambled.
    for (size_t size : {256, 512, 65536}) {
        std::string data = longScript().substr(0, size - 2) + "\r\n";
        const std::string file = packScript(data);
        ASSERT_EQ(getU32(file, Header::kUncompressedLengthOffset) & 0xFF, 0u);
        EXPECT_EQ(static_cast<unsigned char>(file[Header::kSize]),
                  static_cast<unsigned char>(packedwriter::compressLzo(data)[0]) ^ Header::kFallbackScrambleByte);
        EXPECT_EQ(unpack(file), data.substr(0, size - 2));
    }
}

TEST(PackedScript, Md5HexDigits) {
    const unsigned char bytes[] = {0x01, 0xAB, 0xF0, 0x9C};
    // md5Hex only hex-encodes the bytes given, with two lower-case digits each.
    EXPECT_EQ(md5Hex(bytes, sizeof bytes), "01abf09c");
    EXPECT_EQ(md5Digits(reinterpret_cast<const unsigned char*>("abc"), 3), "900150983cd24fb0d6963f7d28e17f72");
    // md5Digits gives all 32 lower-case digits, also for a null pointer with length zero.
    EXPECT_EQ(md5Digits(nullptr, 0), "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
