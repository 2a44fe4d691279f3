// Label drawing speed and growth: Corvex runs a generated project with N = 200
// text-only labels (transparent background) of 20 characters (DejaVu Sans 14,
// window and design 800 x 600) whose texts change every frame, on a private X
// server; LOVE runs a generated main.lua doing the same work (a scissor box
// and the text of each label, new texts every frame). Printed for both: frames per second,
// time per frame and per glyph, and the resident memory after 1,000 frames and
// after the last frame (10,000 by default), which must not grow with the
// number of frames (no glyph, texture or GL-object leak); then the ratios.
// LOVE runs twice: in its default window and with 4 samples like the game
// window, which shows what the multisampling costs.
//
// Run: build/bin/label_bench [last frame, default 10000]
// Needs Xvfb, DejaVu Sans (fonts-dejavu-core) and love (the LOVE figures are
// left out without it).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bench/bench_size.h"
#include "bench/love_conf.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

const char kLabelScript[] = R"JS(
game.initSize(800, 600);
game.setFPS(1000);
var scene = new Scene();
var labels = [];
for (var i = 0; i < LABELS; i++) {
    var l = new Label();
    l.setPosition((i % 4) * 200, Math.floor(i / 4) * 12);
    l.setSize(200, 12);
    l.setColor(0, 0, 0, 0);
    l.setFont('DejaVuSans.ttf', 14);
    l.setTextColor(0, 0, 0, 1);
    scene.addNode(l);
    labels.push(l);
}
var frames = 0, start = 0;
scene.upDate(function () {
    ++frames;
    for (var i = 0; i < labels.length; i++) {
        var t = 'f' + frames + ' label ' + i + ' abcdefghijklmnop';
        labels[i].setText(t.substr(0, 20));
    }
    if (frames === WARM) start = Date.now();
    if (frames === MARK) log('at mark ' + ((frames - WARM) * 1000 / (Date.now() - start)).toFixed(1));
    if (frames === LAST) log('at last ' + ((frames - WARM) * 1000 / (Date.now() - start)).toFixed(1));
});
game.pushScene(scene);
game.run();
)JS";

const char kLoveMain[] = R"LUA(
io.stdout:setvbuf("no")
local font
local frames, start = 0, 0
function love.load()
    font = love.graphics.newFont("DejaVuSans.ttf", 14)
    love.graphics.setFont(font)
end
function love.update()
    frames = frames + 1
    if frames == WARM then start = love.timer.getTime() end
    if frames == MARK then print(string.format("at mark %.1f", (frames - WARM) / (love.timer.getTime() - start))) end
    if frames == LAST then print(string.format("at last %.1f", (frames - WARM) / (love.timer.getTime() - start))) end
end
function love.draw()
    love.graphics.clear(1, 1, 1)
    for i = 0, LABELS - 1 do
        local x, y = (i % 4) * 200, math.floor(i / 4) * 12
        local t = ("f" .. frames .. " label " .. i .. " abcdefghijklmnop"):sub(1, 20)
        love.graphics.setScissor(x, y, 200, 12)
        love.graphics.setColor(0, 0, 0, 1)
        love.graphics.print(t, x, y - 1)
    end
    love.graphics.setScissor()
end
)LUA";

// The labels, the frame where timing starts and the frame of the first figure.
const int kLabels = benchSize(200, 10);
const int kWarm = benchSize(100, 5);
const int kMark = benchSize(1000, 20);

// The script with its sizes filled in.
std::string withSizes(std::string text, long last) {
    const std::pair<const char*, long> sizes[] = {
        {"LABELS", kLabels}, {"WARM", kWarm}, {"MARK", kMark}, {"LAST", last}};
    for (const auto& [name, value] : sizes)
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, std::strlen(name), std::to_string(value));
    return text;
}

// VmRSS of the process in kB, or -1.
long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// The figure after `key ` in the output, or a negative value.
double figure(const std::string& out, const std::string& key) {
    size_t at = out.find(key + " ");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + key.size() + 1);
}

struct Figures {
    double fps1000 = -1, fpsLast = -1;
    long rss1000 = -1, rssLast = -1;
};

// Waits for the game's two figures, reading its resident memory as each appears.
bool measure(Process& game, Figures& f, std::chrono::milliseconds timeout) {
    auto waitFor = [&](const std::string& key, double& fps, long& rss) {
        bool seen = waitUntil(
            [&] {
                fps = figure(game.outSoFar(), key);
                return fps >= 0 || !game.running();
            },
            timeout);
        rss = residentKb(game.pid());
        return seen && fps >= 0;
    };
    return waitFor("at mark", f.fps1000, f.rss1000) && waitFor("at last", f.fpsLast, f.rssLast);
}

void print(const char* who, const Figures& f, long last) {
    const double glyphs = kLabels * 20;
    std::printf("%s\n", who);
    std::printf("  frames %d..%d: %8.1f fps  %7.2f ms/frame  %6.2f us/glyph  resident %ld kB\n", kWarm, kMark,
                f.fps1000, 1000 / f.fps1000, 1e6 / f.fps1000 / glyphs, f.rss1000);
    std::printf("  frames %d..%ld: %7.1f fps  %7.2f ms/frame  %6.2f us/glyph  resident %ld kB (%+ld kB)\n", kWarm, last,
                f.fpsLast, 1000 / f.fpsLast, 1e6 / f.fpsLast / glyphs, f.rssLast, f.rssLast - f.rss1000);
}

bool haveLove() {
    return runProcess({"sh", "-c", "command -v love"}).exitCode == 0;
}

}  // namespace

int main(int argc, char** argv) {
    long last = argc > 1 ? std::atol(argv[1]) : 0;
    if (last <= kMark) last = benchSize(10000, 30);

    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "label_bench: Xvfb did not start\n");
        return 1;
    }
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    TempDir dir;
    std::string corvex = copyCorvexTo(dir);
    std::filesystem::create_directories(dir.path() / "Data");
    std::filesystem::copy_file(font, dir.path() / "Data" / "DejaVuSans.ttf");
    std::string project = writeMainOnlyProject(dir, withSizes(kLabelScript, last));

    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}, {"LC_ALL", "C.UTF-8"}};
    options.timeout = std::chrono::hours(2);
    Figures ours;
    {
        Process game({corvex, project}, options);
        X11Client x(xvfb.display());
        unsigned long window = x.waitForWindow(game);
        bool ok = measure(game, ours, options.timeout);
        if (window) x.requestClose(window);
        ProcessResult r = game.wait();
        if (!ok) {
            std::fprintf(stderr, "label_bench: Corvex gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
            return 1;
        }
    }
    std::printf("%d labels x 20 characters, new texts every frame\n", kLabels);
    print("Corvex", ours, last);
    std::fflush(stdout);

    if (!haveLove()) {
        std::printf("love is not installed: no LOVE figures\n");
        return 0;
    }
    // LOVE in its default window, then with the game window's 4 samples: the
    // second shows what the multisampling the game window asks for costs.
    Figures peer[2];
    for (int samples : {0, 4}) {
        TempDir loveDir;
        std::filesystem::copy_file(font, loveDir.path() / "DejaVuSans.ttf");
        std::ofstream(loveDir.path() / "conf.lua") << loveConf(samples);
        std::ofstream(loveDir.path() / "main.lua") << withSizes(kLoveMain, last);
        Figures& f = peer[samples ? 1 : 0];
        Process love({"love", loveDir.path().string()}, options);
        bool ok = measure(love, f, options.timeout);
        // It keeps running after its figures, so that its memory can be read.
        love.kill(SIGTERM);
        ProcessResult r = love.wait();
        if (!ok) {
            std::fprintf(stderr, "label_bench: LOVE gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
            return 1;
        }
        print(samples ? "LOVE, window with 4 samples like the game window" : "LOVE, default window (no multisampling)",
              f, last);
        std::fflush(stdout);
    }
    std::printf("Corvex/LOVE: frame rate %.2f (frames %d..%ld), resident memory %.2f, growth %+ld kB against %+ld kB\n",
                ours.fpsLast / peer[0].fpsLast, kWarm, last,
                static_cast<double>(ours.rssLast) / static_cast<double>(peer[0].rssLast), ours.rssLast - ours.rss1000,
                peer[0].rssLast - peer[0].rss1000);
    std::printf("Corvex/LOVE with 4 samples: frame rate %.2f\n", ours.fpsLast / peer[1].fpsLast);
    return 0;
}
