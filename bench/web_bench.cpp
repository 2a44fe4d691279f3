// The engine built for the browser against the desktop runtime on the same machine: the sprite scene of sprite_bench
// with 1,000 and 20,000 sprites, exported as a web page by the IDE's exporter and played in headless Chromium
// (WebGL 2 on SwiftShader, Chromium's default frame pacing: at most 60 frames a second), and run by Corvex on a
// private X server (Mesa).
// Printed per scene: frames per second and load time (start to the game's first update: navigation for the page,
// process start for the desktop), with the page/desktop ratios. Then the engine's download size, plain and gzipped.
//
// Run: build/bin/web_bench [seconds per measurement, default 5]
// Needs the browser engine in build/bin/CreateHtml (scripts/build-web.sh), chromium, node and Xvfb.
#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "bench/sprite_scene.h"
#include "bench/web_export.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

struct Figures {
    double fps = -1;
    double loadMs = -1;
};

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string scene(int count, double seconds, const std::string& image) {
    std::string script = replaceAll(kSpriteScript, "COUNT", std::to_string(count));
    script = replaceAll(script, "SECONDS", std::to_string(seconds));
    return replaceAll(script, "IMAGE", "'" + image + "'");
}

// The number after `key ` in the output, or a negative value.
double figure(const std::string& out, const std::string& key) {
    size_t at = out.find(key + " ");
    return at == std::string::npos ? -1 : std::strtod(out.c_str() + at + key.size() + 1, nullptr);
}

double wallMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

Figures desktop(const XvfbServer& xvfb, const std::string& image, int count, double seconds) {
    TempDir dir;
    const std::string project = writeMainOnlyProject(dir, scene(count, seconds, image));
    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}, {"LC_ALL", "C.UTF-8"}};
    options.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 120000);
    const double started = wallMs();
    Process game({corvexBinary(), project}, options);
    X11Client x(xvfb.display());
    const unsigned long window = x.waitForWindow(game);
    Figures f;
    waitUntil([&] { return (f.fps = figure(game.outSoFar(), "fps")) >= 0 || !game.running(); }, options.timeout);
    const double first = figure(game.outSoFar(), "first frame");
    if (first > 0) f.loadMs = first - started;
    if (window) x.requestClose(window);
    const ProcessResult r = game.wait();
    if (f.fps < 0) std::fprintf(stderr, "web_bench: Corvex gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return f;
}

// The page exported from a project whose script is the scene and whose data folder holds the sprite's image.
fs::path exportPage(const TempDir& dir, const std::string& image, int count, double seconds) {
    return benchweb::exportPage(dir, scene(count, seconds, "Data/sprite.png"), {{image, "sprite.png"}}, "web_bench");
}

ProcessResult node(const std::vector<std::string>& args, double seconds) {
    ProcessOptions options;
    options.env["CORVEX_PEERS"] = CORVEX_PEERS_DIR;
    options.timeout = std::chrono::milliseconds(static_cast<long>(seconds * 1000) + 180000);
    std::vector<std::string> command = {"node", std::string(BENCH_DIR) + "/web_sprite_page.mjs"};
    command.insert(command.end(), args.begin(), args.end());
    return runProcess(command, options);
}

Figures page(const std::string& image, int count, double seconds) {
    TempDir dir;
    const fs::path folder = exportPage(dir, image, count, seconds);
    if (folder.empty()) return {};
    const ProcessResult r = node({folder.string(), std::to_string(static_cast<int>(seconds) + 150)}, seconds);
    Figures f{figure(r.out, "fps"), figure(r.out, "load")};
    if (f.fps < 0)
        std::fprintf(stderr, "web_bench: the page gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    double seconds = argc > 1 ? std::atof(argv[1]) : 5;
    if (seconds <= 0) seconds = 5;
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);
    const fs::path engine = fs::path(CORVEX_BIN_DIR) / "CreateHtml";
    if (!fs::exists(engine / "corvex.wasm")) {
        std::fprintf(stderr, "web_bench: no browser engine in %s (run scripts/build-web.sh)\n", engine.c_str());
        return 1;
    }
    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "web_bench: Xvfb did not start\n");
        return 1;
    }
    TempDir images;
    const std::string image = (images.path() / "sprite.png").string();
    fs::copy_file(std::string(CORVEX_FIXTURES) + "/images/icon_2x3.png", image);

    int failures = 0;
    std::printf("moving textured sprites: page (headless Chromium, SwiftShader) against desktop Corvex (Xvfb, Mesa)\n");
    const std::vector<int> counts = benchSize<std::vector<int>>({1000, 20000}, {100});
    for (int count : counts) {
        const Figures d = desktop(xvfb, image, count, seconds);
        const Figures p = page(image, count, seconds);
        if (d.fps <= 0 || p.fps <= 0 || d.loadMs <= 0 || p.loadMs <= 0) {
            ++failures;
            continue;
        }
        std::printf(
            "N=%-5d desktop %8.1f fps, load %6.0f ms   page %8.1f fps, load %6.0f ms   "
            "page/desktop: fps %.2f, load %.2f\n",
            count, d.fps, d.loadMs, p.fps, p.loadMs, p.fps / d.fps, p.loadMs / d.loadMs);
        std::fflush(stdout);
    }

    const ProcessResult sizes = node({"sizes", engine.string()}, 0);
    double total = 0, totalGz = 0;
    for (const char* file : {"corvex.wasm", "corvex.js"}) {
        size_t at = sizes.out.find(std::string(file) + " ");
        if (at == std::string::npos) {
            ++failures;
            continue;
        }
        char* rest = nullptr;
        const double bytes = std::strtod(sizes.out.c_str() + at + std::strlen(file) + 1, &rest);
        const double gz = std::strtod(rest, nullptr);
        total += bytes;
        totalGz += gz;
        std::printf("%-12s %8.0f KB, %7.0f KB gzipped\n", file, bytes / 1024, gz / 1024);
    }
    std::printf("engine download %.0f KB, %.0f KB gzipped\n", total / 1024, totalGz / 1024);
    return failures ? 1 : 0;
}
