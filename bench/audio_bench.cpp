// How much playing sound holds a game at 60 updates a second, in desktop Corvex (private X server, OpenAL's null
// output) and in the page exported by the IDE (headless Chromium). In the game's updates, each against the frame
// before it:
//   - the first play: playMusic of a two-minute stereo OGG in update 120, and the worst of the 10 frames after it;
//   - 257 plays of one new 0.3 s WAV in one update;
//   - first plays of 32 distinct 1 s OGG effects in one update;
//   - 64 first plays of one new 1 s OGG effect in one update;
//   - a play of 2 MB of junk named .mp3;
//   - 300 plays of the (now kept) WAV at 300 volumes in one update, and 257 plays of it at one volume;
//   - first plays of 24 distinct 24 s stereo OGG effects in one update, and the same 24 again 60 updates later;
//   - 300 first plays of one new short WAV (a click) in one update;
// and, on the desktop, the resident memory after 24 distinct effects of 4.2 MB decoded each have played twice
// (against the game's memory just before them; the engine keeps at most 64 MB of decoded effects); in the page, the
// tab's memory before the 24 long OGG effects and with both plays of each under way (at most 64 MB decoded, plus
// what streams).
// Then, as a player hears it, in both: the time from playMusic to the first sample heard for a two-minute stereo OGG
// and MP3 (the desktop's from OpenAL's wave output, which mixes in real time; the page's from a tap on its audio
// thread), and the resident memory with five two-minute tracks playing at once against the memory before (the
// game's on the desktop, the tab's renderer in the page). In the page also: the longest silence over the loop point of
// a 30 s stereo OGG looped as music, and, in a browser that lets media play only from a gesture (as iOS Safari does),
// the time from the first tap to the first sample of music asked for before it, and the time from the first frame of
// a game that asks for music there to its first sample heard.
// With an argument, a number of minutes N (10 for the figure), the page also plays a game for N minutes as a player
// would: the music changed every 30 s (stopped, the next of five two-minute tracks asked), 16 effects a second (33
// short ones in turn), a 24 s effect every 5 s (4 in turn); the tab's memory floor (the least resident memory of its
// renderers, read every second) at the start and over each minute, and its growth a minute after the first.
// Each with the worst of the 10 frames after it. Goals: no play adds more than a frame to the frame that asks, nor
// to those after (the ratios stay under 2); music is heard within 0.5 s of playMusic and of the first tap; no gap
// over 5 ms at the loop point.
//
// Run: build/bin/audio_bench [minutes]
// Needs sox, the browser engine in build/bin/CreateHtml (scripts/build-web.sh), chromium, node and Xvfb.
#include <QCoreApplication>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "bench/bench_size.h"
#include "bench/web_export.h"
#include "tests/runtime/engine/audio/wav_util.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

constexpr int kDistinct = 32;
constexpr int kBig = 24;
constexpr int kLong = 24;
constexpr int kEvents = 10;

// The game: each event in its own update, its frame timed from the start of that update to the start of the next.
// `withBig` adds the 24 long effects, played twice `gap` updates apart, with a line before and after for the memory.
std::string script(bool withBig, int gap) {
    return std::string("var withBig = ") + (withBig ? "true" : "false") + ", gap = " + std::to_string(gap) + ";\n" +
           R"JS(
game.initSize(400, 300);
var audio = new Audio();
var scene = new Scene();
scene.setColor(0.2, 0.3, 0.4, 1);
var updates = 0, stamps = [], calls = [];
function busy(ms) { var t = Date.now(); while (Date.now() - t < ms) {} }
var events = {
    120: ['first', function () { audio.playMusic('long.ogg'); }],
    160: ['p257', function () { for (var i = 0; i < 257; i++) audio.playSound('shot.wav'); }],
    200: ['d32', function () { for (var i = 0; i < 32; i++) audio.playSound('d' + i + '.ogg'); }],
    240: ['one64', function () { for (var i = 0; i < 64; i++) audio.playSound('one.ogg'); }],
    280: ['junk', function () { audio.playSound('junk.mp3'); }],
    300: ['v300', function () {
        for (var i = 0; i < 300; i++) { audio.setSoundVolume(0.2 + i / 1000); audio.playSound('shot.wav'); }
        audio.setSoundVolume(1);
    }],
    320: ['k257', function () { for (var i = 0; i < 257; i++) audio.playSound('shot.wav'); }],
    339: ['', function () { log('audio_bench tab before24'); }],
    340: ['long24', function () { for (var i = 0; i < 24; i++) audio.playSound('long' + i + '.ogg'); }],
    400: ['again24', function () { for (var i = 0; i < 24; i++) audio.playSound('long' + i + '.ogg'); }],
    430: ['', function () { log('audio_bench tab with48'); }],
    440: ['f300', function () { for (var i = 0; i < 300; i++) audio.playSound('click.wav'); }]
};
var last = 460;
function frame(u) { return stamps[u + 1] - stamps[u]; }
scene.upDate(function () {
    stamps[++updates] = Date.now();
    if (events[updates]) {
        events[updates][1]();
        calls[updates] = Date.now() - stamps[updates];
    }
    if (updates === last) {
        audio.stopMusic();
        var line = 'audio_bench';
        for (var u in events) {
            if (!events[u][0]) continue;
            var at = +u, worst = 0;
            for (var k = at + 1; k <= at + 10; k++) worst = Math.max(worst, frame(k));
            line += ' ' + events[u][0] + ' ' + frame(at) + ' ' + frame(at - 1) + ' ' + worst + ' ' + calls[at];
        }
        log(line);
        if (!withBig) log('audio_bench end');
    }
    if (!withBig) return;
    // The memory is read by the bench while the game waits.
    if (updates === last + 10) { log('audio_bench rss before'); busy(500); }
    if (updates === last + 11 || updates === last + 11 + gap)
        for (var i = 0; i < 24; i++) audio.playSound('big' + i + '.wav');
    if (updates === last + 11 + 2 * gap) { log('audio_bench rss after'); busy(500); log('audio_bench end'); }
});
game.pushScene(scene);
game.run();
)JS";
}

// The music game, for the time from playMusic to the first sample heard and the memory with five tracks: each track
// of `first` at update 60 + 240 k (the time since the Audio was made logged first), stopped 180 updates later; then the
// five tracks at once, a line before them and one 180 updates after for the memory.
std::string musicScript(const std::vector<std::string>& first, const std::vector<std::string>& five) {
    std::string list = "var first = [", tracks = "var five = [";
    for (const std::string& t : first) list += "'" + t + "',";
    for (const std::string& t : five) tracks += "'" + t + "',";
    return list + "];\n" + tracks + "];\n" + R"JS(
game.initSize(400, 300);
var audio = new Audio(), made = Date.now();
var scene = new Scene();
var updates = 0;
function busy(ms) { var t = Date.now(); while (Date.now() - t < ms) {} }
var last = 60 + 240 * first.length;
scene.upDate(function () {
    updates++;
    var k = Math.floor((updates - 60) / 240), at = (updates - 60) % 240;
    if (updates >= 60 && k < first.length && at === 0) {
        log('audio_bench music ' + first[k] + ' ' + (Date.now() - made));
        audio.playMusic(first[k]);
    }
    if (updates >= 60 && k < first.length && at === 180) audio.stopMusic();
    if (updates === last) { log('audio_bench rss before'); busy(500); }
    if (updates === last + 1) five.forEach(function (t) { audio.playMusic(t); });
    if (updates === last + 181) { log('audio_bench rss after'); busy(500); audio.stopMusic(); log('audio_bench end'); }
});
game.pushScene(scene);
game.run();
)JS";
}

// The long game: music asked at its first frame and then every 30 s by the clock; with `minutes`, the effects as well
// (see the top) and a line at each minute, "audio_bench long end" after the last.
std::string longScript(long minutes) {
    return "var minutes = " + std::to_string(minutes) + ";\n" + R"JS(
game.initSize(400, 300);
var audio = new Audio();
var scene = new Scene();
var start = 0, played = -1, track = -1, long = -1, minute = -1;
var effects = ['shot.wav'];
for (var i = 0; i < 32; i++) effects.push('d' + i + '.ogg');
scene.upDate(function () {
    if (!start) {
        start = Date.now();
        log('audio_bench first frame ' + start);
    }
    var t = (Date.now() - start) / 1000;
    if (Math.floor(t / 30) !== track) {
        track = Math.floor(t / 30);
        audio.stopMusic();
        audio.playMusic('track' + track % 5 + '.ogg');
    }
    if (!minutes) return;
    for (var n = Math.floor(t * 16); played < n;) audio.playSound(effects[++played % effects.length]);
    if (Math.floor(t / 5) !== long) {
        long = Math.floor(t / 5);
        audio.playSound('long' + long % 4 + '.ogg');
    }
    if (Math.floor(t / 60) !== minute) {
        minute = Math.floor(t / 60);
        log('audio_bench minute ' + minute);
    }
    if (minute === minutes) {
        audio.stopMusic();
        log('audio_bench long end');
        minutes = 0;
    }
});
game.pushScene(scene);
game.run();
)JS";
}

struct Event {
    std::string name;
    double with = -1, before = -1, worst = -1, call = -1;
};

std::vector<Event> parse(const std::string& out) {
    std::vector<Event> events;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("audio_bench((?: \\w+ \\d+ \\d+ \\d+ \\d+)+)"))) return events;
    const std::string list = m[1];
    const std::regex one(" (\\w+) (\\d+) (\\d+) (\\d+) (\\d+)");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), one); it != std::sregex_iterator(); ++it)
        events.push_back(
            {(*it)[1], std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), std::stod((*it)[5])});
    return events;
}

// Resident and peak memory of the process, in MB.
std::pair<double, double> memoryOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    double rss = -1, peak = -1;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) rss = std::stod(line.substr(6)) / 1024;
        if (line.rfind("VmHWM:", 0) == 0) peak = std::stod(line.substr(6)) / 1024;
    }
    return {rss, peak};
}

struct Inputs {
    std::vector<std::pair<fs::path, std::string>> small;  // (file, name in Data/), for both
    std::vector<std::pair<fs::path, std::string>> big;    // desktop only
    std::vector<std::pair<fs::path, std::string>> music;  // the two-minute tracks, for both
};

struct Figures {
    std::vector<Event> events;
    double rssBefore = -1, rssAfter = -1, peakAfter = -1;
    bool ok(bool withBig) const { return events.size() == kEvents && (!withBig || rssAfter > 0); }
};

Figures desktop(const XvfbServer& xvfb, const Inputs& in) {
    TempDir dir;
    const std::string corvex = copyCorvexTo(dir);
    fs::create_directories(dir.path() / "Data");
    for (const auto& [from, name] : in.small) fs::copy_file(from, dir.path() / "Data" / name);
    for (const auto& [from, name] : in.big) fs::create_hard_link(from, dir.path() / "Data" / name);
    for (const auto& [from, name] : in.music) fs::create_hard_link(from, dir.path() / "Data" / name);
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}, {"LC_ALL", "C.UTF-8"}, {"ALSOFT_DRIVERS", "null"}};
    options.timeout = std::chrono::milliseconds(120000);
    Process game({corvex, writeMainOnlyProject(dir, script(true, benchSize(400, 40)))}, options);
    X11Client x(xvfb.display());
    const unsigned long window = x.waitForWindow(game);
    Figures f;
    const auto seen = [&](const char* line) {
        return waitUntil([&] { return game.outSoFar().find(line) != std::string::npos || !game.running(); },
                         options.timeout) &&
               game.running();
    };
    if (seen("audio_bench rss before")) f.rssBefore = memoryOf(game.pid()).first;
    if (seen("audio_bench rss after")) std::tie(f.rssAfter, f.peakAfter) = memoryOf(game.pid());
    seen("audio_bench end");
    f.events = parse(game.outSoFar());
    if (window) x.requestClose(window);
    const ProcessResult r = game.wait();
    // The junk is what its figure claims: a file the decoder refuses.
    if (r.err.find("junk.mp3: not a decodable MP3 file") == std::string::npos) {
        std::fprintf(stderr, "audio_bench: the junk file was not refused as junk:\n%s\n", r.err.c_str());
        f.events.clear();
    }
    if (!f.ok(true))
        std::fprintf(stderr, "audio_bench: Corvex gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return f;
}

// Time from playMusic to the first sample heard, per track, and the memory before and with the five tracks.
struct MusicFigures {
    std::vector<std::pair<std::string, double>> firstSound;  // (track, ms)
    double rssBefore = -1, rssAfter = -1;
    double loopGapMs = -1, firstTapMs = -1, firstFrameMs = -1;  // the page's
    std::vector<double> floors;                                  // the page's (MB): at the start, then each minute
    bool ok(size_t tracks) const { return firstSound.size() == tracks && rssAfter > 0; }
};

// Desktop Corvex with OpenAL's wave output, which mixes in real time from the moment the device opens: a sample's
// place in the capture is its time since the Audio was made.
MusicFigures desktopMusic(const XvfbServer& xvfb, const Inputs& in, const std::vector<std::string>& first,
                          const std::vector<std::string>& five) {
    TempDir dir;
    const std::string corvex = copyCorvexTo(dir);
    fs::create_directories(dir.path() / "Data");
    for (const auto& [from, name] : in.music) fs::create_hard_link(from, dir.path() / "Data" / name);
    const fs::path capture = dir.path() / "capture.wav";
    dir.write("alsoft.conf", "[general]\ndrivers=wave\n[wave]\nfile=" + capture.string() + "\n");
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()},
                   {"LC_ALL", "C.UTF-8"},
                   {"ALSOFT_CONF", (dir.path() / "alsoft.conf").string()}};
    options.timeout = std::chrono::milliseconds(120000);
    Process game({corvex, writeMainOnlyProject(dir, musicScript(first, five))}, options);
    X11Client x(xvfb.display());
    const unsigned long window = x.waitForWindow(game);
    MusicFigures f;
    const auto seen = [&](const char* line) {
        return waitUntil([&] { return game.outSoFar().find(line) != std::string::npos || !game.running(); },
                         options.timeout) &&
               game.running();
    };
    if (seen("audio_bench rss before")) f.rssBefore = memoryOf(game.pid()).first;
    if (seen("audio_bench rss after")) f.rssAfter = memoryOf(game.pid()).first;
    seen("audio_bench end");
    if (window) x.requestClose(window);
    const ProcessResult r = game.wait();
    int channels = 0, rate = 0;
    const std::vector<float> left = audiotest::captureLeft(readFile(capture), channels, rate);
    const std::regex asked("audio_bench music (\\S+) (\\d+)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), asked); rate > 0 && it != std::sregex_iterator();
         ++it) {
        const size_t from = static_cast<size_t>(std::stod((*it)[2]) / 1000 * rate);
        size_t at = from;
        while (at < left.size() && std::fabs(left[at]) < 0.01f) ++at;
        if (at < left.size()) f.firstSound.push_back({(*it)[1], (at - from) * 1000.0 / rate});
    }
    if (!f.ok(first.size()))
        std::fprintf(stderr, "audio_bench: the desktop's music gave no figure (exit %d, capture %zu samples)\n%s\n",
                     r.exitCode, left.size(), r.err.c_str());
    return f;
}

Figures page(const Inputs& in, const std::vector<std::string>& first, const std::vector<std::string>& five,
             const std::string& loop, MusicFigures& music) {
    TempDir dir;
    std::vector<std::pair<fs::path, std::string>> data = in.small;
    data.insert(data.end(), in.music.begin(), in.music.end());
    const fs::path out = benchweb::exportPage(dir, script(false, 0), data, "audio_bench");
    if (out.empty()) return {};
    const auto joined = [](const std::vector<std::string>& list) {
        std::string text;
        for (const std::string& t : list) text += (text.empty() ? "" : ",") + t;
        return text;
    };
    ProcessOptions options;
    options.env["CORVEX_PEERS"] = CORVEX_PEERS_DIR;
    options.timeout = std::chrono::milliseconds(240000);
    const ProcessResult r = runProcess({"node", std::string(BENCH_DIR) + "/web_audio_page.mjs", out.string(), "150",
                                        joined(first), joined(five), loop},
                                       options);
    Figures f;
    f.events = parse(r.out);
    std::smatch m;
    const std::regex heard("audio_bench firstsound (\\S+) (\\d+)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), heard); it != std::sregex_iterator(); ++it)
        music.firstSound.push_back({(*it)[1], std::stod((*it)[2])});
    if (std::regex_search(r.out, m, std::regex("audio_bench loopgap \\S+ ([\\d.]+)")))
        music.loopGapMs = std::stod(m[1]);
    if (std::regex_search(r.out, m, std::regex("audio_bench firsttap \\S+ (\\d+)")))
        music.firstTapMs = std::stod(m[1]);
    if (std::regex_search(r.out, m, std::regex("audio_bench long24 memory (\\d+) (\\d+)"))) {
        f.rssBefore = std::stod(m[1]);
        f.rssAfter = std::stod(m[2]);
    }
    if (std::regex_search(r.out, m, std::regex("audio_bench tracks \\d+ (\\d+) (\\d+)"))) {
        music.rssBefore = std::stod(m[1]);
        music.rssAfter = std::stod(m[2]);
    }
    if (!f.ok(false) || !music.ok(first.size()) || r.exitCode != 0)
        std::fprintf(stderr, "audio_bench: the page gave no figure (exit %d)\n%s\n%s\n", r.exitCode, r.out.c_str(),
                     r.err.c_str());
    return f;
}

// The page's long game: the time from its first frame to the first sample of the music asked there, and with `minutes`
// the tab's memory floors.
bool pageLong(const Inputs& in, long minutes, MusicFigures& music) {
    TempDir dir;
    std::vector<std::pair<fs::path, std::string>> data = in.small;
    data.insert(data.end(), in.music.begin(), in.music.end());
    const fs::path out = benchweb::exportPage(dir, longScript(minutes), data, "audio_bench");
    if (out.empty()) return false;
    ProcessOptions options;
    options.env["CORVEX_PEERS"] = CORVEX_PEERS_DIR;
    options.timeout = std::chrono::milliseconds((240 + 90 * minutes) * 1000);
    const ProcessResult r = runProcess({"node", std::string(BENCH_DIR) + "/web_audio_page.mjs", "--long", out.string(),
                                        std::to_string(120 + 80 * minutes), std::to_string(minutes)},
                                       options);
    std::smatch m;
    if (std::regex_search(r.out, m, std::regex("audio_bench firstframe (\\d+)"))) music.firstFrameMs = std::stod(m[1]);
    const std::regex floor("audio_bench floor (\\d+) ([\\d.]+)");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), floor); it != std::sregex_iterator(); ++it)
        music.floors.push_back(std::stod((*it)[2]));
    const bool ok = r.exitCode == 0 && music.firstFrameMs >= 0 &&
                    (minutes == 0 || music.floors.size() == static_cast<size_t>(minutes) + 1);
    if (!ok)
        std::fprintf(stderr, "audio_bench: the page's long game gave no figure (exit %d)\n%s\n%s\n", r.exitCode,
                     r.out.c_str(), r.err.c_str());
    return ok;
}

void printMusic(const char* where, const MusicFigures& m, const char* memoryOf) {
    for (const auto& [track, ms] : m.firstSound)
        std::printf("%-8s playMusic to the first sample heard, %-10s %5.0f ms\n", where, track.c_str(), ms);
    std::printf("%-8s resident memory (%s) before five two-minute tracks %.0f MB, with the five playing %.0f MB "
                "(+%.0f MB)\n",
                where, memoryOf, m.rssBefore, m.rssAfter, m.rssAfter - m.rssBefore);
    if (m.loopGapMs >= 0)
        std::printf("%-8s longest silence over the loop point of a 30 s stereo OGG looped as music %.1f ms\n", where,
                    m.loopGapMs);
    if (m.firstTapMs >= 0)
        std::printf(
            "%-8s media only from a gesture: the first tap to the first sample of music asked before it %.0f ms\n",
            where, m.firstTapMs);
    if (m.firstFrameMs >= 0)
        std::printf("%-8s music asked at a game's first frame, to its first sample heard %.0f ms\n", where,
                    m.firstFrameMs);
    if (m.floors.size() > 2) {
        std::printf("%-8s the tab's memory floor over a %zu-minute game, MB: start %.0f, each minute", where,
                    m.floors.size() - 1, m.floors[0]);
        for (size_t i = 1; i < m.floors.size(); ++i) std::printf(" %.0f", m.floors[i]);
        std::printf("\n%-8s the floor's growth after the first minute %.2f MB a minute\n", where,
                    (m.floors.back() - m.floors[1]) / double(m.floors.size() - 2));
    }
    std::fflush(stdout);
}

void print(const char* where, const Figures& f) {
    static const std::map<std::string, std::string> labels = {
        {"first", "first play (playMusic)"},
        {"p257", "257 plays of one new WAV"},
        {"d32", "32 distinct new OGG effects"},
        {"one64", "64 first plays of one OGG"},
        {"junk", "2 MB junk .mp3"},
        {"v300", "300 plays of it at 300 volumes"},
        {"k257", "257 plays of it at one volume"},
        {"long24", "24 distinct 24 s OGG effects"},
        {"again24", "the same 24 again"},
        {"f300", "300 first plays of a new click"},
    };
    for (const Event& e : f.events) {
        std::printf("%-8s %-30s frame %5.0f ms, frame before %4.0f ms, ratio %5.2f", where, labels.at(e.name).c_str(),
                    e.with, e.before, e.with / std::max(1.0, e.before));
        std::printf(" (the calls %3.0f ms); worst of the 10 after %4.0f ms, ratio %5.2f\n", e.call, e.worst,
                    e.worst / std::max(1.0, e.before));
    }
    if (f.rssAfter > 0 && f.peakAfter < 0)
        std::printf("%-8s resident memory (the tab's renderers) before the 24 long effects %.0f MB, with both plays of "
                    "each under way %.0f MB (+%.0f MB)\n",
                    where, f.rssBefore, f.rssAfter, f.rssAfter - f.rssBefore);
    else if (f.rssAfter > 0)
        std::printf(
            "%-8s resident memory before the 24 long effects %.0f MB, after two plays of each %.0f MB (+%.0f MB), "
            "peak %.0f MB\n",
            where, f.rssBefore, f.rssAfter, f.rssAfter - f.rssBefore, f.peakAfter);
    std::fflush(stdout);
}

bool run(const std::vector<std::string>& argv) {
    const ProcessResult r = runProcess(argv);
    if (r.exitCode != 0) std::fprintf(stderr, "audio_bench: %s failed: %s\n", argv[0].c_str(), r.err.c_str());
    return r.exitCode == 0;
}

double soxSeconds(const fs::path& file) {
    return std::atof(runProcess({"soxi", "-D", file.string()}).out.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);
    const int seconds = benchSize(120, 5);
    char* end = nullptr;
    const long minutes = argc > 1 ? std::strtol(argv[1], &end, 10) : 0;
    if (argc > 2 || (argc > 1 && (end == argv[1] || *end)) || minutes < 0 || minutes > 600) {
        std::fprintf(stderr, "usage: audio_bench [minutes of the page's long game, 10 for the figure]\n");
        return 2;
    }
    TempDir input;
    const fs::path ogg = input.path() / "long.ogg", effect = input.path() / "effect.ogg", mp3 = input.path() / "long.mp3";
    const fs::path shot = input.path() / "shot.wav", junk = input.path() / "junk.mp3", big = input.path() / "big.wav";
    const fs::path longEffect = input.path() / "effect24.ogg", loop = input.path() / "loop30.ogg";
    if (!run({"sox", "-n", "-r", "44100", "-c", "2", ogg.string(), "synth", std::to_string(seconds), "sine", "220",
              "sine", "330", "vol", "0.3"}) ||
        !run({"sox", "-n", "-r", "44100", "-c", "2", effect.string(), "synth", "1", "sine", "660", "vol", "0.3"}) ||
        !run({"sox", "-n", "-r", "44100", "-c", "2", longEffect.string(), "synth", "24", "sine", "550", "vol", "0.3"}) ||
        !run({"sox", "-n", "-r", "44100", "-c", "2", loop.string(), "synth", std::to_string(benchSize(30, 3)), "sine",
              "220", "vol", "0.3"}) ||
        !run({"sox", "-n", "-r", "44100", "-c", "2", mp3.string(), "synth", std::to_string(seconds), "sine", "220",
              "sine", "330", "vol", "0.3"}))
        return 1;
    input.write("shot.wav", audiotest::toneWav(880, 0.3, 0.3));
    input.write("click.wav", audiotest::toneWav(1200, 0.05, 0.3));
    std::string bytes(2 << 20, '\0');
    uint32_t x = 12345;
    for (char& c : bytes) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    input.write("junk.mp3", bytes);
    // 4.2 MB of samples each: 6 s of 16-bit stereo at 176.4 kHz (at 44.1 kHz it would take 24 s to play).
    const double bigSeconds = benchSize(6.0, 0.5);
    std::string samples;
    for (int i = 0, n = static_cast<int>(bigSeconds * 176400); i < n; ++i) {
        const auto v =
            static_cast<uint16_t>(static_cast<int16_t>(std::lround(600 * std::sin(2 * M_PI * 440 * i / 176400.0))));
        audiotest::put16(samples, v);
        audiotest::put16(samples, v);
    }
    input.write("big.wav", audiotest::wav(2, 16, 176400, samples));

    // The input is what the figures claim.
    const double duration = soxSeconds(ogg);
    if (readFile(ogg).compare(0, 4, "OggS") != 0 || duration < seconds - 0.1 || duration > seconds + 0.1 ||
        std::abs(soxSeconds(mp3) - seconds) > 0.2 ||
        !(readFile(mp3).compare(0, 3, "ID3") == 0 || static_cast<unsigned char>(readFile(mp3)[0]) == 0xFF) ||
        readFile(effect).compare(0, 4, "OggS") != 0 || std::abs(soxSeconds(effect) - 1) > 0.05 ||
        readFile(longEffect).compare(0, 4, "OggS") != 0 || std::abs(soxSeconds(longEffect) - 24) > 0.05 ||
        std::abs(soxSeconds(shot) - 0.3) > 0.01 || fs::file_size(junk) != size_t(2 << 20) ||
        std::abs(soxSeconds(big) - bigSeconds) > 0.01 || (!benchSmoke() && samples.size() < size_t(4) << 20)) {
        std::fprintf(stderr, "audio_bench: the input files are not what the figures claim (music %.2f s)\n", duration);
        return 1;
    }
    Inputs in;
    in.small = {{shot, "shot.wav"}, {effect, "one.ogg"}, {junk, "junk.mp3"}, {input.path() / "click.wav", "click.wav"}};
    for (int i = 0; i < kDistinct; ++i) in.small.push_back({effect, "d" + std::to_string(i) + ".ogg"});
    for (int i = 0; i < kLong; ++i) in.small.push_back({longEffect, "long" + std::to_string(i) + ".ogg"});
    for (int i = 0; i < kBig; ++i) in.big.push_back({big, "big" + std::to_string(i) + ".wav"});
    in.music = {{ogg, "long.ogg"}, {mp3, "long.mp3"}};
    for (int i = 0; i < 5; ++i) in.music.push_back({ogg, "track" + std::to_string(i) + ".ogg"});
    in.music.push_back({loop, "loop30.ogg"});
    std::printf(
        "A game at 60 updates a second; music: a %d s stereo OGG (%.0f KB); long effects: %.1f MB decoded each\n",
        seconds, static_cast<double>(fs::file_size(ogg)) / 1024, samples.size() / 1e6);

    int failures = 0;
    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "audio_bench: Xvfb did not start\n");
        return 1;
    }
    const std::vector<std::string> first = {"long.ogg", "long.mp3"};
    const std::vector<std::string> five = {"track0.ogg", "track1.ogg", "track2.ogg", "track3.ogg", "track4.ogg"};
    const Figures d = desktop(xvfb, in);
    if (d.ok(true))
        print("desktop", d);
    else
        ++failures;
    const MusicFigures dm = desktopMusic(xvfb, in, first, five);
    if (dm.ok(first.size()))
        printMusic("desktop", dm, "the game");
    else
        ++failures;
    if (!fs::exists(fs::path(CORVEX_BIN_DIR) / "CreateHtml/corvex.wasm")) {
        std::fprintf(stderr, "audio_bench: no browser engine in %s/CreateHtml (run scripts/build-web.sh)\n",
                     CORVEX_BIN_DIR);
        return 1;
    }
    MusicFigures pm;
    const Figures p = page(in, first, five, "loop30.ogg:" + std::to_string(benchSize(30, 3)), pm);
    if (p.ok(false))
        print("page", p);
    else
        ++failures;
    if (!pageLong(in, minutes, pm)) ++failures;
    if (pm.ok(first.size()))
        printMusic("page", pm, "the tab's renderer");
    else
        ++failures;
    return failures ? 1 : 0;
}
