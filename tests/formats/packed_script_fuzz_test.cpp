// Random damage to valid packed files. Built only with the sanitizers, which turn
// any out-of-bounds access, overflow or oversized allocation into a failure.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/packed_script.h"
#include "tests/formats/packed_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using Header = PackedScriptHeader;
using namespace packedwriter;

std::string unpack(const std::string& file) {
    return unpackScript(reinterpret_cast<const unsigned char*>(file.data()), file.size());
}

std::vector<std::string> seedFiles() {
    std::string script;
    for (int i = 0; script.size() < 4000; ++i)
        script += "var n" + std::to_string(i) + " = new Sprite(); n" + std::to_string(i) + ".setPosition(" +
                  std::to_string(i * 7) + ", 10);\r\n";
    std::string noise;
    std::mt19937 rng(7);
    for (int i = 0; i < 1500; ++i) noise.push_back(static_cast<char>(rng()));
    return {packScript(script), packScript("game.run();\r\n"), packScript(script.substr(0, 254) + "\r\n"),
            packScript(noise), packCompressed(longMatchStream(40), static_cast<uint32_t>(longMatchOutputSize(40)))};
}

void fixLayout(std::string& file, uint32_t payloadLength) {
    setU32(file, Header::kPayloadLengthOffset, payloadLength);
    setU32(file, Header::kTotalLengthOffset, static_cast<uint32_t>(file.size()));
    resign(file);
}

TEST(PackedScriptFuzz, DamagedFilesNeverBreakTheReader) {
    const std::vector<std::string> seeds = seedFiles();
    std::mt19937 rng(20240611);
    testsupport::TempDir dir;
    int decoded = 0;
    int rejected = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string file = seeds[rng() % seeds.size()];
        const size_t payload = file.size() - Header::kSize;
        switch (rng() % 5) {
            case 0:  // bit flips anywhere: mostly caught by the header checks and the digest
                for (unsigned n = 1 + rng() % 4; n > 0; --n) file[rng() % file.size()] ^= 1 << (rng() % 8);
                break;
            case 1:  // flipped payload bytes behind a matching digest: the decompressor sees them
                for (unsigned n = 1 + rng() % 4; n > 0; --n)
                    file[Header::kSize + rng() % payload] ^= static_cast<char>(1 + rng() % 255);
                resign(file);
                break;
            case 2: {  // a cut-off stream behind a consistent header
                const size_t keep = rng() % payload;
                file.resize(Header::kSize + keep);
                fixLayout(file, static_cast<uint32_t>(keep));
                break;
            }
            case 3:  // a plain cut anywhere
                file.resize(rng() % file.size());
                break;
            case 4: {  // arbitrary layout fields, the digest made to match whatever they select
                const uint32_t fields[] = {0,   1,          2,           239,         240,
                                           241, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu, static_cast<uint32_t>(rng())};
                const size_t which[] = {Header::kUncompressedLengthOffset, Header::kPayloadLengthOffset,
                                        Header::kPayloadOffsetOffset};
                setU32(file, which[rng() % 3], fields[rng() % 10]);
                resign(file);
                break;
            }
        }
        const std::string text = unpack(file);
        ASSERT_EQ(text.find('\0'), std::string::npos);
        if (!text.empty()) {
            ASSERT_LE(text.size() + 2, 2 * uint64_t{getU32(file, Header::kUncompressedLengthOffset)});
            ++decoded;
        } else {
            ++rejected;
        }
        if (i % 256 == 0) {
            ASSERT_EQ(readPackedScript(dir.write("jsdata", file).string()), text);
        }
    }
    // Both outcomes occur, so the loop reaches past the header checks.
    EXPECT_GT(decoded, 1000);
    EXPECT_GT(rejected, 1000);
}

}  // namespace
