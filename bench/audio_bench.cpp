// How much starting music holds a game: a game at 60 updates a second calls playMusic of a two-minute OGG (stereo,
// 44.1 kHz, made with sox) in its 120th update. Printed for desktop Corvex (private X server, OpenAL's null output)
// and for the page exported by the IDE (headless Chromium): the update interval that holds the call, the one before
// it, the median of the 58 before that, the call itself, and the ratio of the frame with the call to the median.
// Goal: the call adds no more than one frame's time (the ratio stays under 2).
//
// Run: build/bin/audio_bench
// Needs sox, the browser engine in build/bin/CreateHtml (scripts/build-web.sh), chromium, node and Xvfb.
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "bench/bench_size.h"
#include "bench/web_export.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

const char kScript[] = R"JS(
game.initSize(400, 300);
var audio = new Audio();
var scene = new Scene();
scene.setColor(0.2, 0.3, 0.4, 1);
var updates = 0, last = 0, intervals = [], callMs = 0;
scene.upDate(function () {
    var now = Date.now();
    if (last) intervals.push(now - last);
    last = now;
    if (++updates === 120) {
        audio.playMusic('long.ogg');
        callMs = Date.now() - now;
    }
    if (updates === 125) {
        // intervals[k] ends at update k + 2: the call's interval ends at update 121.
        var before = intervals.slice(60, 118).sort(function (a, b) { return a - b; });
        log('playMusic interval ' + intervals[119] + ' ms, before ' + intervals[118] + ' ms, median ' +
            before[before.length >> 1] + ' ms, call ' + callMs + ' ms');
    }
});
game.pushScene(scene);
game.run();
)JS";

struct Figures {
    double with = -1, before = -1, median = -1, call = -1;
    bool ok() const { return with >= 0 && before >= 0 && median > 0 && call >= 0; }
};

Figures parse(const std::string& out) {
    std::smatch m;
    Figures f;
    if (std::regex_search(
            out, m, std::regex("playMusic interval (\\d+) ms, before (\\d+) ms, median (\\d+) ms, call (\\d+) ms")))
        f = {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
    return f;
}

Figures desktop(const XvfbServer& xvfb, const fs::path& ogg) {
    TempDir dir;
    const std::string corvex = copyCorvexTo(dir);
    fs::create_directories(dir.path() / "Data");
    fs::copy_file(ogg, dir.path() / "Data/long.ogg");
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}, {"LC_ALL", "C.UTF-8"}, {"ALSOFT_DRIVERS", "null"}};
    options.timeout = std::chrono::milliseconds(120000);
    Process game({corvex, writeMainOnlyProject(dir, kScript)}, options);
    X11Client x(xvfb.display());
    const unsigned long window = x.waitForWindow(game);
    Figures f;
    waitUntil([&] { return (f = parse(game.outSoFar())).ok() || !game.running(); }, options.timeout);
    if (window) x.requestClose(window);
    const ProcessResult r = game.wait();
    if (!f.ok()) std::fprintf(stderr, "audio_bench: Corvex gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return f;
}

Figures page(const fs::path& ogg) {
    TempDir dir;
    const fs::path out = benchweb::exportPage(dir, kScript, {{ogg, "long.ogg"}}, "audio_bench");
    if (out.empty()) return {};
    ProcessOptions options;
    options.env["CORVEX_PEERS"] = CORVEX_PEERS_DIR;
    options.timeout = std::chrono::milliseconds(180000);
    const ProcessResult r =
        runProcess({"node", std::string(BENCH_DIR) + "/web_audio_page.mjs", out.string(), "150"}, options);
    const Figures f = parse(r.out);
    if (!f.ok())
        std::fprintf(stderr, "audio_bench: the page gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return f;
}

void print(const char* where, const Figures& f) {
    std::printf(
        "%-8s frame with playMusic %5.0f ms, frame before %4.0f ms, median frame %4.0f ms, call %5.0f ms; "
        "with/median %.2f\n",
        where, f.with, f.before, f.median, f.call, f.with / f.median);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);
    const int seconds = benchSize(120, 5);
    TempDir input;
    const fs::path ogg = input.path() / "long.ogg";
    const ProcessResult made = runProcess({"sox", "-n", "-r", "44100", "-c", "2", ogg.string(), "synth",
                                           std::to_string(seconds), "sine", "220", "sine", "330", "vol", "0.3"});
    // The input is what the figure claims: an Ogg Vorbis file of that length.
    const ProcessResult length = runProcess({"soxi", "-D", ogg.string()});
    const double duration = std::atof(length.out.c_str());
    if (made.exitCode != 0 || readFile(ogg).compare(0, 4, "OggS") != 0 || duration < seconds - 0.1 ||
        duration > seconds + 0.1) {
        std::fprintf(stderr, "audio_bench: sox did not make a %d s OGG (%s)\n%s\n", seconds, length.out.c_str(),
                     made.err.c_str());
        return 1;
    }
    std::printf("playMusic of a %d s stereo OGG (%.0f KB) in a game's 120th update\n", seconds,
                static_cast<double>(fs::file_size(ogg)) / 1024);
    int failures = 0;
    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "audio_bench: Xvfb did not start\n");
        return 1;
    }
    const Figures d = desktop(xvfb, ogg);
    if (d.ok())
        print("desktop", d);
    else
        ++failures;
    if (!fs::exists(fs::path(CORVEX_BIN_DIR) / "CreateHtml/corvex.wasm")) {
        std::fprintf(stderr, "audio_bench: no browser engine in %s/CreateHtml (run scripts/build-web.sh)\n",
                     CORVEX_BIN_DIR);
        return 1;
    }
    const Figures p = page(ogg);
    if (p.ok())
        print("page", p);
    else
        ++failures;
    return failures ? 1 : 0;
}
