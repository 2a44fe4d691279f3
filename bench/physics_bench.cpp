// Dynamic boxes falling onto a floor, 20 rows deep and as many columns as the
// count needs, so the work per box stays the same as the count grows:
//  1. the physics step alone, in milliseconds per frame at 60 updates per second,
//     and the heap allocations per step once every body exists;
//  2. the same scene in a running Corvex under Xvfb, in frames per second with
//     drawing on (needs a build with CORVEX_TEST_HOOKS).
// physics_bench [boxes] [frames]: without a box count, the step alone is measured
// for 500, 1,000 and 2,000 boxes and the growth of its cost is printed, and the
// 500-box step is set against the same scene in LOVE's Box2D with the same
// sub-steps (left out when love is not installed), phase by phase: settling (up to
// the frame from which every box sleeps), resting (after it) and the first 300 frames.
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAlignedAllocator.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/physics/ZVPhysicsWorld.h"
#include "runtime/engine/scene/ZVNode.h"
#include "runtime/engine/scene/ZVScene.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

// Every heap allocation of this process, C++ and Bullet's own. Not inlined: GCC would then take the
// frees below for mismatched frees of operator new's memory.
static std::atomic<long> allocations{0};

__attribute__((noinline)) void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept {
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 20;

void* countedAlignedAlloc(size_t size, int alignment) {
    ++allocations;
    void* p = nullptr;
    if (posix_memalign(&p, std::max<size_t>(alignment, sizeof(void*)), size ? size : 1) != 0) return nullptr;
    return p;
}
void countedAlignedFree(void* p) {
    std::free(p);
}
void* countedAlloc(size_t size) {
    ++allocations;
    return std::malloc(size ? size : 1);
}

int columnsFor(int boxes) {
    return (boxes + kRows - 1) / kRows;
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// How a game run ended: a run cut off at the time limit is not a crash.
std::string outcome(const ProcessResult& r, std::chrono::minutes limit) {
    if (r.timedOut) return "killed after the " + std::to_string(limit.count()) + " minute limit";
    if (r.signal != 0) return "signal " + std::to_string(r.signal) + ", " + strsignal(r.signal);
    return "exit " + std::to_string(r.exitCode);
}

// Milliseconds of each frame's step, and the frames it took until every dynamic body slept for good (-1: never).
struct PileRun {
    std::vector<double> frames;
    int settled = -1;
};

struct Figures {
    std::size_t count = 0;
    double mean = 0, median = 0, min = 0, p95 = 0, max = 0;
};

Figures figuresOf(std::vector<double> v) {
    Figures f;
    f.count = v.size();
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    double total = 0;
    for (double x : v) total += x;
    f.mean = total / v.size();
    f.median = v[v.size() / 2];
    f.min = v.front();
    f.p95 = v[v.size() * 95 / 100];
    f.max = v.back();
    return f;
}

// The frames of a run's phase: 0 settling, 1 resting, 2 the first `firstFrames`.
std::vector<double> phaseOf(const PileRun& run, int phase, int firstFrames) {
    const auto begin = run.frames.begin();
    const int settled = run.settled < 0 ? int(run.frames.size()) : run.settled;
    if (phase == 0) return {begin, begin + settled};
    if (phase == 1) return {begin + settled, run.frames.end()};
    return {begin, begin + std::min<std::size_t>(firstFrames, run.frames.size())};
}

bool stepCost(int boxes, int frames, PileRun& out) {
    ZVScene scene;
    std::vector<std::unique_ptr<ZVNode>> nodes;
    auto add = [&](float x, float y, float w, float h, float mass) {
        nodes.push_back(std::make_unique<ZVNode>());
        ZVNode* n = nodes.back().get();
        n->setPosition(x, y);
        n->setSize(w, h);
        n->useBoxBody();
        n->setMass(mass);
        n->setFriction(0.5f);
        scene.addNode(n);
    };
    const int columns = columnsFor(boxes);
    add(0, 560, columns * 30.0f + 40, 40, 0);
    for (int i = 0; i < boxes; ++i) add(20 + (i % columns) * 30, 20 + (i / columns) * 25, 20, 20, 1);
    ZVGlobals::instance()->currentScene = &scene;
    ZVPhysicsWorld world;

    out.frames.clear();
    out.frames.reserve(frames);
    out.settled = -1;
    long allocatedFirst = 0, allocatedSecond = 0;
    for (int f = 0; f < frames; ++f) {
        const long before = allocations.load();
        auto start = Clock::now();
        world.step(1.0f / 60.0f);
        out.frames.push_back(ms(Clock::now() - start));
        (f < frames / 2 ? allocatedFirst : allocatedSecond) += allocations.load() - before;
        bool awake = false;
        for (std::size_t i = 1; i < nodes.size() && !awake; ++i) awake = world.bodyOf(nodes[i].get())->isActive();
        if (awake)
            out.settled = -1;
        else if (out.settled < 0)
            out.settled = f + 1;
    }
    ZVGlobals::instance()->currentScene = nullptr;
    const Figures all = figuresOf(out.frames);
    std::printf(
        "physics step, %4d boxes, %d frames:  mean %6.2f ms   median %6.2f ms   p95 %6.2f ms   max %6.2f ms"
        "   at rest after %d frames\n",
        boxes, frames, all.mean, all.median, all.p95, all.max, out.settled);
    std::printf(
        "  heap allocations per step: %.2f in the first half (bodies made, contacts found), %.2f in the second\n",
        double(allocatedFirst) / (frames / 2), double(allocatedSecond) / (frames - frames / 2));
    return true;
}

const char kGameScript[] = R"JS(
game.init();
var scene = new Scene();
function box(x, y, w, h, mass) {
    var n = new Node();
    n.setPosition(x, y); n.setSize(w, h); n.useBoxBody(); n.setMass(mass); n.setFriction(0.5);
    n.setColor(0.2, 0.5, 0.9, 1);
    scene.addNode(n);
}
box(0, 560, COLUMNS * 30 + 40, 40, 0);
for (var i = 0; i < BOXES; i++) box(20 + (i % COLUMNS) * 30, 20 + Math.floor(i / COLUMNS) * 25, 20, 20, 1);
game.pushScene(scene);
game.run();
)JS";

// The same pile in LOVE's Box2D, in the same units (pixels, gravity 9.8 down), mass 1 and friction 0.5, stepped
// like Corvex's world: six sub-steps of 1/60 s per frame.
const char kLoveConf[] = R"LUA(
function love.conf(t)
    t.window = false
    t.modules.window = false
    t.modules.graphics = false
    t.modules.audio = false
    t.modules.sound = false
    t.modules.joystick = false
end
)LUA";

const char kLoveMain[] = R"LUA(
function love.load()
    local world = love.physics.newWorld(0, 9.8, true)
    local dynamic = {}
    local function box(x, y, w, h, moving)
        local body = love.physics.newBody(world, x + w / 2, y + h / 2, moving and "dynamic" or "static")
        love.physics.newFixture(body, love.physics.newRectangleShape(w, h)):setFriction(0.5)
        if moving then
            body:setMass(1)
            dynamic[#dynamic + 1] = body
        end
    end
    box(0, 560, COLUMNS * 30 + 40, 40, false)
    for i = 0, BOXES - 1 do box(20 + (i % COLUMNS) * 30, 20 + math.floor(i / COLUMNS) * 25, 20, 20, true) end
    local times, settled = {}, -1
    for f = 1, FRAMES do
        local start = love.timer.getTime()
        for s = 1, 6 do world:update(1 / 60) end
        times[f] = string.format("%.4f", (love.timer.getTime() - start) * 1000)
        local awake = false
        for _, body in ipairs(dynamic) do
            if body:isAwake() then
                awake = true
                break
            end
        end
        if awake then settled = -1 elseif settled < 0 then settled = f end
    end
    io.write("settled ", settled, "\nframes ", table.concat(times, " "), "\n")
    io.flush()
    love.event.quit()
end
)LUA";

std::string withCounts(std::string text, int boxes, int frames) {
    auto put = [&text](const std::string& name, int value) {
        for (size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, name.size(), std::to_string(value));
    };
    put("COLUMNS", columnsFor(boxes));
    put("BOXES", boxes);
    put("FRAMES", frames);
    return text;
}

std::string gameScript(int boxes) {
    return withCounts(kGameScript, boxes, 0);
}

bool haveLove() {
    return runProcess({"sh", "-c", "command -v love"}).exitCode == 0;
}

// LOVE's step time of each frame; false when LOVE gave no figures.
bool loveStep(int boxes, int frames, PileRun& out) {
    TempDir dir;
    dir.write("conf.lua", kLoveConf);
    dir.write("main.lua", withCounts(kLoveMain, boxes, frames));
    ProcessResult r = runProcess({"love", dir.path().string()});
    const size_t settled = r.out.find("settled ");
    const size_t times = r.out.find("frames ");
    if (settled == std::string::npos || times == std::string::npos) {
        std::fprintf(stderr, "physics_bench: LOVE gave no figures (exit %d)\n%s\n", r.exitCode, r.err.c_str());
        return false;
    }
    out.settled = std::atoi(r.out.c_str() + settled + 8);
    out.frames.clear();
    const char* at = r.out.c_str() + times + 7;
    for (char* end = nullptr;; at = end) {
        const double v = std::strtod(at, &end);
        if (end == at) break;
        out.frames.push_back(v);
    }
    if (int(out.frames.size()) != frames) {
        std::fprintf(stderr, "physics_bench: LOVE gave %zu frame times of %d\n", out.frames.size(), frames);
        return false;
    }
    const Figures all = figuresOf(out.frames);
    std::printf(
        "LOVE (Box2D) step, %4d boxes, %d frames:  mean %6.2f ms   median %6.2f ms   p95 %6.2f ms   max %6.2f ms"
        "   at rest after %d frames\n",
        boxes, frames, all.mean, all.median, all.p95, all.max, out.settled);
    return true;
}

int framesPerSecond(int boxes, int frames) {
    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "physics_bench: Xvfb did not start\n");
        return 1;
    }
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, gameScript(boxes));
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}, {"CORVEX_TEST_FRAMES", std::to_string(frames)}, {"LC_ALL", "C.UTF-8"}};
    const auto limit = std::chrono::minutes(5);
    options.timeout = limit;
    const auto start = Clock::now();
    Process p({corvexBinary(), project}, options);
    const Clock::time_point first = waitForFirstFrame(p);
    ProcessResult r = p.wait();
    const auto end = Clock::now();
    if (r.exitCode != 1 || first == Clock::time_point{}) {
        std::fprintf(stderr, "physics_bench: game run failed (%s, after %.1f s): %s\n", outcome(r, limit).c_str(),
                     ms(end - start) / 1000.0, r.err.c_str());
        return 1;
    }
    // The 10 ms pause after the loop is part of the measured time; it is small against the run.
    const double seconds = ms(end - first) / 1000.0;
    std::printf("game with drawing, %4d boxes:         %6.1f frames per second (%d frames in %.2f s, Xvfb)\n", boxes,
                (frames - 1) / seconds, frames, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    btAlignedAllocSetCustom(countedAlloc, countedAlignedFree);
    btAlignedAllocSetCustomAligned(countedAlignedAlloc, countedAlignedFree);
    const int boxes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 0;
    const int frames = argc > 2 ? std::max(2, std::atoi(argv[2])) : benchSize(600, 20);
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);
    if (boxes > 0) {
        PileRun run;
        if (!stepCost(boxes, frames, run)) return 1;
        return framesPerSecond(boxes, frames);
    }
    // Interleaved rounds, so a busy machine weighs on all alike.
    const int counts[] = {benchSize(500, 20), benchSize(1000, 40), benchSize(2000, 80)};
    constexpr int kRounds = 3;
    const bool love = haveLove();
    if (!love) std::printf("love is not installed: no LOVE figures\n");
    std::vector<double> means[3], p95s[3];
    std::vector<PileRun> piles, lovePiles;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 3; ++i) {
            PileRun run;
            if (!stepCost(counts[i], frames, run)) return 1;
            const Figures f = figuresOf(run.frames);
            means[i].push_back(f.mean);
            p95s[i].push_back(f.p95);
            if (i == 0) piles.push_back(run);
        }
        if (love) {
            PileRun run;
            if (!loveStep(counts[0], frames, run)) return 1;
            lovePiles.push_back(run);
        }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("\nmedian of %d rounds        mean       p95   mean per box   (cost growth against %d boxes)\n",
                kRounds, counts[0]);
    for (int i = 0; i < 3; ++i) {
        const double mean = median(means[i]), p95 = median(p95s[i]);
        std::printf("%5d boxes            %7.2f ms %7.2f ms   %7.2f us     x%.2f for x%.0f the boxes\n", counts[i],
                    mean, p95, mean * 1000 / counts[i], mean / median(means[0]), counts[i] / double(counts[0]));
    }

    // The 500-box pile by phase, every round's frames together.
    const int firstFrames = std::min(300, frames);
    const std::string firstName = "first " + std::to_string(firstFrames) + " frames";
    const char* phaseNames[] = {"settling", "resting", firstName.c_str()};
    auto pooled = [&](const std::vector<PileRun>& runs, int phase) {
        std::vector<double> all;
        for (const PileRun& r : runs) {
            const std::vector<double> part = phaseOf(r, phase, firstFrames);
            all.insert(all.end(), part.begin(), part.end());
        }
        return figuresOf(all);
    };
    auto settledText = [](const std::vector<PileRun>& runs) {
        std::string text;
        for (const PileRun& r : runs) text += (text.empty() ? "" : ", ") + std::to_string(r.settled);
        return text;
    };
    std::printf("\n%d-box pile by phase, %d rounds of %d frames   at rest after frames: Corvex %s", counts[0], kRounds,
                frames, settledText(piles).c_str());
    if (love) std::printf(", LOVE %s", settledText(lovePiles).c_str());
    std::printf("\nms per step                      steps     mean   median      min      max\n");
    Figures ours[3], theirs[3];
    for (int phase = 0; phase < 3; ++phase) {
        ours[phase] = pooled(piles, phase);
        const Figures& f = ours[phase];
        std::printf("%-17s Corvex   %7zu  %7.3f  %7.3f  %7.3f  %7.3f\n", phaseNames[phase], f.count, f.mean, f.median,
                    f.min, f.max);
        if (!love) continue;
        theirs[phase] = pooled(lovePiles, phase);
        const Figures& g = theirs[phase];
        std::printf("%-17s LOVE     %7zu  %7.3f  %7.3f  %7.3f  %7.3f\n", "", g.count, g.mean, g.median, g.min, g.max);
    }
    if (love) {
        auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        std::printf(
            "Corvex/LOVE: settling mean %.2f, median %.2f;  resting mean %.2f, median %.2f (goal: at most 1);"
            "  %s mean %.2f (goal: at most 2), median %.2f\n",
            ratio(ours[0].mean, theirs[0].mean), ratio(ours[0].median, theirs[0].median),
            ratio(ours[1].mean, theirs[1].mean), ratio(ours[1].median, theirs[1].median), firstName.c_str(),
            ratio(ours[2].mean, theirs[2].mean), ratio(ours[2].median, theirs[2].median));
    }
    return framesPerSecond(counts[0], frames);
}
