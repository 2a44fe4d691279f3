// Sprite drawing speed: Corvex runs a generated project that moves N textured
// 32 x 32 sprites every frame (N = 1000, 5000 and 20000, window and design
// size 800 x 600) on a private X server, and the script reports its frames per
// second. LOVE runs a generated main.lua doing the same work (same texture,
// sprite size, start positions and motion, same window size) in its default
// window and with 4 samples like the game window, and raw_quads_reference draws the same moving quads from one buffer
// in one draw call, once with the game window's hints (4 samples, debug
// context) and once without.
// Printed: Corvex against LOVE and against the reference with the same hints,
// with the ratios, and what the hints cost the reference. Then the speed of
// script-to-native calls: setPosition in a loop.
//
// Run: build/bin/sprite_bench [seconds per measurement, default 5]
// Needs Xvfb, love (the LOVE figures are left out without it) and a build with
// CORVEX_TEST_HOOKS. Nodes are Sprites with the texture when the runtime has
// the Sprite class, plain Nodes otherwise.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/love_conf.h"
#include "bench/sprite_scene.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

// The same scene for LOVE: sprites drawn one by one (LOVE batches them itself).
const char kLoveMain[] = R"LUA(
io.stdout:setvbuf("no")
local count, seconds = COUNT, SECONDS
local image, sx, sy
local seed = 1
local function nextValue() seed = seed * 16807 % 2147483647; return seed / 2147483647 end
local maxX, maxY = 800 - 32, 600 - 32
local px, py, vx, vy = {}, {}, {}, {}
local frames, start, done = 0, 0, false
function love.load()
    image = love.graphics.newImage("sprite.png")
    sx, sy = 32 / image:getWidth(), 32 / image:getHeight()
    for i = 1, count do
        px[i] = nextValue() * maxX; py[i] = nextValue() * maxY
        vx[i] = nextValue() * 200 - 100; vy[i] = nextValue() * 200 - 100
    end
end
local function move(p, v, i, dt, max)
    p[i] = p[i] + v[i] * dt
    if p[i] < 0 then p[i] = -p[i]; v[i] = -v[i]
    elseif p[i] > max then p[i] = 2 * max - p[i]; v[i] = -v[i] end
end
function love.update(dt)
    for i = 1, count do
        move(px, vx, i, dt, maxX)
        move(py, vy, i, dt, maxY)
    end
    if done then return end
    frames = frames + 1
    if frames == 30 then start = love.timer.getTime() end
    local elapsed = love.timer.getTime() - start
    if frames > 30 and elapsed >= seconds then
        done = true
        print(string.format("fps %.1f", (frames - 30) / elapsed))
        love.event.quit()
    end
end
function love.draw()
    love.graphics.clear(1, 1, 1)
    for i = 1, count do love.graphics.draw(image, px[i], py[i], 0, sx, sy) end
end
)LUA";

const char kCallScript[] = R"JS(
var n = new Node();
var rates = [];
for (var run = 0; run < 5; run++) {
    var calls = 0, start = Date.now();
    while (Date.now() - start < RUN_MS) {
        for (var i = 0; i < 10000; i++) n.setPosition(i, i);
        calls += 10000;
    }
    rates.push(calls * 1000 / (Date.now() - start));
}
rates.sort(function (a, b) { return a - b; });
log('calls ' + Math.round(rates[2]));
)JS";

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The number after `key ` in the output, or a negative value.
double figure(const std::string& out, const std::string& key, std::string* rest = nullptr) {
    size_t at = out.find(key + " ");
    if (at == std::string::npos) return -1;
    size_t end = out.find('\n', at);
    std::string line = out.substr(at + key.size() + 1, end - at - key.size() - 1);
    char* tail = nullptr;
    double value = std::strtod(line.c_str(), &tail);
    if (rest) *rest = tail && *tail == ' ' ? std::string(tail + 1) : std::string();
    return value;
}

double corvexFps(const XvfbServer& xvfb, const std::string& image, int count, double seconds, std::string& kind) {
    TempDir dir;
    std::string script = replaceAll(kSpriteScript, "COUNT", std::to_string(count));
    script = replaceAll(script, "SECONDS", std::to_string(seconds));
    script = replaceAll(script, "IMAGE", "'" + image + "'");
    std::string project = writeMainOnlyProject(dir, script);
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}, {"LC_ALL", "C.UTF-8"}};
    options.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 120000);
    Process game({corvexBinary(), project}, options);
    X11Client x(xvfb.display());
    unsigned long window = x.waitForWindow(game);
    double fps = -1;
    waitUntil(
        [&] {
            fps = figure(game.outSoFar(), "fps", &kind);
            return fps >= 0 || !game.running();
        },
        options.timeout);
    if (window) x.requestClose(window);
    ProcessResult r = game.wait();
    if (fps < 0) std::fprintf(stderr, "sprite_bench: Corvex gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return fps;
}

bool haveLove() {
    return runProcess({"sh", "-c", "command -v love"}).exitCode == 0;
}

double loveFps(const XvfbServer& xvfb, const std::string& image, int count, double seconds, int samples) {
    TempDir dir;
    std::filesystem::copy_file(image, dir.path() / "sprite.png");
    std::ofstream(dir.path() / "conf.lua") << loveConf(samples);
    std::string main = replaceAll(kLoveMain, "COUNT", std::to_string(count));
    std::ofstream(dir.path() / "main.lua") << replaceAll(main, "SECONDS", std::to_string(seconds));
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}};
    options.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 60000);
    ProcessResult r = runProcess({"love", dir.path().string()}, options);
    double fps = figure(r.out, "fps");
    if (fps < 0) std::fprintf(stderr, "sprite_bench: LOVE gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return fps;
}

double referenceFps(const XvfbServer& xvfb, const std::string& image, int count, double seconds, bool plain) {
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}};
    options.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 60000);
    std::string binary = std::string(CORVEX_BIN_DIR) + "/raw_quads_reference";
    std::vector<std::string> args = {binary, std::to_string(count), std::to_string(seconds), image};
    if (plain) args.push_back("plain");
    ProcessResult r = runProcess(args, options);
    double fps = figure(r.out, "fps");
    if (fps < 0)
        std::fprintf(stderr, "sprite_bench: the reference gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return fps;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    if (seconds <= 0) seconds = 5;
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);

    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "sprite_bench: Xvfb did not start\n");
        return 1;
    }
    TempDir images;
    std::string image = (images.path() / "sprite.png").string();
    std::filesystem::copy_file(std::string(CORVEX_FIXTURES) + "/images/icon_2x3.png", image);

    int failures = 0;
    bool love = haveLove();
    if (!love) std::printf("love is not installed: no LOVE figures\n");
    const std::vector<int> counts = benchSize<std::vector<int>>({1000, 5000, 20000}, {100});
    for (int count : counts) {
        std::string kind;
        double corvex = corvexFps(xvfb, image, count, seconds, kind);
        double peer = love ? loveFps(xvfb, image, count, seconds, 0) : -1;
        double peerSampled = love ? loveFps(xvfb, image, count, seconds, 4) : -1;
        double reference = referenceFps(xvfb, image, count, seconds, false);
        double plain = referenceFps(xvfb, image, count, seconds, true);
        if (corvex < 0 || reference <= 0 || plain <= 0 || (love && (peer <= 0 || peerSampled <= 0))) {
            ++failures;
            continue;
        }
        std::printf("N=%-5d Corvex (%s) %8.1f fps (%6.2f us/sprite)\n", count, kind.c_str(), corvex,
                    1e6 / corvex / count);
        if (love) {
            std::printf("        LOVE %8.1f fps (%6.2f us/sprite)   Corvex/LOVE %.2f\n", peer, 1e6 / peer / count,
                        corvex / peer);
            std::printf("        LOVE with 4 samples like the game window %8.1f fps   Corvex/LOVE %.2f\n", peerSampled,
                        corvex / peerSampled);
        }
        std::printf("        one-call reference, same window hints %8.1f fps   Corvex/reference %.2f\n", reference,
                    corvex / reference);
        std::printf(
            "        window hints (4 samples, debug context): reference %8.1f fps without, %.2f ms/frame cost\n", plain,
            1000 / reference - 1000 / plain);
        std::fflush(stdout);
    }

    TempDir callDir;
    const std::string callScript = replaceAll(kCallScript, "RUN_MS", benchSize<std::string>("400", "20"));
    ProcessResult calls = runCorvex({writeMainOnlyProject(callDir, callScript)});
    double rate = figure(calls.out, "calls");
    if (rate < 0) {
        std::fprintf(stderr, "sprite_bench: the call benchmark gave no figure (exit %d, signal %d)\n%s%s\n",
                     calls.exitCode, calls.signal, calls.out.c_str(), calls.err.c_str());
        ++failures;
    } else {
        std::printf("Node.setPosition from script: %.2f million calls per second (median of 5)\n", rate / 1e6);
    }
    return failures ? 1 : 0;
}
