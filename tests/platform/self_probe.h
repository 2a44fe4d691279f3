#pragma once
#include <cstdlib>
#include <map>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace probe {

// Some behaviour shows only in a fresh process (settings read once at start-up, the path of the
// running file). Such a test runs this binary again on itself alone with CORVEX_PROBE_OUT naming a
// file; in that run, outputFile() is set and the test writes what it found there.
inline const char* outputFile() {
    const char* out = std::getenv("CORVEX_PROBE_OUT");
    return out && *out ? out : nullptr;
}

struct Result {
    testsupport::ProcessResult process;
    std::string written;
};

inline Result run(const std::string& testName, std::map<std::string, std::string> env,
                  const std::string& executable = "/proc/self/exe") {
    testsupport::TempDir dir;
    std::string out = (dir.path() / "probe.txt").string();
    env["CORVEX_PROBE_OUT"] = out;
    testsupport::ProcessOptions options;
    options.env = env;
    options.timeout = std::chrono::seconds(30);
    Result result;
    result.process = testsupport::runProcess({executable, "--gtest_filter=" + testName}, options);
    result.written = testsupport::readFile(out);
    return result;
}

}  // namespace probe
