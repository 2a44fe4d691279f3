// Wall time from starting Trenvio until its main window is shown and the event loop is idle, on Qt's offscreen
// platform and under a private X server, against an empty QMainWindow (empty_window_reference) started the same way
// in the same run, the two taking turns. Trenvio prints "trenvio-probe: idle" and quits at that point when
// TRENVIO_STARTUP_PROBE is set; the reference always does.
// Trenvio runs from a copy in a sandbox with private namespaces, so it never meets the developer's IDE nor ends a
// Corvex that another program runs.
// Usage: ide_startup_bench [runs]   (15 of each by default)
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

double report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("  %-28s median %7.1f ms   min %7.1f ms   max %7.1f ms   (%zu runs)\n", what,
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
    return samples[samples.size() / 2];
}

// One start of `program`; the time until the idle line, or a negative value.
double startOnce(const TrenvioSandbox& sandbox, const std::string& program,
                 const std::map<std::string, std::string>& platform) {
    ProcessOptions options = sandbox.options(std::chrono::milliseconds(20000));
    options.env["TRENVIO_STARTUP_PROBE"] = "1";
    options.env.insert(platform.begin(), platform.end());
    for (const auto& entry : platform)
        options.unsetEnv.erase(std::remove(options.unsetEnv.begin(), options.unsetEnv.end(), entry.first),
                               options.unsetEnv.end());
    const auto start = Clock::now();
    Process trenvio({program}, options);
    Clock::time_point seen{};
    while (seen == Clock::time_point{} && trenvio.running()) {
        trenvio.pollOutput(1);
        if (trenvio.errSoFar().find("trenvio-probe: idle") != std::string::npos) seen = Clock::now();
    }
    const ProcessResult result = trenvio.wait();
    if (seen == Clock::time_point{} || result.exitCode != 0) {
        std::fprintf(stderr, "ide_startup_bench: %s did not reach idle (exit %d): %s\n", program.c_str(),
                     result.exitCode, result.err.c_str());
        return -1;
    }
    return std::chrono::duration<double, std::milli>(seen - start).count();
}

// Trenvio and the empty window in turns on one platform; prints both medians and their ratio. False on a failure.
bool compare(const char* platformName, const TrenvioSandbox& sandbox,
             const std::map<std::string, std::string>& platform, int runs) {
    std::vector<double> ide, reference;
    for (int i = 0; i < runs; ++i) {
        const double ms = startOnce(sandbox, sandbox.trenvio(), platform);
        const double empty = startOnce(sandbox, EMPTY_WINDOW_REFERENCE, platform);
        if (ms < 0 || empty < 0) return false;
        ide.push_back(ms);
        reference.push_back(empty);
    }
    std::printf("%s: start to shown and idle\n", platformName);
    const double a = report("Trenvio", ide);
    const double b = report("empty QMainWindow", reference);
    std::printf("  ratio Trenvio / empty window %.2f\n", a / b);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    if (runs < 1) runs = 1;
    TrenvioSandbox sandbox;
    if (!compare("offscreen", sandbox, {{"QT_QPA_PLATFORM", "offscreen"}}, runs)) return 1;

    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "ide_startup_bench: Xvfb did not start\n");
        return 1;
    }
    if (!compare("Xvfb", sandbox, {{"DISPLAY", xvfb.display()}, {"QT_QPA_PLATFORM", "xcb"}}, runs)) return 1;
    return 0;
}
