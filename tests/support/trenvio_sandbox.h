#pragma once
// A copy of the built Trenvio in a private folder: its own HOME, XDG folders, TMPDIR and working folder, no display.
// Trenvio runs from bin/, so whatever it places beside itself stays in the sandbox.
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

class TrenvioSandbox {
public:
    // Also makes the given folders (relative to the root).
    explicit TrenvioSandbox(std::initializer_list<const char*> moreFolders = {});

    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path bin() const { return root() / "bin"; }
    std::string tmp() const { return (root() / "tmp").string(); }
    std::string trenvio() const { return (bin() / "Trenvio").string(); }
    // The sandbox's environment, with the working folder as cwd.
    ProcessOptions options(std::chrono::milliseconds timeout) const;
    // Trenvio's command line with these arguments.
    std::vector<std::string> command(const std::vector<std::string>& args) const;
    // Runs Trenvio with these arguments. Trenvio runs once per user: while a Trenvio of another test run on this
    // machine makes it refuse ("already exists"), this tries again, for up to a minute.
    ProcessResult runAlone(const std::vector<std::string>& args, const ProcessOptions& options) const;

private:
    TempDir root_;
};

}  // namespace testsupport
