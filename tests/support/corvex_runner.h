#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

// The Corvex built alongside the tests.
std::string corvexBinary();
std::string fixturesDir();

// Runs Corvex with the arguments (argument 0 is added) and waits for it.
ProcessResult runCorvex(const std::vector<std::string>& args, ProcessOptions options = {});

// A project folder in a temporary directory: the project file and its scripts.
class ProjectFixture {
public:
    // Writes "<name>.gmp" with the given JSON.
    explicit ProjectFixture(const std::string& projectJson, const std::string& name = "game");
    // Writes a file relative to the project folder.
    void file(const std::string& relative, const std::string& content) const { dir_.write(relative, content); }
    std::string projectPath() const { return projectPath_; }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    std::string projectPath_;
};

// Script text defining show(f): String(f()), or "ok" when f returns undefined, or
// what f throws as "TypeError:<message>" (other values: "<type>:<message or value>").
extern const char kShowFunction[];

// A script expression and what show() should make of it.
struct ShowCase {
    std::string expr;
    std::string expected;
};

// kShowFunction, the setup, then a line logging show() of each expression; and the logs that should give.
struct ShowScript {
    std::string script;
    std::string expected;
};
ShowScript showScript(const std::vector<ShowCase>& cases, const std::string& setup = "");

// Runs the show script of the cases in one game; the logs must match line by line.
void expectShowCases(const std::vector<ShowCase>& cases, const std::string& setup = "");

// Runs the script as the main.js of a fresh project and returns what it logged
// (the output after the argument line); checks the exit code.
std::string scriptLogs(const std::string& script, int expectedExit = 1);

// Project file JSON whose file tree lists only "main.js".
std::string mainOnlyProjectJson();

// A project folder holding only main.js with the given script; returns its project file path.
std::string writeMainOnlyProject(const TempDir& dir, const std::string& script);

// Follows a Corvex run with CORVEX_TEST_FRAMES set until it reports its first swapped frame; returns when that was
// seen, or a default time point when the process ended first.
std::chrono::steady_clock::time_point waitForFirstFrame(Process& corvex);

// Copies Corvex into the folder (packed mode looks beside the executable) and returns the copy's path.
std::string copyCorvexTo(const TempDir& dir);

}  // namespace testsupport
