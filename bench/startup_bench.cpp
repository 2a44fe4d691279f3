// Wall time from process start to the first swapped frame of a minimal game,
// and to exit for a project that only logs. Needs a build with CORVEX_TEST_HOOKS.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
using Clock = std::chrono::steady_clock;

namespace {

// Converts a steady-clock duration to fractional milliseconds, so sub-millisecond differences
// survive in the report.
double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the samples by value and sorts that copy; the median is the element at size/2 (with 15
// runs, index 7), and front and back are the minimum and maximum.
void report(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-34s median %7.1f ms   min %7.1f ms   max %7.1f ms   (%zu runs)\n", what, samples[samples.size() / 2],
                samples.front(), samples.back(), samples.size());
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;
    // A zero, negative or non-numeric argument (atoi gives 0) still makes one run, so report never
    // sees an empty vector.
    if (runs < 1) runs = 1;
    // The last argument 0 keeps a CORVEX_BIN_DIR already set in the environment.
    setenv("CORVEX_BIN_DIR", CORVEX_BIN_DIR, 0);

    XvfbServer xvfb;
    if (!xvfb.ok()) {
        std::fprintf(stderr, "startup_bench: Xvfb did not start\n");
        return 1;
    }
    TempDir gameDir, logDir;
    std::string game = writeMainOnlyProject(gameDir, "game.init();\ngame.run();\n");
    std::string logOnly = writeMainOnlyProject(logDir, "log('hello');\n");

    std::vector<double> firstFrame, logExit;
    for (int i = 0; i < runs; ++i) {
        ProcessOptions options;
        options.env = {{"DISPLAY", xvfb.display()}, {"CORVEX_TEST_FRAMES", "1"}, {"LC_ALL", "C.UTF-8"}};
        // The clock starts before the process is spawned, so process creation counts toward the
        // first-frame time.
        auto start = Clock::now();
        Process p({corvexBinary(), game}, options);
        const Clock::time_point seen = waitForFirstFrame(p);
        ProcessResult r = p.wait();
        // Both runs must exit with code 1 to count; a default time_point from waitForFirstFrame
        // means no frame was seen.
        if (r.exitCode != 1 || seen == Clock::time_point{}) {
            std::fprintf(stderr, "startup_bench: game run failed (exit %d): %s\n", r.exitCode, r.err.c_str());
            return 1;
        }
        firstFrame.push_back(ms(seen - start));

        // Reusing start times the whole log-only run, because runCorvex returns only after the
        // process ends.
        start = Clock::now();
        ProcessResult l = runCorvex({logOnly});
        logExit.push_back(ms(Clock::now() - start));
        if (l.exitCode != 1) {
            std::fprintf(stderr, "startup_bench: log-only run failed (exit %d, signal %d%s): %s\n", l.exitCode,
                         l.signal, l.timedOut ? ", timed out" : "", l.err.c_str());
            return 1;
        }
    }
    report("start to first swapped frame", firstFrame);
    report("log-only project, start to exit", logExit);
    return 0;
}
