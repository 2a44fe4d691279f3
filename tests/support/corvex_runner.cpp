/*
 * Locates the Corvex build and the fixtures, runs Corvex, and builds the projects and scripts the
 * tests feed it. writeMainOnlyProject puts main.js and game.gmp into a TempDir, and runCorvex
 * starts the binary with the arguments behind it. scriptLogs joins these steps: it checks the exit
 * code, then cuts off the first output line, which is the project path. showScript pairs each
 * expression's log line with its expected text, and expectShowCases compares that against
 * scriptLogs.
 */
#include "tests/support/corvex_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace testsupport {

std::string corvexBinary() {
    const char* dir = std::getenv("CORVEX_BIN_DIR");
    // An unset or empty CORVEX_BIN_DIR falls back to the compile-time default; the result always
    // ends in "/Corvex".
    return std::string(dir && *dir ? dir : CORVEX_DEFAULT_BIN_DIR) + "/Corvex";
}

std::string fixturesDir() {
    const char* dir = std::getenv("CORVEX_FIXTURES");
    return dir && *dir ? dir : CORVEX_DEFAULT_FIXTURES;
}

ProcessResult runCorvex(const std::vector<std::string>& args, ProcessOptions options) {
    std::vector<std::string> argv{corvexBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    // options is a copy, so the caller's map is untouched, and a caller-chosen LC_ALL is kept.
    if (!options.env.count("LC_ALL")) options.env["LC_ALL"] = "C.UTF-8";
    return runProcess(argv, options);
}

ProjectFixture::ProjectFixture(const std::string& projectJson, const std::string& name) {
    // dir_ is built before this body runs, and the project file lives as long as the fixture does.
    projectPath_ = dir_.write(name + ".gmp", projectJson).string();
}

// A thrown non-Error gives its type and the value itself, e.g. throw 5 shows "number:5"; a
// TypeError gives "TypeError:" plus its message.
const char kShowFunction[] =
    "function show(f) { try { var r = f(); return r === undefined ? 'ok' : String(r); } catch (e) {"
    " return (e instanceof TypeError ? 'TypeError:' : typeof e + ':') + (e.message !== undefined ? e.message : e); "
    "} }\n";

// Returns the moment the marker was first seen on stderr; when the process exits first, the loop
// ends and the epoch-valued default comes back.
std::chrono::steady_clock::time_point waitForFirstFrame(Process& corvex) {
    while (corvex.running()) {
        corvex.pollOutput(1);
        if (corvex.errSoFar().find("corvex-test: first frame swapped") != std::string::npos)
            return std::chrono::steady_clock::now();
    }
    return {};
}

ShowScript showScript(const std::vector<ShowCase>& cases, const std::string& setup) {
    // Each expression is wrapped in a function, so what it throws is caught by show() and the
    // following lines still run.
    ShowScript out{kShowFunction + setup, ""};
    for (const ShowCase& c : cases) {
        out.script += "log(show(function () { return " + c.expr + "; }));\n";
        // Each expected log line is a space, the text and a newline, matching how Corvex's log
        // output is compared elsewhere.
        out.expected += " " + c.expected + "\n";
    }
    return out;
}

void expectShowCases(const std::vector<ShowCase>& cases, const std::string& setup) {
    ShowScript s = showScript(cases, setup);
    EXPECT_EQ(scriptLogs(s.script), s.expected);
}

std::string scriptLogs(const std::string& script, int expectedExit) {
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, script);
    ProcessResult r = runCorvex({project});
    EXPECT_EQ(r.exitCode, expectedExit) << r.err;
    const std::string head = project + "\n";
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    // Without the head, the whole output is returned so that the failing comparison shows
    // everything.
    return r.out.rfind(head, 0) == 0 ? r.out.substr(head.size()) : r.out;
}

std::string mainOnlyProjectJson() {
    return R"({"proName":"game","file":{"n":["main.js"],"c":{}},"scene":{"name":[]}})";
}

std::string writeMainOnlyProject(const TempDir& dir, const std::string& script) {
    dir.write("main.js", script);
    // The JSON names only main.js; the returned path is the .gmp file that is passed to Corvex.
    return dir.write("game.gmp", mainOnlyProjectJson()).string();
}

std::string copyCorvexTo(const TempDir& dir) {
    auto target = dir.path() / "Corvex";
    // overwrite_existing lets a test copy into the same folder twice without an error.
    std::filesystem::copy_file(corvexBinary(), target, std::filesystem::copy_options::overwrite_existing);
    return target.string();
}

}  // namespace testsupport
