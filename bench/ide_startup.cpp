// Wall time from starting Trenvio until its main window is shown and the event loop is idle (target: under 400 ms),
// on Qt's offscreen platform and under a private X server. Trenvio prints "trenvio-probe: idle" and quits at that
// point when TRENVIO_STARTUP_PROBE is set. Trenvio runs from a copy in a sandbox with private namespaces, so it never
// meets the developer's IDE nor ends a Corvex that another program runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/trenvio_sandbox.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-44s median %7.1f ms   min %7.1f ms   max %7.1f ms   (%zu runs)\n", what, samples[samples.size() / 2],
                samples.front(), samples.back(), samples.size());
}

// One start; the time until the idle line, or a negative value.
double startOnce(const TrenvioSandbox& sandbox, const std::map<std::string, std::string>& platform) {
    ProcessOptions options = sandbox.options(std::chrono::milliseconds(20000));
    options.env["TRENVIO_STARTUP_PROBE"] = "1";
    options.env.insert(platform.begin(), platform.end());
    for (const auto& entry : platform)
        options.unsetEnv.erase(std::remove(options.unsetEnv.begin(), options.unsetEnv.end(), entry.first),
                               options.unsetEnv.end());
    const auto start = Clock::now();
    Process trenvio({sandbox.trenvio()}, options);
    Clock::time_point seen{};
    while (seen == Clock::time_point{} && trenvio.running()) {
        trenvio.pollOutput(1);
        if (trenvio.errSoFar().find("trenvio-probe: idle") != std::string::npos) seen = Clock::now();
    }
    const ProcessResult result = trenvio.wait();
    if (seen == Clock::time_point{} || result.exitCode != 0) {
        std::fprintf(stderr, "ide_startup_bench: Trenvio did not reach idle (exit %d): %s\n", result.exitCode,
                     result.err.c_str());
        return -1;
    }
    return std::chrono::duration<double, std::milli>(seen - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    if (runs < 1) runs = 1;
    TrenvioSandbox sandbox;

    std::vector<double> offscreen;
    for (int i = 0; i < runs; ++i) {
        const double ms = startOnce(sandbox, {{"QT_QPA_PLATFORM", "offscreen"}});
        if (ms < 0) return 1;
        offscreen.push_back(ms);
    }
    report("offscreen: start to shown and idle", offscreen);

    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "ide_startup_bench: Xvfb did not start\n");
        return 1;
    }
    std::vector<double> x11;
    for (int i = 0; i < runs; ++i) {
        const double ms = startOnce(sandbox, {{"DISPLAY", xvfb.display()}, {"QT_QPA_PLATFORM", "xcb"}});
        if (ms < 0) return 1;
        x11.push_back(ms);
    }
    report("Xvfb: start to shown and idle", x11);
    return 0;
}
