// The exporter's writer against the runtime's reader.
#include "formats/packed_script_writer.h"

#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "formats/packed_script.h"
#include "tests/formats/packed_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Header = PackedScriptHeader;
using packedwriter::getU32;
using testsupport::readFile;
using testsupport::TempDir;

// Bytes 1..255 (no NUL, which would end the reader's text early).
std::string randomText(size_t size, unsigned seed) {
    // A fixed seed gives each case the same bytes on every run.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(1, 255);
    std::string text(size, '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    return text;
}

std::string repeatedText(size_t size) {
    std::string text;
    while (text.size() < size) text += "log('line " + std::to_string(text.size()) + "');\r\n";
    text.resize(size);
    return text;
}

// The payload unscrambled and decompressed, independently of the reader.
std::string decodePayload(const std::string& file) {
    // Assumes the payload starts directly behind the header, which HeaderFieldsAndDigest checks
    // through the offset field.
    const uint32_t plain = getU32(file, Header::kUncompressedLengthOffset);
    std::string stream = file.substr(Header::kSize);
    for (char& c : stream) c = static_cast<char>(c ^ Header::scrambleByte(plain));
    // 64 spare bytes past the declared length, so output that runs too long shows up as a text
    // mismatch and not as an LZO overrun.
    std::string out(plain + 64, '\0');
    lzo_uint written = out.size();
    // Any LZO error becomes "<corrupt>", which never equals a test's input.
    if (lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(),
                              reinterpret_cast<unsigned char*>(out.data()), &written, nullptr) != LZO_E_OK)
        return "<corrupt>";
    out.resize(written);
    return out;
}

std::string pack(const std::string& plain) {
    // A fixed timestamp makes the banner predictable for HeaderFieldsAndDigest.
    return packScriptImage(reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), "2025-06-07 08:09:10");
}

TEST(PackedScriptWriter, RoundTripsThroughTheReader) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string plain;
    } cases[] = {
        {"1 byte", "x"},
        {"255 bytes", repeatedText(255)},
        {"256 bytes (fallback scramble byte)", repeatedText(256)},
        {"512 bytes (fallback scramble byte)", repeatedText(512)},
        {"1000 bytes", repeatedText(1000)},
        {"64 KiB random", randomText(65536, 7)},
        {"64 KiB + 3 random", randomText(65539, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.write("jsdata", c.plain);
        // packJsData rewrites the file in place. The payload must decode to the exact input, the
        // reader must return it minus two bytes, and no .tmp file may remain.
        ASSERT_TRUE(packJsData(path.string()));
        const std::string file = readFile(path);
        EXPECT_EQ(decodePayload(file), c.plain);
        // The reader drops the line end the exporter closes the text with.
        const std::string expected = c.plain.size() >= 2 ? c.plain.substr(0, c.plain.size() - 2) : "";
        EXPECT_EQ(readPackedScript(path.string()), expected);
        EXPECT_FALSE(fs::exists(path.string() + ".tmp"));
    }
}

TEST(PackedScriptWriter, HeaderFieldsAndDigest) {
    const std::string plain = repeatedText(5000);
    const std::string file = pack(plain);
    ASSERT_GT(file.size(), Header::kSize);
    EXPECT_EQ(0, std::memcmp(file.data(), Header::kMagic, Header::kMagicSize));
    EXPECT_EQ(getU32(file, Header::kTotalLengthOffset), file.size());
    EXPECT_EQ(getU32(file, Header::kUncompressedLengthOffset), plain.size());
    EXPECT_EQ(getU32(file, Header::kPayloadLengthOffset), file.size() - Header::kSize);
    // The payload sits at offset 240, and its length covers everything after the header.
    EXPECT_EQ(getU32(file, Header::kPayloadOffsetOffset), 240u);
    // The field at 196 and the 24 bytes from 216 to 239 stay zero.
    EXPECT_EQ(getU32(file, 196), 0u);
    EXPECT_EQ(file.substr(216, 24), std::string(24, '\0'));

    const auto* payload = reinterpret_cast<const unsigned char*>(file.data() + Header::kSize);
    // Only the first 16 of the 32 digest digits are stored, over the payload alone.
    EXPECT_EQ(file.substr(Header::kDigestOffset, 16), md5Digits(payload, file.size() - Header::kSize).substr(0, 16));

    // The banner: fixed lines, the date directly followed by the size of the whole file, NUL, zeros up to 180.
    const std::string banner = file.substr(Header::kBannerOffset, Header::kBannerSize);
    const std::string text = banner.substr(0, banner.find('\0'));
    // rfind(prefix, 0) == 0 tests that the banner starts with the prefix, and the size given in it
    // counts the whole file.
    EXPECT_EQ(text.rfind("Zorvan Game Engine File\r\nVersion: 1.0.0.0\r\n2025-06-07 08:09:10Size: " +
                             std::to_string(file.size()) + "\r\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
    EXPECT_EQ(banner.substr(text.size()), std::string(Header::kBannerSize - text.size(), '\0'));
    // The same length as the fixed timestamp passed to pack.
    EXPECT_EQ(packedTimestamp().size(), 19u);
}

TEST(PackedScriptWriter, IncompressibleDataGrowsAndStaysValid) {
    // 200000 random bytes do not compress, so the payload ends up longer than the input yet must
    // still decode.
    const std::string plain = randomText(200000, 3);
    const std::string file = pack(plain);
    EXPECT_GT(getU32(file, Header::kPayloadLengthOffset), plain.size());
    EXPECT_EQ(decodePayload(file), plain);
    EXPECT_EQ(unpackScript(reinterpret_cast<const unsigned char*>(file.data()), file.size()),
              plain.substr(0, plain.size() - 2));
}

TEST(PackedScriptWriter, FailuresLeaveTheFileAsItWas) {
    TempDir dir;
    // Nothing to read: a missing file, an empty one, a folder.
    EXPECT_FALSE(packJsData((dir.path() / "missing").string()));
    const fs::path empty = dir.write("empty", "");
    EXPECT_FALSE(packJsData(empty.string()));
    // The failed call leaves the empty file empty.
    EXPECT_EQ(fs::file_size(empty), 0u);
    fs::create_directory(dir.path() / "folder");
    EXPECT_FALSE(packJsData((dir.path() / "folder").string()));

    // A folder where the temporary file goes: the write fails and the plain script stays.
    const fs::path jsdata = dir.write("jsdata", "log(1);\r\n");
    // A directory in place of the temporary file makes the write fail. The plain script stays as
    // it was, and the directory is not removed.
    fs::create_directory(dir.path() / "jsdata.tmp");
    EXPECT_FALSE(packJsData(jsdata.string()));
    EXPECT_EQ(readFile(jsdata), "log(1);\r\n");
    EXPECT_TRUE(fs::is_directory(dir.path() / "jsdata.tmp"));

    // A stale temporary file is simply replaced.
    fs::remove(dir.path() / "jsdata.tmp");
    // A leftover temporary file does not block packing: it is overwritten and the result reads
    // back.
    dir.write("jsdata.tmp", "stale");
    EXPECT_TRUE(packJsData(jsdata.string()));
    EXPECT_EQ(readPackedScript(jsdata.string()), "log(1);");
}

// Packed bytes are not recognised as already packed. Packing again treats them as plain input, so
// decoding the second file gives exactly the first.
TEST(PackedScriptWriter, PackingTwiceWrapsThePackedBytes) {
    TempDir dir;
    const fs::path path = dir.write("jsdata", "log(2);\r\n");
    ASSERT_TRUE(packJsData(path.string()));
    const std::string once = readFile(path);
    ASSERT_TRUE(packJsData(path.string()));
    EXPECT_EQ(decodePayload(readFile(path)), once);
}

}  // namespace
