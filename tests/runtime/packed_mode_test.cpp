// Packed mode end to end: a "jsdata" beside a copy of Corvex, intact or damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "formats/packed_script.h"
#include "tests/formats/packed_writer.h"
#include "tests/support/corvex_runner.h"

using namespace testsupport;
using packedwriter::getU32;
using packedwriter::packScript;
using packedwriter::setU32;

namespace {

ProcessResult runPacked(const std::string& jsdata) {
    TempDir dir;
    std::string corvex = copyCorvexTo(dir);
    dir.write("jsdata", jsdata);
    return runProcess({corvex});
}

const std::string kScript = "log('packed ' + typeof game);\r\nlog('second');\r\n";

}  // namespace

TEST(PackedMode, RunsThePackedScript) {
    ProcessResult r = runPacked(packScript(kScript));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, " packed object\n second\n");
    EXPECT_EQ(r.err, "");
}

TEST(PackedMode, DamagedFilesEndSilentlyWithZero) {
    using Damage = std::function<void(std::string&)>;
    const size_t payload = PackedScriptHeader::kPayloadOffset;
    struct Case {
        const char* name;
        Damage damage;
    } cases[] = {
        {"empty file", [](std::string& f) { f.clear(); }},
        {"truncated header", [](std::string& f) { f.resize(100); }},
        {"truncated payload", [](std::string& f) { f.resize(f.size() - 3); }},
        {"flipped payload byte", [&](std::string& f) { f[payload + 2] ^= 0x40; }},
        {"wrong magic", [](std::string& f) { f[1] = 'x'; }},
        {"total length off by one",
         [](std::string& f) {
             setU32(f, PackedScriptHeader::kTotalLengthOffset, static_cast<uint32_t>(f.size() + 1));
         }},
        {"zero uncompressed length",
         [](std::string& f) { setU32(f, PackedScriptHeader::kUncompressedLengthOffset, 0); }},
        {"payload offset near 2^32",
         [](std::string& f) {
             setU32(f, PackedScriptHeader::kPayloadOffsetOffset, 0xFFFFFFF0u);
             packedwriter::resign(f);
         }},
        {"huge uncompressed length",
         [](std::string& f) { setU32(f, PackedScriptHeader::kUncompressedLengthOffset, 0xFFFFFFFFu); }},
        {"huge payload length",
         [](std::string& f) { setU32(f, PackedScriptHeader::kPayloadLengthOffset, 0xFFFFFF00u); }},
        {"garbage after a valid header",
         [&](std::string& f) {
             for (size_t i = payload; i < f.size(); ++i) f[i] = static_cast<char>(i * 37);
             packedwriter::resign(f);
         }},
    };
    std::string valid = packScript(kScript);
    ASSERT_GT(getU32(valid, PackedScriptHeader::kPayloadLengthOffset), 3u);
    for (const auto& c : cases) {
        std::string file = valid;
        c.damage(file);
        ProcessResult r = runPacked(file);
        EXPECT_EQ(r.exitCode, 0) << c.name;
        EXPECT_EQ(r.signal, 0) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST(PackedMode, FolderOrFifoNamedJsdataIsNoScript) {
    for (bool fifo : {false, true}) {
        TempDir dir;
        std::string corvex = copyCorvexTo(dir);
        auto jsdata = dir.path() / "jsdata";
        if (fifo)
            ASSERT_EQ(mkfifo(jsdata.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(jsdata);
        ProcessOptions options;
        options.timeout = std::chrono::seconds(20);
        ProcessResult r = runProcess({corvex}, options);
        EXPECT_FALSE(r.timedOut) << fifo;
        EXPECT_EQ(r.exitCode, 0) << fifo;
        EXPECT_EQ(r.out + r.err, "") << fifo;
    }
}
