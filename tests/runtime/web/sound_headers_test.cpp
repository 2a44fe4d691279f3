// The page reads a sound file's headers (runtime/web/js/library_audio_headers.js, run in Node) as the desktop does
// (estimateSoundSeconds, and the problem its decoder finds at the open): one table of files through both readers.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "runtime/engine/audio/audio_decode.h"
#include "tests/runtime/engine/audio/wav_util.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace audiotest;
using testsupport::TempDir;

namespace {

// WAVE_FORMAT_EXTENSIBLE whose sub-format is `tag`.
std::string extensibleBody(int tag, int channels, int bits, int rate) {
    // The extension appended to the format chunk is, in order: cbSize 22, valid bits, a channel
    // mask, and the sub-format GUID. The GUID holds the tag in its first two bytes, followed by 14
    // fixed bytes.
    std::string s = fmtBody(0xFFFE, channels, bits, rate);
    put16(s, 22);
    put16(s, static_cast<uint16_t>(bits));
    put32(s, 3);
    put16(s, static_cast<uint16_t>(tag));
    return s + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
}

// The last argument is the length in seconds, placed after synth, and the file goes just before
// synth. For example, {"-r","22050","-c","1","6"} runs sox -n -r 22050 -c 1 made.ogg synth 6 sine
// 440. If sox fails, the test fails, but the file is still read.
std::string made(const TempDir& dir, const std::string& name, const std::vector<std::string>& soxArgs) {
    const std::string file = (dir.path() / name).string();
    std::vector<std::string> argv{"sox", "-n"};
    argv.insert(argv.end(), soxArgs.begin(), soxArgs.end() - 1);
    argv.push_back(file);
    argv.push_back("synth");
    argv.push_back(soxArgs.back());
    argv.push_back("sine");
    argv.push_back("440");
    const testsupport::ProcessResult r = testsupport::runProcess(argv);
    EXPECT_EQ(r.exitCode, 0) << "sox could not make " << name << ": " << r.err;
    return testsupport::readFile(file);
}

// Only the first occurrence is replaced; s comes back unchanged when from is absent.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// The tag header is 10 bytes: "ID3", version 3.0, the flags and four raw size bytes, so callers
// can pass a size that is not sync-safe. Sync-safe "\0\0\x01\x10" is 1*128+16 = 144, matching the
// 144 pad bytes. With flag 0x10, size 32 plus a 10-byte footer gives the 42 pad bytes.
std::string id3(int flags, const std::string& size) {
    return std::string("ID3\x03\x00", 5) + static_cast<char>(flags) + size;
}

TEST(WebPageSoundHeaders, ReadAsTheDesktopReadsThem) {
    TempDir dir;
    const std::string ogg = made(dir, "made.ogg", {"-r", "22050", "-c", "1", "6"});
    const std::string longOgg = made(dir, "long.ogg", {"-r", "44100", "-c", "2", "12"});
    const std::string mp3 = made(dir, "made.mp3", {"-r", "44100", "-c", "1", "2"});
    const std::string mp3Mpeg2 = made(dir, "mpeg2.mp3", {"-r", "22050", "-c", "2", "2"});
    const std::string mp3Mpeg25 = made(dir, "mpeg25.mp3", {"-r", "11025", "-c", "1", "2"});
    // This is the offset of the last page's capture pattern. The cut cases end 20 bytes into that
    // page's header, or just before it.
    const size_t lastPage = ogg.rfind("OggS");
    ASSERT_NE(lastPage, std::string::npos);
    const std::string data4000(4000, '\x01');
    struct Case {
        const char* name;
        int format;
        std::string bytes;
    };
    // The format is 0 for WAV, 1 for Ogg and 2 for MP3, and the same code goes to both readers. No
    // case holds an expected result: each is judged only by how the page's answer agrees with the
    // desktop's.
    const Case cases[] = {
        {"wav", 0, riff(chunk("fmt ", fmtBody(1, 2, 16, 22050)) + chunk("data", data4000))},
        {"wav: odd chunk padded", 0,
         riff(chunk("LIST", "abc") + chunk("fmt ", fmtBody(1, 1, 8, 8000)) + chunk("data", data4000))},
        {"wav: data before format", 0, riff(chunk("data", data4000) + chunk("fmt ", fmtBody(1, 1, 16, 11025)))},
        {"wav: the first format counts", 0,
         riff(chunk("fmt ", fmtBody(1, 1, 8, 8000)) + chunk("fmt ", fmtBody(1, 2, 16, 44100)) +
              chunk("data", data4000))},
        {"wav: frame from channels and bits, not block align", 0,
         riff(chunk("fmt ", fmtBody(1, 2, 16, 8000, 1)) + chunk("data", data4000))},
        {"wav: extensible PCM", 0, riff(chunk("fmt ", extensibleBody(1, 2, 16, 48000)) + chunk("data", data4000))},
        {"wav: extensible float", 0, riff(chunk("fmt ", extensibleBody(3, 2, 32, 48000)) + chunk("data", data4000))},
        {"wav: float", 0, riff(chunk("fmt ", fmtBody(3, 1, 32, 8000)) + chunk("data", data4000))},
        {"wav: 24-bit", 0, riff(chunk("fmt ", fmtBody(1, 1, 24, 8000)) + chunk("data", data4000))},
        {"wav: three channels", 0, riff(chunk("fmt ", fmtBody(1, 3, 16, 8000)) + chunk("data", data4000))},
        {"wav: no rate", 0, riff(chunk("fmt ", fmtBody(1, 1, 16, 0)) + chunk("data", data4000))},
        {"wav: short format chunk", 0,
         riff(chunk("fmt ", fmtBody(1, 1, 16, 8000).substr(0, 14)) + chunk("data", data4000))},
        {"wav: data longer than the file", 0,
         riff(chunk("fmt ", fmtBody(1, 1, 16, 8000)) + chunk("data", data4000, 100000))},
        {"wav: data of unknown length", 0,
         riff(chunk("fmt ", fmtBody(1, 1, 16, 8000)) + chunk("data", data4000, 0xFFFFFFFFu))},
        {"wav: part of a frame at the end", 0,
         riff(chunk("fmt ", fmtBody(1, 2, 16, 8000)) + chunk("data", std::string(4003, '\x01')))},
        {"wav: empty data", 0, riff(chunk("fmt ", fmtBody(1, 1, 16, 8000)) + chunk("data", ""))},
        {"wav: no data", 0, riff(chunk("fmt ", fmtBody(1, 1, 16, 8000)))},
        {"wav: not RIFF/WAVE", 0, "RIFX" + riff(chunk("fmt ", fmtBody(1, 1, 16, 8000))).substr(4)},
        {"ogg", 1, ogg},
        {"ogg: longer than the tail read", 1, longOgg},
        {"ogg: cut", 1, ogg.substr(0, ogg.size() * 3 / 5)},
        {"ogg: cut in the last page's header", 1, ogg.substr(0, lastPage + 20)},
        {"ogg: last page does not end the stream", 1, ogg.substr(0, lastPage)},
        {"ogg: not Vorbis", 1, replaced(ogg, "vorbis", "theora")},
        {"ogg: no capture pattern", 1, "Oggs" + ogg.substr(4)},
        {"mp3", 2, mp3},
        {"mp3: no Xing frame count", 2, replaced(replaced(mp3, "Info", "Infx"), "Xing", "Xinx")},
        {"mp3: MPEG-2", 2, mp3Mpeg2},
        {"mp3: MPEG-2.5", 2, mp3Mpeg25},
        {"mp3: after an ID3v2 tag", 2, id3(0, std::string("\0\0\x01\x10", 4)) + std::string(144, ' ') + mp3},
        {"mp3: after an ID3v2 tag with a footer", 2,
         id3(0x10, std::string("\0\0\0\x20", 4)) + std::string(42, ' ') + mp3},
        {"mp3: ID3v2 size not sync-safe", 2, id3(0, std::string("\0\0\x80\x10", 4)) + mp3},
        {"mp3: no frame in the first 8 KB", 2, std::string(9000, '\0') + mp3},
        {"mp3: no frame", 2, std::string(20000, '\0')},
    };
    std::vector<std::string> argv{"node", std::string(WEB_TEST_DIR) + "/sound_headers.mjs",
                                  std::string(WEB_JS_DIR) + "/library_audio_headers.js"};
    std::vector<std::string> paths;
    // One "format:path" argument per case is added, for example "1:<dir>/case18". The script
    // prints one line per case in the same order: "seconds channels rate", a tab, then the problem
    // text.
    for (size_t i = 0; i < std::size(cases); ++i) {
        paths.push_back(dir.write("case" + std::to_string(i), cases[i].bytes).string());
        argv.push_back(std::to_string(cases[i].format) + ":" + paths.back());
    }
    const testsupport::ProcessResult page = testsupport::runProcess(argv);
    ASSERT_EQ(page.exitCode, 0) << page.err;
    std::istringstream lines(page.out);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << c.name;
        const size_t tab = line.find('\t');
        std::istringstream fields(line.substr(0, tab));
        double seconds = 0;
        int channels = 0, rate = 0;
        fields >> seconds >> channels >> rate;
        const std::string pageProblem = line.substr(tab + 1);

        // A negative desktop estimate means the headers give no length, and then the page must
        // also report a negative length. Otherwise the two must agree to within a relative 1e-9.
        const double desktop = estimateSoundSeconds(paths[i], c.format);
        if (desktop < 0) {
            EXPECT_LT(seconds, 0) << c.name << ": the desktop's headers tell no length";
        } else {
            EXPECT_NEAR(seconds, desktop, desktop * 1e-9) << c.name;
        }
        std::string error;
        const std::unique_ptr<AudioStream> stream = openAudioStream(paths[i], c.format, error);
        // The page's channel count is capped at two before comparing, so the three-channel WAV
        // matches a stream with 2 channels. The check runs only when the stream opened and the
        // page found a positive length.
        if (stream && seconds > 0) {
            EXPECT_EQ(std::min(channels, 2), stream->channels) << c.name;
            EXPECT_EQ(rate, stream->sampleRate) << c.name;
        }
        // An MP3's damage is found as it decodes, not in its headers.
        if (c.format != 2) {
            EXPECT_EQ(pageProblem, stream ? stream->problem : "") << c.name;
        }
    }
}

}  // namespace
