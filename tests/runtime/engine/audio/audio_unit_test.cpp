// Format probing and the WAV reader on good and damaged files; the engine's own voice limit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/engine/audio/ZVAudio.h"
#include "runtime/engine/audio/audio_decode.h"
#include "runtime/engine/core/ZVGlobals.h"
#include "tests/runtime/engine/audio/wav_util.h"
#include "tests/support/temp_dir.h"

using namespace audiotest;
using testsupport::TempDir;

namespace {

// Each case is written under its own name and then probed. The cases set the order of checks:
// known leading bytes decide first, so "a.wav.bin" holding Ogg bytes is Ogg. The name's last
// extension decides only when the bytes match nothing. A file shorter than four bytes is unknown
// even when it is named .wav.
TEST(AudioProbe, FormatFromLeadingBytesElseExtension) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        AudioFormat format;
    };
    const std::string riffNoWave = "RIFF\x10\0\0\0ABCDxxxxxxxx";
    const Case cases[] = {
        {"a.bin", wav(1, 16, 8000, "\0\0"), kAudioWav},
        {"a.wav.bin", "OggS" + std::string(40, '\0'), kAudioOgg},
        {"a.xyz", "fLaC" + std::string(40, '\0'), kAudioFlac},
        {"a.q", "ID3\x04" + std::string(40, '\0'), kAudioMp3},
        {"b.q", std::string("\xFF\x00rest", 6), kAudioMp3},
        {"c.mp3", "noheader", kAudioMp3},
        {"song.MP3", "noheader", kAudioUnknown},  // the extension compare is case-sensitive
        {"x.ogg", riffNoWave, kAudioOgg},         // RIFF without WAVE goes by the extension
        {"x.wav", "abcd", kAudioWav},
        {"x.flac", "abcd", kAudioFlac},
        {"x.txt", "abcd", kAudioUnknown},
        {"short.wav", "abc", kAudioUnknown},  // fewer than 4 bytes
        {"noext", "abcd", kAudioUnknown},
    };
    for (const Case& c : cases) {
        std::string path = dir.write(c.name, c.content).string();
        EXPECT_EQ(ZVAudio::probeFormat(path), c.format) << c.name;
    }
    // A missing file gives kAudioUnknown and prints exactly one stderr line naming the path, so
    // any change to that message breaks this check.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ZVAudio::probeFormat((dir.path() / "missing.wav").string()), kAudioUnknown);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Failed to open file: " + (dir.path() / "missing.wav").string() + "\n");
}

// Every case overwrites the same w.wav and decodes it. Chunks may come in any order, and the pad
// byte after an odd-sized chunk is skipped. A declared data size is cut down to the bytes actually
// present. Only whole frames are kept: 9 stereo 16-bit bytes declared as 0xFFFFFFFF give 8,
// because one frame is 2 × 2 = 4 bytes.
TEST(AudioWav, ReadsChunkByChunkWithinTheFile) {
    TempDir dir;
    // This is an extensible fmt body: the 16 standard bytes with tag 0xFFFE, then cbSize 22, 16
    // valid bits, channel mask 3 and a 16-byte sub-format starting with PCM tag 1. That makes 16 +
    // 2 + 2 + 4 + 2 + 14 = 40 bytes, the size passed to chunk below.
    std::string extensible = fmtBody(0xFFFE, 2, 16);
    put16(extensible, 22);
    put16(extensible, 16);
    put32(extensible, 3);
    put16(extensible, 1);  // sub-format GUID begins with the PCM tag
    extensible += std::string(14, '\0');
    struct Case {
        const char* name;
        std::string file;
        bool ok;
        int channels, bits;
        size_t bytes;
    };
    const Case cases[] = {
        {"canonical mono 16", wav(1, 16, 8000, std::string(8, '\1')), true, 1, 16, 8},
        {"stereo 8 bit", wav(2, 8, 8000, std::string(6, '\x80')), true, 2, 8, 6},
        {"list chunk first, odd size padded",
         riff(chunk("LIST", "abc", 3) + chunk("fmt ", fmtBody(1, 2, 16), 16) + chunk("data", std::string(8, 'x'), 8)),
         true, 2, 16, 8},
        {"data before fmt", riff(chunk("data", std::string(4, 'x'), 4) + chunk("fmt ", fmtBody(1, 1, 16), 16)), true, 1,
         16, 4},
        {"extensible PCM", riff(chunk("fmt ", extensible, 40) + chunk("data", std::string(4, 'x'), 4)), true, 2, 16, 4},
        {"data length past the end",
         riff(chunk("fmt ", fmtBody(1, 1, 16), 16) + chunk("data", std::string(6, 'x'), 0x7FFFFFF0)), true, 1, 16, 6},
        {"data length 0xFFFFFFFF",
         riff(chunk("fmt ", fmtBody(1, 2, 16), 16) + chunk("data", std::string(9, 'x'), 0xFFFFFFFF)), true, 2, 16,
         8},  // whole frames only
        {"float samples", riff(chunk("fmt ", fmtBody(3, 1, 32), 16) + chunk("data", std::string(8, 'x'), 8)), false, 0,
         0, 0},
        {"24 bit", riff(chunk("fmt ", fmtBody(1, 1, 24), 16) + chunk("data", std::string(6, 'x'), 6)), false, 0, 0, 0},
        {"no channels", riff(chunk("fmt ", fmtBody(1, 0, 16), 16) + chunk("data", std::string(6, 'x'), 6)), false, 0, 0,
         0},
        {"six channels", riff(chunk("fmt ", fmtBody(1, 6, 16), 16) + chunk("data", std::string(12, 'x'), 12)), false, 0,
         0, 0},
        {"no data chunk", riff(chunk("fmt ", fmtBody(1, 1, 16), 16)), false, 0, 0, 0},
        {"fmt chunk cut short", riff(chunk("fmt ", "abcd", 16)), false, 0, 0, 0},
        {"header only", "RIFF\0\0\0\0WAVE", false, 0, 0, 0},
        {"not RIFF", "RIFX" + std::string(40, '\0'), false, 0, 0, 0},
    };
    // ASSERT stops at the first case whose accept or refuse verdict is wrong and prints the
    // reader's error. Refused cases check nothing further. Every accepted case expects 8000 Hz,
    // because wav() and fmtBody() are both called with that rate here.
    for (const Case& c : cases) {
        std::string path = dir.write("w.wav", c.file).string();
        DecodedAudio decoded;
        std::string error;
        ASSERT_EQ(decodeWav(path, decoded, error), c.ok) << c.name << ": " << error;
        if (!c.ok) continue;
        EXPECT_EQ(decoded.channels, c.channels) << c.name;
        EXPECT_EQ(decoded.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(decoded.data.size(), c.bytes) << c.name;
        EXPECT_EQ(decoded.sampleRate, 8000) << c.name;
    }
}

// Both a file with an ID3 start followed by garbage and a missing path must return false. The
// error text is not checked.
TEST(AudioMp3, DamagedFileIsRefused) {
    TempDir dir;
    DecodedAudio decoded;
    std::string error;
    EXPECT_FALSE(decodeMp3(dir.write("bad.mp3", "ID3\x04garbage that is not audio").string(), decoded, error));
    EXPECT_FALSE(decodeMp3((dir.path() / "missing.mp3").string(), decoded, error));
}

// OpenAL holds a play back while it frees one of its sources once all of them play (256 by default): the engine
// keeps its own voices below that, a play past them taking an effect's place, and music stays.
TEST(AudioVoices, PlaysPastTheDeviceSourcesStayBelowThemAndMusicStays) {
    // This selects OpenAL Soft's null backend, so no sound device is needed. It is set before any
    // ZVAudio is constructed below.
    setenv("ALSOFT_DRIVERS", "null", 1);
    TempDir dir;
    dir.write("effect.wav", toneWav(440, 5));
    dir.write("song.wav", toneWav(220, 10));
    // playMusic and playSound are given bare names, which are found under this path, so it points
    // at the temp folder holding the two tones.
    ZVGlobals::instance()->dataPath = dir.path().string() + "/";
    ZVAudio audio;
    ASSERT_EQ(audio.playMusic("song.wav"), 1);
    // 300 five-second effects are still playing when the loop ends, which is more than the 256
    // sources. Every call must still report success.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(audio.playSound("effect.wav"), 1);
    // The count must lie between 200 and 256. That shows effects took earlier effects' places
    // instead of being refused, while staying under the device limit.
    const size_t playing = ZVAudio::liveSourceCount();
    EXPECT_LT(playing, 256u);
    EXPECT_GT(playing, 200u);
    // The music was not among the places taken: stopping it frees one more.
    audio.stopMusic();
    EXPECT_EQ(ZVAudio::liveSourceCount(), playing - 1);
}

}  // namespace
