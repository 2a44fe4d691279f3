// Audio through OpenAL Soft's wave-file backend in a real Corvex: what the
// scripts play shows up in the captured output, at the set volume and pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/runtime/engine/audio/wav_util.h"
#include "tests/support/corvex_runner.h"

using namespace testsupport;
using namespace audiotest;

namespace {

class AudioCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        corvex = copyCorvexTo(dir);
        dir.write("Data/tone.wav", toneWav(440, 0.3));
        dir.write("Data/short.wav", toneWav(440, 0.2));
        dir.write("Data/low.wav", toneWav(220, 0.25));
        dir.write("Data/blip.wav", toneWav(880, 0.02));
        dir.write("alsoft.conf", "[general]\ndrivers=wave\n[wave]\nfile=" + (dir.path() / "out.wav").string() + "\n");
    }

    // Runs the script (with busy(ms) to let time pass while the mixer runs) and returns the capture.
    std::vector<float> play(const std::string& body) {
        std::string project = writeMainOnlyProject(
            dir, "function busy(ms) { var t = Date.now(); while (Date.now() - t < ms) {} }\n" + body);
        ProcessOptions options;
        options.env["ALSOFT_CONF"] = (dir.path() / "alsoft.conf").string();
        ProcessResult r = runProcess({corvex, project}, options);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        err = r.err;
        out = r.out;
        int channels = 0;
        std::vector<float> left = captureLeft(readFile(dir.path() / "out.wav"), channels, rate);
        EXPECT_EQ(channels, 2);
        EXPECT_GT(rate, 0);
        return left;
    }

    double seconds(const Burst& b) const { return double(b.end - b.start) / rate; }

    TempDir dir;
    std::string corvex, err, out;
    int rate = 44100;
};

TEST_F(AudioCaptureTest, PlaySoundAtTheSetVolume) {
    auto capture = play(
        "var a = new Audio(); a.setSoundVolume(0.8); a.playSound('tone.wav'); busy(700);\n"
        "a.setSoundVolume(0.2); a.playSound('tone.wav'); busy(700);\n");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 2u) << err;
    for (const Burst& b : found) {
        EXPECT_NEAR(b.hz, 440, 20);
        EXPECT_NEAR(seconds(b), 0.3, 0.05);
    }
    EXPECT_NEAR(found[0].peak / found[1].peak, 4.0, 0.4) << found[0].peak << " " << found[1].peak;
    // A centred mono source reaches each side at about 1/sqrt(2) of its gain.
    EXPECT_NEAR(found[0].peak, 0.5 * 0.8 * M_SQRT1_2, 0.1);
    EXPECT_EQ(err.find("OpenAL Error"), std::string::npos) << err;
}

TEST_F(AudioCaptureTest, LoopingMusicOutlastsItsFileAndPlayMusicOneDoesNot) {
    auto capture = play(
        "var a = new Audio(); a.playMusic('short.wav'); busy(1000); a.stopMusic(); busy(300);\n"
        "a.setMusicVolume(0.5); a.playMusicOne('short.wav'); busy(600);\n");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_GT(seconds(found[0]), 0.8);
    EXPECT_NEAR(seconds(found[1]), 0.2, 0.05);
    EXPECT_NEAR(found[0].peak / found[1].peak, 2.0, 0.2);
}

TEST_F(AudioCaptureTest, OggAndMp3DecodeAndPlay) {
    for (const char* ext : {"ogg", "mp3"}) {
        std::string file = (dir.path() / "Data" / (std::string("tone.") + ext)).string();
        ProcessResult made =
            runProcess({"sox", "-n", "-r", "44100", "-c", "1", file, "synth", "0.3", "sine", "440", "vol", "0.5"});
        ASSERT_EQ(made.exitCode, 0) << "sox could not make the " << ext << " fixture: " << made.err;
    }
    auto capture =
        play("var a = new Audio(); a.playSound('tone.ogg'); busy(700); a.playMusicOne('tone.mp3'); busy(700);\n");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 2u) << err;
    for (const Burst& b : found) {
        EXPECT_NEAR(b.hz, 440, 20);
        EXPECT_NEAR(seconds(b), 0.3, 0.08);  // MP3 adds encoder padding
        EXPECT_NEAR(b.peak, 0.5 * M_SQRT1_2, 0.1);
    }
    EXPECT_TRUE(err.empty()) << err;
}

TEST_F(AudioCaptureTest, TwoAudioObjectsKeepTheirOwnMusic) {
    auto capture = play(
        "var a = new Audio(); a.playMusic('low.wav'); busy(400);\n"
        "var b = new Audio(); b.playMusic('tone.wav'); b.stopMusic(); busy(400);\n"
        "a.stopMusic(); busy(400);\n");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_GE(found.size(), 1u);
    // a's music runs unbroken across b's start and stop, until a stops it.
    EXPECT_NEAR(seconds(found[0]), 0.8, 0.15) << found.size();
    EXPECT_NEAR(found[0].hz, 220, 25);
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(AudioCaptureTest, ThousandSoundsInARowKeepPlaying) {
    auto capture = play(
        "var a = new Audio();\n"
        "for (var i = 0; i < 1000; i++) { a.playSound('blip.wav'); if (i % 50 == 0) busy(5); }\n"
        "busy(300); a.playSound('tone.wav'); busy(600); log('done');\n");
    EXPECT_NE(out.find(" done\n"), std::string::npos);
    EXPECT_EQ(err.find("OpenAL Error"), std::string::npos) << err;
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_FALSE(found.empty());
    // The sound after the thousand still plays, whole.
    EXPECT_NEAR(found.back().hz, 440, 20);
    EXPECT_NEAR(seconds(found.back()), 0.3, 0.05);
}

// Without an audio device (no output backend OpenAL can open): one line says that sound is off and why, then
// every call is silent and the game runs on.
TEST_F(AudioCaptureTest, WithoutADeviceOneWarningThenSilence) {
    ProcessOptions options;
    options.env["ALSOFT_DRIVERS"] = "no-such-backend";
    const ProcessResult r = runProcess(
        {corvex, writeMainOnlyProject(dir,
                                      "var a = new Audio(), b = new Audio();\n"
                                      "a.playMusic('tone.wav'); a.playSound('blip.wav'); b.playSound('low.wav');\n"
                                      "a.setMusicVolume(0.5); a.stopMusic(); b.playMusicOne('short.wav');\n"
                                      "log('done');\n")},
        options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), " done\n");
    EXPECT_EQ(r.err.rfind("Warning: sound is off: no audio output device could be opened", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
