// Label drawing speed and growth: Corvex runs a generated project with N = 200
// labels of 20 characters (DejaVu Sans 14, window and design 800 x 600) whose
// texts change every frame, on a private X server. Printed: frames per second,
// time per frame and per glyph, and the resident memory of the game after
// 1,000 frames and after the last frame (10,000 by default), which must not
// grow with the number of frames (no glyph, texture or GL-object leak).
//
// Run: build/bin/label_bench [last frame, default 10000]
// Needs Xvfb and DejaVu Sans (fonts-dejavu-core).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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
for (var i = 0; i < 200; i++) {
    var l = new Label();
    l.setPosition((i % 4) * 200, Math.floor(i / 4) * 12);
    l.setSize(200, 12);
    l.setFont('DejaVuSans.ttf', 14);
    l.setTextColor(1, 1, 1, 1);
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
    if (frames === 100) start = Date.now();
    if (frames === 1000) log('at 1000 ' + ((frames - 100) * 1000 / (Date.now() - start)).toFixed(1));
    if (frames === LAST) log('at last ' + ((frames - 100) * 1000 / (Date.now() - start)).toFixed(1));
});
game.pushScene(scene);
game.run();
)JS";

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

}  // namespace

int main(int argc, char** argv) {
    long last = argc > 1 ? std::atol(argv[1]) : 10000;
    if (last < 1001) last = 10000;

    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "label_bench: Xvfb did not start\n");
        return 1;
    }
    TempDir dir;
    std::string corvex = copyCorvexTo(dir);
    std::filesystem::create_directories(dir.path() / "Data");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                               dir.path() / "Data" / "DejaVuSans.ttf");
    std::string script = kLabelScript;
    script.replace(script.find("LAST"), 4, std::to_string(last));
    std::string project = writeMainOnlyProject(dir, script);

    ProcessOptions options;
    options.env = {{"DISPLAY", xvfb.display()}, {"LC_ALL", "C.UTF-8"}};
    options.timeout = std::chrono::hours(2);
    Process game({corvex, project}, options);
    X11Client x(xvfb.display());
    unsigned long window = x.waitForWindow(game);

    auto waitFor = [&](const std::string& key, double& fps, long& rss) {
        bool seen = waitUntil(
            [&] {
                fps = figure(game.outSoFar(), key);
                return fps >= 0 || !game.running();
            },
            options.timeout);
        rss = residentKb(game.pid());
        return seen && fps >= 0;
    };
    double fps1000 = -1, fpsLast = -1;
    long rss1000 = -1, rssLast = -1;
    bool ok = waitFor("at 1000", fps1000, rss1000) && waitFor("at last", fpsLast, rssLast);
    if (window) x.requestClose(window);
    ProcessResult r = game.wait();
    if (!ok) {
        std::fprintf(stderr, "label_bench: Corvex gave no figure (exit %d)\n%s\n", r.exitCode, r.err.c_str());
        return 1;
    }
    const double glyphs = 200 * 20;
    std::printf("200 labels x 20 characters, new texts every frame\n");
    std::printf("frames 100..1000: %8.1f fps  %7.2f ms/frame  %6.2f us/glyph  resident %ld kB\n", fps1000,
                1000 / fps1000, 1e6 / fps1000 / glyphs, rss1000);
    std::printf("frames 100..%ld: %7.1f fps  %7.2f ms/frame  %6.2f us/glyph  resident %ld kB (%+ld kB)\n", last,
                fpsLast, 1000 / fpsLast, 1e6 / fpsLast / glyphs, rssLast, rssLast - rss1000);
    return 0;
}
