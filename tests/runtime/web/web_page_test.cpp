// The exports that run on the browser build of the engine, played in headless Chromium
// (tests/runtime/web/page_check.mjs): the web page exported by the real Trenvio against the desktop runtime, the mini
// game through a stand-in for its globals, and the Android project's "www". Skipped when the browser engine has not
// been built.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "tests/ide/export/export_sandbox.h"
#include "tests/runtime/engine/audio/wav_util.h"
#include "tests/runtime/engine/net/node_server.h"
#include "tests/runtime/engine/scene/window_pixels.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;

namespace {

fs::path builtPrograms() {
    return fs::path(testsupport::corvexBinary()).parent_path();
}

bool browserEngineBuilt() {
    const fs::path html = builtPrograms() / "CreateHtml";
    return fs::exists(html / "corvex.js") && fs::exists(html / "corvex.wasm") &&
           fs::exists(builtPrograms() / "CreateWeixin/corvex-wx.js");
}

#define SKIP_WITHOUT_BROWSER_ENGINE()                                                     \
    if (!browserEngineBuilt())                                                            \
    GTEST_SKIP() << "the browser engine is not built (scripts/build-web.sh puts it into " \
                 << (builtPrograms() / "CreateHtml").string() << ")"

// Trenvio with the export templates beside it and a project fixture ("web/webgame").
class PageSandbox : public ExportSandbox {
public:
    explicit PageSandbox(const std::string& fixture)
        : ExportSandbox(fixture), name(fs::path(fixture).filename().string()) {
        for (const char* templ : {"CreateExe", "CreateHtml", "CreateWeixin"})
            fs::copy(builtPrograms() / templ, bin() / templ, fs::copy_options::recursive);
    }
    ProcessResult run(const std::vector<std::string>& args) const {
        return runAlone(args, options(std::chrono::milliseconds(90000)));
    }
    // Exports with a batch flag ("/bh", "/be", "/bw") and any modifiers ("/p") into exports/; returns the output
    // folder.
    fs::path exportAs(const std::string& flag, const std::string& suffix, const std::string& modifier = "") const {
        const fs::path exports = root() / "exports";
        std::vector<std::string> args{flag, project(), exports.string()};
        if (!modifier.empty()) args.push_back(modifier);
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return exports / (name + "_" + suffix);
    }

private:
    std::string name;
};

// The fixture game, whose font and sound are added here.
class Sandbox : public PageSandbox {
public:
    Sandbox() : PageSandbox("web/webgame") {
        const fs::path resource = root() / "projects/webgame/resource";
        fs::create_directories(resource / "fonts");
        fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", resource / "fonts/DejaVuSans.ttf");
        fs::create_directories(resource / "sound");
        std::ofstream(resource / "sound/beep.wav", std::ios::binary)
            << audiotest::wav(1, 16, 44100, audiotest::sine16(440, 0.3, 0.5));
        for (const char* ext : {"ogg", "mp3"}) {
            const std::string file = (resource / "sound/beep.").string() + ext;
            const ProcessResult made = testsupport::runProcess(
                {"sox", "-n", "-r", "44100", "-c", "1", file, "synth", "0.3", "sine", "440", "vol", "0.5"});
            EXPECT_EQ(made.exitCode, 0) << "sox could not make the " << ext << " fixture: " << made.err;
        }
    }
};

// Runs the page checks with this configuration (JSON members after "root"); returns their lines.
std::string pageChecks(const fs::path& root, const std::string& members) {
    testsupport::TempDir dir;
    const fs::path config = dir.path() / "config.json";
    std::ofstream(config) << "{\"root\": \"" << root.string() << "\", " << members << "}";
    ProcessOptions options;
    options.env["CORVEX_PEERS"] = CORVEX_PEERS_DIR;
    options.env["TMPDIR"] = dir.str();
    options.timeout = std::chrono::milliseconds(240000);
    const ProcessResult r =
        testsupport::runProcess({"node", std::string(WEB_TEST_DIR) + "/page_check.mjs", config.string()}, options);
    return r.out + (r.exitCode == 0 ? "" : "FAIL harness: exit " + std::to_string(r.exitCode) + "\n" + r.err);
}

void expectChecksPassed(const std::string& out, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        EXPECT_NE(out.find("ok " + name + "\n"), std::string::npos) << name << ":\n" << out;
    EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
}

// The exported program's window once the game has logged the line; empty when it never does. The waits allow for a
// machine busy with browsers.
scenetest::WindowPixels exportedProgramWindow(const fs::path& exeFolder, const std::string& line) {
    const std::chrono::milliseconds wait(60000);
    testsupport::XvfbServer xvfb;
    EXPECT_TRUE(xvfb.ok());
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb.display();
    options.cwd = exeFolder.string();
    options.timeout = wait + wait;
    testsupport::Process game({(exeFolder / "run").string()}, options);
    testsupport::X11Client x(xvfb.display());
    const unsigned long window = x.waitForWindow(game, wait);
    EXPECT_NE(window, 0u) << game.errSoFar();
    const bool logged =
        window && testsupport::waitUntil([&] { return game.outSoFar().find(line) != std::string::npos; }, wait);
    EXPECT_TRUE(logged) << game.outSoFar() << game.errSoFar();
    scenetest::WindowPixels pixels;
    if (logged) pixels = scenetest::WindowPixels::grab(xvfb.display(), window);
    if (window) x.requestClose(window);
    game.wait();
    return pixels;
}

// The exported program's window, once the game has run its 60 frames and the box lies on the ground, as a PPM file.
void desktopSnapshot(const fs::path& exeFolder, const fs::path& ppm) {
    const scenetest::WindowPixels pixels = exportedProgramWindow(exeFolder, "frames 60, box at 230");
    ASSERT_FALSE(pixels.empty());
    std::ofstream out(ppm, std::ios::binary);
    out << "P6\n" << pixels.width() << " " << pixels.height() << "\n255\n";
    for (int y = 0; y < pixels.height(); ++y)
        for (int px = 0; px < pixels.width(); ++px) {
            const scenetest::Rgb c = pixels.at(px, y);
            out << static_cast<char>(c.r) << static_cast<char>(c.g) << static_cast<char>(c.b);
        }
}

// The files tests/fixtures/web/sound plays.
void addSoundFiles(const fs::path& sound) {
    fs::create_directories(sound);
    std::ofstream(sound / "tone.wav", std::ios::binary) << audiotest::toneWav(440, 0.5, 0.3);
    std::ofstream(sound / "click.wav", std::ios::binary) << audiotest::toneWav(880, 0.1, 0.15);
    for (const auto& [file, hz] : {std::pair<const char*, const char*>{"music.ogg", "220"}, {"beep.mp3", "660"}}) {
        const ProcessResult made = testsupport::runProcess(
            {"sox", "-n", "-r", "44100", "-c", "1", (sound / file).string(), "synth", "2", "sine", hz, "vol", "0.3"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
}

std::string quoted(const fs::path& p) {
    return "\"" + p.string() + "\"";
}

}  // namespace

// The page plays the game as the desktop does: picture, the whole script API, the network, sound, typing and the
// errors of callbacks.
TEST(WebPage, ExportedPagePlaysLikeTheDesktop) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    Sandbox sandbox;
    const fs::path page = sandbox.exportAs("/bh", "html");
    for (const char* file : {"index.html", "start.js", "corvex.js", "corvex.wasm", "runjs.js", "assets.txt"})
        ASSERT_TRUE(fs::exists(page / file)) << file;

    testsupport::TempDir work;
    const fs::path ppm = work.path() / "desktop.ppm";
    desktopSnapshot(sandbox.exportAs("/be", "exe"), ppm);
    if (HasFatalFailure()) return;
    // What the desktop runtime makes of the wrong-argument calls.
    std::ifstream calls(std::string(WEB_TEST_DIR) + "/arg_calls.js");
    std::stringstream callsText;
    callsText << calls.rdbuf();
    std::ofstream(work.path() / "expected.txt") << testsupport::scriptLogs(callsText.str());

    nettest::NodeServer sio;
    ASSERT_NE(sio.port(), 0);
    const std::string out = pageChecks(
        page,
        "\"checks\": [\"game\", \"parity\", \"args\", \"http\", \"socketio\", \"audio\", \"ime\", \"compare\", "
        "\"callbackerror\"], "
        "\"sioPort\": " +
            std::to_string(sio.port()) + ", \"catalogue\": " + quoted(builtPrograms() / "completer") +
            ", \"argCalls\": \"" + WEB_TEST_DIR + "/arg_calls.js\", \"argExpected\": " +
            quoted(work.path() / "expected.txt") + ", \"desktopPpm\": " + quoted(ppm));
    expectChecksPassed(out, {"frames", "picture", "no errors", "parity", "args", "http", "socketio", "audio", "ime",
                             "compare", "callbackerror"});
}

// What desktop Corvex prints from the project's uncaught error on: "<file>:<line>: Uncaught …" to the end.
std::string desktopUncaught(const std::string& project) {
    testsupport::XvfbServer xvfb;
    EXPECT_TRUE(xvfb.ok());
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb.display();
    options.timeout = std::chrono::milliseconds(60000);
    const ProcessResult r = testsupport::runProcess({testsupport::corvexBinary(), project}, options);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    const size_t uncaught = r.err.find(": Uncaught ");
    const size_t line = uncaught == std::string::npos ? 0 : r.err.rfind('\n', uncaught);
    return uncaught == std::string::npos ? r.err : r.err.substr(line == std::string::npos ? 0 : line + 1);
}

// Errors of the game's top level, thrown or found compiling, name the project's file and line as the desktop's do,
// not the page's scripts; the page shows them and says it failed. They read as project mode prints them: a thrown
// value of any kind, a syntax error with its source line and mark.
struct TopLevelError {
    const char* name;
    const char* fixture;
    const char* members;
    bool asDesktop;
    const char* main = nullptr;  // main.js in place of the fixture's
};

void PrintTo(const TopLevelError& c, std::ostream* out) {
    *out << c.name;
}

// One browser per case, so that each case has its own time limit on a busy machine.
class WebPageTopLevelError : public ::testing::TestWithParam<TopLevelError> {};

TEST_P(WebPageTopLevelError, NamesTheProjectFile) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    const TopLevelError& c = GetParam();
    PageSandbox sandbox(c.fixture);
    if (c.main) std::ofstream(fs::path(sandbox.project()).parent_path() / "main.js") << c.main;
    const fs::path page = sandbox.exportAs("/bh", "html");
    std::string members = std::string("\"checks\": [\"toperror\"], ") + c.members;
    testsupport::TempDir work;
    if (c.asDesktop) {
        const fs::path desktop = work.path() / "desktop.txt";
        std::ofstream(desktop) << desktopUncaught(sandbox.project());
        members += ", \"desktop\": " + quoted(desktop);
    }
    expectChecksPassed(pageChecks(page, members), {"toperror"});
}

// JSON.parse's own words differ between V8 versions; an error the script makes reads as on the desktop.
INSTANTIATE_TEST_SUITE_P(
    Cases, WebPageTopLevelError,
    ::testing::Values(
        TopLevelError{"errs", "export/errs",
                      "\"where\": \"errs/main.js:3\", \"prefix\": \"errs/main.js:3: Uncaught SyntaxError: \", "
                      "\"callbackError\": \"回调异常: errs/lib/score.js:5: ReferenceError: showScore is not defined\"",
                      false},
        TopLevelError{"thrown", "export/thrown", "\"where\": \"thrown/lib/boom.js:4\"", true},
        TopLevelError{"broken", "export/broken", "\"where\": \"broken/main.js:2\"", true},
        // After a file with a lone CR, U+2028 and U+2029, which end lines for JavaScript.
        TopLevelError{"lineEnds", "export/lineends", "\"where\": \"lineends/main.js:2\"", true},
        TopLevelError{"thrownString", "export/thrownvalue", "\"where\": \"thrownvalue/main.js:2\"", true},
        TopLevelError{"thrownObject", "export/thrownvalue", "\"where\": \"thrownvalue/main.js:3\"", true,
                      "log('start');\n\nthrow {code: 1};\n"},
        TopLevelError{"thrownNull", "export/thrownvalue", "\"where\": \"thrownvalue/main.js:2\"", true,
                      "log('start');\nvar x = 1;  throw null;\n"}),
    [](const ::testing::TestParamInfo<TopLevelError>& info) { return std::string(info.param.name); });

// A wheel notch scrolls a scroll view by one step in the desktop's direction, not by the page's pixels.
TEST(WebPage, WheelScrollsAsOnTheDesktop) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/wheel");
    const fs::path page = sandbox.exportAs("/bh", "html");
    expectChecksPassed(pageChecks(page, "\"checks\": [\"wheel\"]"), {"wheel"});
}

// Label text stays inside every clipping ancestor's box, and nested widgets draw their thumbs and bars where they are,
// in the page and in the exported program alike.
TEST(WebPage, LabelTextStaysInsideClippingParents) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/clip");
    const fs::path fonts = sandbox.root() / "projects/clip/resource/fonts";
    fs::create_directories(fonts);
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fonts / "DejaVuSans.ttf");
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"), "\"checks\": [\"clip\"]"), {"clip"});

    const scenetest::WindowPixels pixels = exportedProgramWindow(sandbox.exportAs("/be", "exe"), "ready");
    ASSERT_FALSE(pixels.empty());
    const auto yellow = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int px = x0; px <= x1; ++px) {
                const scenetest::Rgb c = pixels.at(px, y);
                n += c.r > 150 && c.g > 150 && c.b < 80;
            }
        return n;
    };
    EXPECT_GT(yellow(20, 219, 20, 119), 50);
    EXPECT_EQ(yellow(0, 399, 120, 299), 0);
    EXPECT_GT(yellow(250, 349, 20, 69), 50);
    EXPECT_EQ(yellow(350, 399, 0, 119), 0);
    // The nested slider's thumb and scroll view's bar where the widgets are.
    const struct {
        int x, y;
        scenetest::Rgb colour;
    } parts[] = {{40, 180, {0, 0, 255}},
                 {100, 180, {255, 255, 255}},
                 {310, 175, {255, 0, 0}},
                 {310, 220, {255, 255, 255}},
                 {290, 200, {0, 153, 0}}};
    for (const auto& part : parts)
        EXPECT_TRUE(scenetest::near(pixels.at(part.x, part.y), part.colour))
            << part.x << "," << part.y << ": " << scenetest::describe(pixels.at(part.x, part.y));
}

// A browser that offers no WebGL 2 gets a page saying so, not a bare uncaught error.
TEST(WebPage, WithoutWebGl2ThePageSaysWhatItNeeds) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/wheel");
    const fs::path page = sandbox.exportAs("/bh", "html");
    expectChecksPassed(pageChecks(page, "\"checks\": [\"nowebgl\"], \"browserFlags\": [\"--disable-webgl\"]"),
                       {"nowebgl"});
}

// A data file that cannot be loaded is named on the page and in the console; the game does not start.
TEST(WebPage, MissingDataFileIsNamed) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    Sandbox sandbox;
    const fs::path page = sandbox.exportAs("/bh", "html");
    fs::remove(page / "Data/img/tiles.png");
    expectChecksPassed(pageChecks(page, "\"checks\": [\"missing\"], \"missing\": \"Data/img/tiles.png\""), {"missing"});
}

// The mini game's entry, with a stand-in for wx and its file system, loads "resource" and plays.
TEST(WebPage, WeixinEntryPlaysThroughStandIn) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    Sandbox sandbox;
    const fs::path wx = sandbox.exportAs("/bw", "wx");
    for (const char* file : {"game.js", "corvex-wx.js", "corvex.wasm", "rungame.js", "resource/img/tiles.png"})
        ASSERT_TRUE(fs::exists(wx / file)) << file;
    expectChecksPassed(pageChecks(wx, "\"page\": \"wx\", \"checks\": [\"game\"]"), {"frames", "picture", "no errors"});
}

// The mini game cannot wait for a reply: Http's callback runs when wx.request answers, the game drawing frames
// meanwhile; a call with a callback returns undefined, and one without still sends its request but returns "".
TEST(WebPage, WeixinHttpAnswersLater) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    Sandbox sandbox;
    const fs::path wx = sandbox.exportAs("/bw", "wx");
    expectChecksPassed(pageChecks(wx, "\"page\": \"wx\", \"checks\": [\"wxhttp\"]"), {"wxhttp"});
}

// The Android job's "www" (Cordova a stub that makes the project) is the same playable page.
TEST(WebPage, AndroidWwwPlays) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    Sandbox sandbox;
    const fs::path cordova = sandbox.bin() / "CreateAndroid/PortableNode/npm-global/bin/cordova";
    fs::create_directories(cordova.parent_path());
    std::ofstream(cordova) << "#!/bin/sh\ncase \"$1\" in create) mkdir -p \"$2/www\";; esac\n";
    ::chmod(cordova.c_str(), 0755);
    sandbox.run({"/bk", sandbox.project(), (sandbox.path() / "exports").string(), "/d"});
    const fs::path www = sandbox.bin() / "CreateAndroid/MyApp/www";
    for (const char* file : {"index.html", "corvex.js", "corvex.wasm", "runjs.js", "assets.txt"})
        ASSERT_TRUE(fs::exists(www / file)) << file;
    expectChecksPassed(pageChecks(www, "\"checks\": [\"game\"]"), {"frames", "picture", "no errors"});
}

// A game moved by held arrow keys, at the browser's frame rate: it updates once per animation frame, its key handler
// gets the key events in the order they happened, and the square stops when its key is released.
TEST(WebPage, ArrowKeyGameKeepsPaceAndStopsOnRelease) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/arrows");
    const fs::path page = sandbox.exportAs("/bh", "html");
    expectChecksPassed(pageChecks(page, "\"checks\": [\"arrows\"]"), {"pace", "arrows"});
}

// On a phone the page takes touches as the desktop takes the mouse: a tap, a drag and a swipe from the screen's edge
// reach the game once each, at the finger's place, the page stays where it is and the game goes on; the mouse still
// works.
TEST(WebPage, TouchesReachTheGameWhereTheFingerIs) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/touch");
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"), "\"checks\": [\"touch\"]"), {"touch"});
}

// On a phone whose browser holds sound back until a gesture: the first tap starts the music, without a burst of the
// sounds asked for meanwhile, the page having said once that a tap starts sound; a hidden page is silent until shown.
TEST(WebPage, SoundStartsAtTheFirstTapAndRestsWhileHidden) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/sound");
    addSoundFiles(sandbox.root() / "projects/sound/resource/sound");
    if (HasFatalFailure()) return;
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"), "\"checks\": [\"sound\"]"), {"sound"});
}

// Sound plays on the browser's audio thread: a 300 ms frame every second, a 2 s level load and then about 6 frames a
// second (150 ms each) cut neither the looping music nor a 3 s effect started at that rate, its file not yet decoded.
TEST(WebPage, SoundPlaysOnThroughSlowFrames) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/slowframes");
    const fs::path sound = sandbox.root() / "projects/slowframes/resource/sound";
    fs::create_directories(sound);
    for (const auto& [file, seconds, hz] :
         {std::tuple<const char*, const char*, const char*>{"music.ogg", "4", "220"}, {"effect.mp3", "3", "440"}}) {
        const ProcessResult made =
            testsupport::runProcess({"sox", "-n", "-r", "44100", "-c", "1", (sound / file).string(), "synth", seconds,
                                     "sine", hz, "vol", "0.3"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"), "\"checks\": [\"soundgaps\"]"), {"soundgaps"});
}

// The page's own suspend at its hide is not the browser holding sound back: on a phone slow to resume, a tap right
// after the page is shown again is heard, and quick hide/show pairs ending hidden leave the sound suspended.
TEST(WebPage, SoundComesBackWhenThePageIsShown) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/tapsound");
    const fs::path sound = sandbox.root() / "projects/tapsound/resource/sound";
    fs::create_directories(sound);
    std::ofstream(sound / "click.wav", std::ios::binary) << audiotest::toneWav(880, 0.3, 0.3);
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"), "\"checks\": [\"soundshow\"]"), {"soundshow"});
}

// What desktop Corvex prints playing each file (in the folder `sound`, named as in Data/) once, as an effect or with
// `call` ("playMusic"), OpenAL's output off.
std::string desktopSoundLines(const fs::path& sound, const std::vector<std::string>& names,
                              const std::string& call = "playSound") {
    testsupport::TempDir dir;
    const std::string corvex = testsupport::copyCorvexTo(dir);
    fs::create_directories(dir.path() / "Data");
    fs::copy(sound, dir.path() / "Data/sound", fs::copy_options::recursive);
    std::string script = "var audio = new Audio();\n";
    for (const std::string& name : names) script += "audio." + call + "('" + name + "');\n";
    // The mixer opens the files on its own thread meanwhile.
    script += "var t = Date.now(); while (Date.now() - t < 2000) {}\n";
    ProcessOptions options;
    options.env["ALSOFT_DRIVERS"] = "null";
    options.timeout = std::chrono::milliseconds(60000);
    const ProcessResult r =
        testsupport::runProcess({corvex, testsupport::writeMainOnlyProject(dir, script)}, options);
    return r.err;
}

// The tap game's sound folder, with the click and shot effects its script plays.
fs::path tapSounds(const PageSandbox& sandbox) {
    const fs::path sound = sandbox.root() / "projects/tapsound/resource/sound";
    fs::create_directories(sound);
    std::ofstream(sound / "click.wav", std::ios::binary) << audiotest::toneWav(880, 0.3, 0.3);
    std::ofstream(sound / "shot.wav", std::ios::binary) << audiotest::toneWav(880, 0.3, 0.3);
    return sound;
}

// sox's tone into file: seconds, channels, then sox's effect arguments after "synth".
void soxTone(const fs::path& file, const char* seconds, const char* channels, const char* hz) {
    const ProcessResult made = testsupport::runProcess(
        {"sox", "-n", "-r", "44100", "-c", channels, file.string(), "synth", seconds, "sine", hz, "vol", "0.3"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
}

// The page's player as a player hears it, through a tape on the audio thread: ten-minute music heard soon after
// playMusic, in OGG and MP3 alike (the whole file is not decoded first); ten volume toggles without a step in the
// output; the voice limit taking short effects' places, never a long effect's or the music's; and 24 long effects
// at once playing within the decoded-memory limit, the ones that do not fit streaming; damaged Ogg files played or
// refused as the desktop does; and bursts of plays in one call spread over the frames that follow.
TEST(WebPage, SoundPlaysAsAPlayerHearsIt) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/tapsound");
    const fs::path sound = tapSounds(sandbox);
    std::ofstream(sound / "sine.wav", std::ios::binary) << audiotest::toneWav(441, 20, 0.485);
    soxTone(sound / "long.ogg", "600", "1", "220");
    soxTone(sound / "long.mp3", "600", "1", "330");
    soxTone(sound / "ambient.ogg", "30", "2", "220");
    soxTone(sound / "long0.ogg", "24", "2", "440");
    if (HasFatalFailure()) return;
    for (int i = 1; i < 24; ++i) fs::copy_file(sound / "long0.ogg", sound / ("long" + std::to_string(i) + ".ogg"));
    soxTone(sound / "d0.ogg", "1", "2", "660");
    if (HasFatalFailure()) return;
    for (int i = 1; i < 32; ++i) fs::copy_file(sound / "d0.ogg", sound / ("d" + std::to_string(i) + ".ogg"));
    // Cut short after its headers (the browser's decoder refuses it, the desktop plays what it holds), and cut inside
    // its headers (both refuse it).
    const std::string whole = testsupport::readFile(sound / "long0.ogg");
    std::ofstream(sound / "cut.ogg", std::ios::binary) << whole.substr(0, 6000);
    std::ofstream(sound / "broken.ogg", std::ios::binary) << whole.substr(0, 3000);
    testsupport::TempDir work;
    const fs::path desktop = work.path() / "desktop.txt";
    std::ofstream(desktop) << desktopSoundLines(sound, {"sound/cut.ogg", "sound/broken.ogg"});
    expectChecksPassed(
        pageChecks(sandbox.exportAs("/bh", "html"),
                   "\"checks\": [\"musicstart\", \"musicramp\", \"voicerule\", \"soundbound\", \"truncated\", "
                   "\"burst\"], "
                   "\"musicFiles\": [\"sound/long.ogg\", \"sound/long.mp3\"], \"musicBound\": 2, \"desktopLines\": " +
                       quoted(desktop)),
        {"musicstart", "musicramp", "voicerule", "soundbound", "truncated", "burst"});
}

// The mini game in a stand-in of its runtime that has no window, document or WebAssembly (only WXWebAssembly): it
// starts, and taps, a drag and a second finger reach the game as the page's touches do, scaled from the screen to
// the game's size.
TEST(WebPage, WeixinTakesTouchesWithoutPageOrWebAssembly) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/touch");
    const fs::path wx = sandbox.exportAs("/bw", "wx", "/p");
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(180000);
    const ProcessResult r = testsupport::runProcess(
        {"node", "--experimental-vm-modules", std::string(WEB_TEST_DIR) + "/wx_runtime.mjs", wx.string()}, options);
    const std::string failed = r.exitCode == 0 ? "" : "FAIL harness: exit " + std::to_string(r.exitCode) + "\n" + r.err;
    expectChecksPassed(r.out + failed, {"start", "touches"});
}

// A script written for the desktop that declares `game` itself (`var game = new Game();`) runs in the page and in the
// mini game as on the desktop.
TEST(WebPage, ScriptThatDeclaresGameRunsAsOnTheDesktop) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/vargame");
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"), "\"checks\": [\"ready\"]"), {"ready"});
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(180000);
    const ProcessResult r =
        testsupport::runProcess({"node", "--experimental-vm-modules", std::string(WEB_TEST_DIR) + "/wx_runtime.mjs",
                                 sandbox.exportAs("/bw", "wx").string(), "start"},
                                options);
    expectChecksPassed(r.out + (r.exitCode == 0 ? "" : "FAIL harness: exit " + std::to_string(r.exitCode)), {"start"});
}

// The mini game's sound rests while WeChat hides the game (wx.onHide) and comes back when it shows it (wx.onShow); a
// tap right after the show is heard though the sound is still resuming, and quick hide/show pairs ending hidden
// leave it suspended.
TEST(WebPage, WeixinSoundRestsWhileHidden) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/sound");
    addSoundFiles(sandbox.root() / "projects/sound/resource/sound");
    if (HasFatalFailure()) return;
    const fs::path wx = sandbox.exportAs("/bw", "wx", "/p");
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(180000);
    const ProcessResult r = testsupport::runProcess(
        {"node", "--experimental-vm-modules", std::string(WEB_TEST_DIR) + "/wx_runtime.mjs", wx.string(), "sound"},
        options);
    const std::string failed = r.exitCode == 0 ? "" : "FAIL harness: exit " + std::to_string(r.exitCode) + "\n" + r.err;
    expectChecksPassed(r.out + failed, {"start", "wxmusic", "hideshow"});
}

// On a phone whose browser lets media play only from a gesture, as iOS Safari and some Android browsers do: the music
// asked for at the game's first frame is heard within 0.5 s of the first tap.
TEST(WebPage, MusicStartsAtTheFirstTapWhereMediaWaitsForAGesture) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/music");
    fs::create_directories(sandbox.root() / "projects/music/resource/sound");
    soxTone(sandbox.root() / "projects/music/resource/sound/music.ogg", "20", "2", "220");
    if (HasFatalFailure()) return;
    const fs::path page = sandbox.exportAs("/bh", "html");
    for (const char* agent :
         {"Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) "
          "Version/17.5 Mobile/15E148 Safari/604.1",
          "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Mobile "
          "Safari/537.36"})
        expectChecksPassed(pageChecks(page, std::string("\"checks\": [\"gesturemusic\"], \"browserFlags\": "
                                                        "[\"--autoplay-policy=user-gesture-required\"], "
                                                        "\"userAgent\": \"") +
                                                agent + "\""),
                           {"gesturemusic"});
}

// A page whose Data/ is sent from another origin that allows it: its music and a long effect that streams are heard.
TEST(WebPage, SoundPlaysFromAnotherOriginThatAllowsIt) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/tapsound");
    const fs::path sound = tapSounds(sandbox);
    soxTone(sound / "music.ogg", "20", "2", "220");
    soxTone(sound / "long.ogg", "24", "2", "440");
    if (HasFatalFailure()) return;
    const fs::path page = sandbox.exportAs("/bh", "html");
    expectChecksPassed(pageChecks(page, "\"checks\": [\"crossorigin\"], \"dataElsewhere\": true"), {"crossorigin"});
    // A server that does not allow it is named.
    expectChecksPassed(pageChecks(page, "\"checks\": [\"corsrefused\"], \"dataElsewhere\": \"refuses\""),
                       {"corsrefused"});
}

// Music longer than the page keeps decoded loops without a gap at its loop point, decoded by the page's music worker;
// an export without the worker decodes it on the main thread, as gapless.
TEST(WebPage, LongMusicLoopsWithoutAGap) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/tapsound");
    const fs::path sound = tapSounds(sandbox);
    soxTone(sound / "loop.ogg", "30", "2", "220");
    if (HasFatalFailure()) return;
    const fs::path page = sandbox.exportAs("/bh", "html");
    ASSERT_TRUE(fs::exists(page / "corvex-audio.js"));
    expectChecksPassed(pageChecks(page, "\"checks\": [\"loopgap\"]"), {"loopgap"});
    fs::remove(page / "corvex-audio.js");
    expectChecksPassed(pageChecks(page, "\"checks\": [\"loopgap\"], \"musicDecodedOn\": \"page\""), {"loopgap"});
}

// A burst of first plays of an effect whose file is still decoding takes that effect's places, not a long effect's.
TEST(WebPage, BurstOfFirstPlaysKeepsALongEffect) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/tapsound");
    const fs::path sound = tapSounds(sandbox);
    std::ofstream(sound / "click2.wav", std::ios::binary) << audiotest::toneWav(880, 0.1, 0.15);
    soxTone(sound / "ambient.ogg", "30", "2", "220");
    if (HasFatalFailure()) return;
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"), "\"checks\": [\"burstfirst\"]"), {"burstfirst"});
}

// A file the browser cannot read, played as music, is refused with the desktop's reason.
TEST(WebPage, JunkMusicIsRefusedAsOnTheDesktop) {
    SKIP_WITHOUT_BROWSER_ENGINE();
    PageSandbox sandbox("web/tapsound");
    const fs::path sound = tapSounds(sandbox);
    std::string junk(256 << 10, '\0');
    uint32_t x = 12345;
    for (char& c : junk) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    std::ofstream(sound / "junk.mp3", std::ios::binary) << junk;
    testsupport::TempDir work;
    const fs::path desktop = work.path() / "desktop.txt";
    std::ofstream(desktop) << desktopSoundLines(sound, {"sound/junk.mp3"}, "playMusic");
    expectChecksPassed(pageChecks(sandbox.exportAs("/bh", "html"),
                                  "\"checks\": [\"musicjunk\"], \"desktopLines\": " + quoted(desktop)),
                       {"musicjunk"});
}
