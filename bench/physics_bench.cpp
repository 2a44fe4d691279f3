// 500 dynamic boxes falling onto a floor:
//  1. the physics step alone, in milliseconds per frame at 60 updates per second;
//  2. the same scene in a running Corvex under Xvfb, in frames per second with
//     drawing on (needs a build with CORVEX_TEST_HOOKS).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/scene/ZVNode.h"
#include "runtime/engine/physics/ZVPhysicsWorld.h"
#include "runtime/engine/scene/ZVScene.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kBoxes = 500;
constexpr int kColumns = 25;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// How a game run ended: a run cut off at the time limit is not a crash.
std::string outcome(const ProcessResult& r, std::chrono::minutes limit) {
    if (r.timedOut) return "killed after the " + std::to_string(limit.count()) + " minute limit";
    if (r.signal != 0) return "signal " + std::to_string(r.signal) + ", " + strsignal(r.signal);
    return "exit " + std::to_string(r.exitCode);
}

int stepCost(int frames) {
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
    add(0, 560, 800, 40, 0);
    for (int i = 0; i < kBoxes; ++i) add(20 + (i % kColumns) * 30, 20 + (i / kColumns) * 25, 20, 20, 1);
    ZVGlobals::instance()->currentScene = &scene;
    ZVPhysicsWorld world;

    std::vector<double> samples;
    for (int f = 0; f < frames; ++f) {
        auto start = Clock::now();
        world.step(1.0f / 60.0f);
        samples.push_back(ms(Clock::now() - start));
    }
    ZVGlobals::instance()->currentScene = nullptr;
    double total = 0;
    for (double s : samples) total += s;
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    std::printf("physics step, %d boxes, %d frames:  mean %6.2f ms   median %6.2f ms   p95 %6.2f ms   max %6.2f ms\n",
                kBoxes, frames, total / frames, sorted[sorted.size() / 2], sorted[sorted.size() * 95 / 100],
                sorted.back());
    return 0;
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
box(0, 560, 800, 40, 0);
for (var i = 0; i < 500; i++) box(20 + (i % 25) * 30, 20 + Math.floor(i / 25) * 25, 20, 20, 1);
game.pushScene(scene);
game.run();
)JS";

int framesPerSecond(int frames) {
    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "physics_bench: Xvfb did not start\n");
        return 1;
    }
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, kGameScript);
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
    std::printf("game with drawing, %d boxes:         %6.1f frames per second (%d frames in %.2f s, Xvfb)\n", kBoxes,
                (frames - 1) / seconds, frames, seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = argc > 1 ? std::atoi(argv[1]) : 600;
    if (frames < 2) frames = 2;
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);
    if (stepCost(frames) != 0) return 1;
    return framesPerSecond(frames);
}
