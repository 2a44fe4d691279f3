// Audio through OpenAL Soft's wave-file backend in a real Corvex: what the
// scripts play shows up in the captured output, at the set volume and pitch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/runtime/engine/audio/wav_util.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"

using namespace testsupport;
using namespace audiotest;

namespace {

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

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

// Each object's music volume and stopMusic reach its own tracks only.
TEST_F(AudioCaptureTest, TwoAudioObjectsKeepTheirOwnMusicVolumeAndStop) {
    auto capture = play(
        "var a = new Audio(); a.playMusic('low.wav'); busy(400);\n"
        "var b = new Audio(); b.setMusicVolume(0.25); b.playMusic('tone.wav'); busy(400);\n"
        "a.stopMusic(); busy(400); b.stopMusic(); busy(300);\n");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(seconds(found[0]), 1.2, 0.15);
    // a's music alone at its own volume; after a's stop, b's alone at b's.
    auto peak = [&](double from, double to) {
        float most = 0;
        for (size_t i = found[0].start + from * rate; i < found[0].start + to * rate; ++i)
            most = std::max(most, std::fabs(capture[i]));
        return most;
    };
    EXPECT_NEAR(peak(0.05, 0.35), 0.5 * M_SQRT1_2, 0.1);
    EXPECT_NEAR(peak(0.85, 1.15), 0.25 * 0.5 * M_SQRT1_2, 0.03);
    const std::vector<float> last(capture.begin() + found[0].start + 0.85 * rate,
                                  capture.begin() + found[0].start + 1.15 * rate);
    const auto tail = bursts(last, rate, 0.005f);
    ASSERT_EQ(tail.size(), 1u);
    EXPECT_NEAR(tail[0].hz, 440, 20);
}

// Every track an object started stops with its stopMusic, however many were started; another object's stopMusic leaves
// them playing; a play that fails leaves the music as it was and names the file.
TEST_F(AudioCaptureTest, StopMusicStopsEveryTrackAndAFailedPlayChangesNothing) {
    dir.write("Data/empty.ogg", "");
    auto capture = play(
        "var a = new Audio(); a.playMusic('low.wav'); busy(300);\n"
        "a.playMusic('tone.wav'); busy(300);\n"
        "a.playMusic('missing.ogg'); a.playMusic('empty.ogg'); busy(300);\n"
        "a.setMusicVolume(0.5); busy(300);\n"
        "new Audio().stopMusic(); busy(300); a.stopMusic(); busy(600);\n");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 1u) << err;
    EXPECT_NEAR(seconds(found[0]), 1.5, 0.15);
    // Both tracks together, then at half volume after the failed plays.
    float both = 0, half = 0;
    for (size_t i = found[0].start + rate * 0.65; i < found[0].start + rate * 0.85; ++i)
        both = std::max(both, std::fabs(capture[i]));
    for (size_t i = found[0].start + rate * 0.95; i < found[0].start + rate * 1.15; ++i)
        half = std::max(half, std::fabs(capture[i]));
    EXPECT_GT(both, 0.45);
    EXPECT_NEAR(half / both, 0.5, 0.1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_EQ(occurrences(err, (dir.path() / "Data/missing.ogg").string()), 1u) << err;
    EXPECT_EQ(occurrences(err, (dir.path() / "Data/empty.ogg").string()), 1u) << err;
}

// Each bad file gives one line naming it and what is wrong, whichever call plays it; a truncated file plays what it
// holds, and says so even when that is no sound at all; the game goes on.
TEST_F(AudioCaptureTest, BadFilesSayWhichAndWhyAndTheGameGoesOn) {
    const std::string ogg = (dir.path() / "Data/whole.ogg").string();
    ProcessResult made =
        runProcess({"sox", "-n", "-r", "44100", "-c", "1", "-C", "10", ogg, "synth", "2", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string whole = readFile(ogg);
    dir.write("Data/cut.ogg", whole.substr(0, whole.size() / 2));
    // Cut where its sound begins, at the first page past the headers (granule position not 0).
    size_t firstSound = 0;
    for (size_t at = whole.find("OggS"); at != std::string::npos && !firstSound; at = whole.find("OggS", at + 1))
        if (at + 14 <= whole.size() && whole.compare(at + 6, 8, std::string(8, '\0')) != 0) firstSound = at;
    ASSERT_GT(firstSound, 0u);
    const std::string headersOnly = whole.substr(0, firstSound);
    std::string rate0 = wav(1, 16, 44100, sine16(440, 0.1, 0.5));
    std::memset(&rate0[24], 0, 4);
    const struct {
        const char* name;
        std::string content;
        const char* why;  // part of the line
    } files[] = {
        {"empty.wav", "", "empty"},
        {"empty.ogg", "", "empty"},
        {"empty.mp3", "", "empty"},
        {"two.ogg", "Og", "too short"},
        {"rate0.wav", rate0, "sample rate 0"},
        {"junk.ogg", "OggS" + std::string(200, 'x'), "Ogg Vorbis"},
        {"junk.mp3", "ID3\x04" + std::string(200, 'x'), "MP3"},
        {"song.flac", "fLaC" + std::string(60, '\0'), "FLAC"},
        {"notes.txt", "just some text", "not a WAV, Ogg Vorbis or MP3"},
        {"cut.ogg", "", "ends early"},
        {"headers.ogg", headersOnly, "ends early"},
    };
    std::string script = "var a = new Audio();\n";
    for (const auto& f : files) {
        if (std::string(f.name) != "cut.ogg") dir.write("Data/" + std::string(f.name), f.content);
        script += "a.playSound('" + std::string(f.name) + "'); a.playMusicOne('" + f.name + "'); busy(100);\n";
    }
    auto capture = play(script + "busy(1500); log('done');\n");
    EXPECT_NE(out.find(" done\n"), std::string::npos) << err;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(err.substr(at, end - at));
    for (const auto& f : files) {
        const std::string path = (dir.path() / "Data" / f.name).string();
        // Once per play: the sound and the music.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.find(path) != std::string::npos; }),
                  2)
            << f.name << ":\n"
            << err;
        for (const std::string& l : lines) {
            if (l.find(path) == std::string::npos) continue;
            EXPECT_NE(l.find(f.why), std::string::npos) << l;
        }
    }
    EXPECT_EQ(lines.size(), 2 * std::size(files)) << err;
    // About the first half of the truncated file (its complete pages), as sound and as music, together.
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 1u) << err;
    EXPECT_NEAR(seconds(found[0]), 0.9, 0.3);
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

// More plays at once than the device has sources: none waits for OpenAL to free a source (a sound played right after
// them sounds right after them, not when such a wait ends), the latest taking the places of the effects nearest their
// ends; music asked for amid them plays whole.
TEST_F(AudioCaptureTest, PlaysPastTheDeviceSourcesHoldNothingAndMusicPlaysOn) {
    dir.write("Data/second.wav", toneWav(220, 1.0));
    auto capture = play(
        "var a = new Audio(); a.setSoundVolume(0.05);\n"
        "for (var i = 0; i < 257; i++) a.playSound('short.wav'); a.playSound('low.wav'); busy(800);\n"
        "for (var i = 0; i < 300; i++) a.playSound('short.wav'); a.playSound('low.wav'); busy(800);\n"
        "a.playMusicOne('second.wav'); for (var i = 0; i < 300; i++) a.playSound('blip.wav'); busy(1300);\n");
    EXPECT_EQ(err.find("OpenAL Error"), std::string::npos) << err;
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 3u) << err;
    // The first time the files are new to the engine, the second they are kept. The 0.25 s sound after the 0.2 s
    // ones starts before they end.
    EXPECT_LT(seconds(found[0]), 0.45);
    EXPECT_LT(seconds(found[1]), 0.45);
    EXPECT_NEAR(seconds(found[2]), 1.0, 0.05);
    EXPECT_NEAR(found[2].hz, 220, 10);
}

// Past the voice limit a play takes the place of the effect nearest its end: a long effect of any kind, asked for in
// the frame of a burst of 300 short plays (before its file is opened) or playing for a while before it, plays on to
// its end.
TEST_F(AudioCaptureTest, ALongEffectOutlivesABurstOfShortOnes) {
    dir.write("Data/long.wav", toneWav(220, 1.5));
    for (const char* ext : {"ogg", "mp3"}) {
        const std::string file = (dir.path() / "Data" / (std::string("long.") + ext)).string();
        ProcessResult made =
            runProcess({"sox", "-n", "-r", "44100", "-c", "1", file, "synth", "1.5", "sine", "220", "vol", "0.5"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    const struct {
        const char* file;
        int before;  // ms it plays before the burst
    } cases[] = {{"long.wav", 0}, {"long.ogg", 0}, {"long.mp3", 0}, {"long.wav", 500}};
    std::string script = "var a = new Audio();\n";
    for (const auto& c : cases)
        script += "a.setSoundVolume(0.5); a.playSound('" + std::string(c.file) + "'); busy(" +
                  std::to_string(c.before) + ");\n" +
                  "a.setSoundVolume(0.002); for (var i = 0; i < 300; i++) a.playSound('short.wav');\n" + "busy(" +
                  std::to_string(1800 - c.before) + ");\n";
    auto capture = play(script);
    EXPECT_EQ(err, "");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), std::size(cases)) << err;
    for (size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].file) + " after " + std::to_string(cases[i].before) + " ms");
        EXPECT_NEAR(seconds(found[i]), 1.5, 0.15);  // MP3 adds encoder padding
        // The long effect alone from after the burst to near its end.
        int crossings = 0;
        const size_t from = found[i].start + rate * 0.9, to = found[i].start + rate * 1.4;
        ASSERT_LE(to, capture.size());
        for (size_t k = from + 1; k < to; ++k) crossings += (capture[k - 1] < 0) != (capture[k] < 0);
        EXPECT_NEAR(crossings / 2.0 / 0.5, 220, 10);
    }
}

// 2 MB of bytes that are no sound, named .mp3.
std::string junk(size_t bytes) {
    std::string out(bytes, '\0');
    uint32_t x = 12345;
    for (char& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

// Many plays of a file new to the engine in one frame are one decode: they sound at once, as one; a junk file asked
// for between two sounds delays neither.
TEST_F(AudioCaptureTest, NewFilesPlayAtOnceForAllTheirPlaysAndJunkDelaysNone) {
    const std::string ogg = (dir.path() / "Data/new.ogg").string();
    ProcessResult made =
        runProcess({"sox", "-n", "-r", "44100", "-c", "1", ogg, "synth", "0.3", "sine", "440", "vol", "0.5"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::filesystem::copy_file(ogg, dir.path() / "Data/ref.ogg");
    dir.write("Data/junk.mp3", junk(2 << 20));
    dir.write("Data/other.wav", toneWav(660, 0.3));
    auto capture = play(
        "var a = new Audio(); a.playSound('ref.ogg'); busy(600);\n"
        "a.setSoundVolume(0.02); for (var i = 0; i < 64; i++) a.playSound('new.ogg'); busy(700);\n"
        "a.setSoundVolume(0.5); a.playSound('tone.wav'); a.playSound('junk.mp3'); a.playSound('other.wav');\n"
        "busy(700);\n");
    EXPECT_EQ(err, "Failed to play " + (dir.path() / "Data/junk.mp3").string() + ": not a decodable MP3 file\n");
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 3u) << err;
    // All 64 together, from the first milliseconds on, as loud as 64 of the one.
    EXPECT_NEAR(seconds(found[1]), 0.3, 0.02);
    float early = 0;
    for (size_t i = found[1].start; i < found[1].start + rate / 100; ++i)
        early = std::max(early, std::fabs(capture[i]));
    EXPECT_GT(early, 0.8 * found[1].peak) << early << " of " << found[1].peak;
    EXPECT_NEAR(found[1].peak / found[0].peak, 64 * 0.02, 0.1);
    // The two sounds around the junk start together (in one round of the mixer).
    EXPECT_NEAR(seconds(found[2]), 0.3, 0.05);
    EXPECT_NEAR(found[2].peak, 2 * 0.5 * 0.5 * M_SQRT1_2, 0.1);
}

// Resident memory high-water mark of the game, read once it logs "measure" (-1 when it does not).
long peakKilobytesAt(Process& game) {
    if (!waitUntil([&] { return game.outSoFar().find(" measure\n") != std::string::npos; },
                   std::chrono::milliseconds(60000)))
        return -1;
    std::ifstream status("/proc/" + std::to_string(game.pid()) + "/status");
    long peak = -1;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    return peak;
}

// A stereo 16-bit WAV of a tone; a high rate makes many decoded bytes of a short sound.
std::string stereoToneWav(double hz, double seconds, int rate, double amplitude) {
    std::string data;
    const int n = static_cast<int>(seconds * rate);
    for (int i = 0; i < n; ++i) {
        const auto v = static_cast<uint16_t>(
            static_cast<int16_t>(std::lround(amplitude * 32767 * std::sin(2 * M_PI * hz * i / rate))));
        put16(data, v);
        put16(data, v);
    }
    return wav(2, 16, rate, data);
}

// The decoded effects the engine holds stay within its 64 MB however many long effects play at once and again: 24
// distinct effects of 4.2 MB decoded each, played together twice, are heard whole both times.
TEST_F(AudioCaptureTest, DecodedEffectsStayWithinTheCacheLimit) {
    dir.write("Data/e0.wav", stereoToneWav(440, 6.0, 176400, 0.02));
    for (int i = 1; i < 24; ++i)
        std::filesystem::create_hard_link(dir.path() / "Data/e0.wav",
                                          dir.path() / ("Data/e" + std::to_string(i) + ".wav"));
    const auto run = [&](const std::string& file, int ms) {
        std::string script = "function busy(ms) { var t = Date.now(); while (Date.now() - t < ms) {} }\n";
        script += "var a = new Audio();\nfor (var r = 0; r < 2; r++) {\n";
        script += "    for (var i = 0; i < 24; i++) a.playSound(" + file + ");\n";
        script += "    busy(" + std::to_string(ms) + ");\n}\nlog('measure'); busy(300);\n";
        const std::string project = writeMainOnlyProject(dir, script);
        ProcessOptions options;
        options.env["ALSOFT_CONF"] = (dir.path() / "alsoft.conf").string();
        Process game({corvex, project}, options);
        const long peak = peakKilobytesAt(game);
        const ProcessResult r = game.wait();
        EXPECT_EQ(r.err, "");
        return peak;
    };
    const long baseline = run("'blip.wav'", 300);
    const long playing = run("'e' + i + '.wav'", 6300);
    ASSERT_GT(baseline, 0);
    ASSERT_GT(playing, 0);
    EXPECT_LT(playing - baseline, 88 * 1024) << "baseline " << baseline << " kB, playing " << playing << " kB";
    int channels = 0;
    auto capture = captureLeft(readFile(dir.path() / "out.wav"), channels, rate);
    auto found = bursts(capture, rate, 0.005f);
    ASSERT_EQ(found.size(), 2u);
    for (const Burst& b : found) {
        // Distinct files start as each is opened, a few rounds of the mixer apart on a busy machine.
        EXPECT_GT(seconds(b), 5.95);
        EXPECT_LT(seconds(b), 6.5);
        EXPECT_NEAR(b.hz, 440, 10);
    }
}

// Peak memory of a game that plays a two-minute track (or none, for the baseline), read while the track plays.
long peakKilobytesWhilePlaying(TempDir& dir, const std::string& corvex, const std::string& call) {
    const std::string project =
        writeMainOnlyProject(dir, "var a = new Audio();\n" + call +
                                      "\nlog('playing'); var t = Date.now(); while (Date.now() - t < 1500) {}\n");
    ProcessOptions options;
    options.env["ALSOFT_DRIVERS"] = "null";
    Process game({corvex, project}, options);
    if (!waitUntil([&] { return game.outSoFar().find(" playing\n") != std::string::npos; },
                   std::chrono::milliseconds(30000)))
        return -1;
    std::ifstream status("/proc/" + std::to_string(game.pid()) + "/status");
    long peak = -1;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stol(line.substr(6));
    game.wait();
    return peak;
}

// Music is decoded as it plays: starting a two-minute track (21 MB of samples) does not hold them all in memory.
TEST_F(AudioCaptureTest, LongMusicIsNotDecodedWholeAtItsStart) {
    const std::string ogg = (dir.path() / "Data/long.ogg").string();
    ProcessResult made =
        runProcess({"sox", "-n", "-r", "44100", "-c", "2", ogg, "synth", "120", "sine", "440", "vol", "0.3"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const long baseline = peakKilobytesWhilePlaying(dir, corvex, "");
    const long playing = peakKilobytesWhilePlaying(dir, corvex, "a.playMusic('long.ogg');");
    ASSERT_GT(baseline, 0);
    ASSERT_GT(playing, 0);
    EXPECT_LT(playing - baseline, 8 * 1024) << "baseline " << baseline << " kB, playing " << playing << " kB";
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
