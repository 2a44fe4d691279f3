#pragma once
// A copy of the built Trenvio (and its checker) in a private folder: its own HOME, XDG folders, TMPDIR and working
// folder, no display. Trenvio runs from bin/, so whatever it places beside itself stays in the sandbox. Everything
// started with options() runs in the sandbox's own pid, IPC and mount namespaces: Trenvio sees neither the developer's
// IDE nor another test's, and ends no Corvex but the sandbox's.
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/support/namespaces.h"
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
    // Runs Trenvio with these arguments. Where the namespaces could not be made, Trenvio runs beside every other one of
    // this user: while another makes it refuse ("already exists"), this tries again, for up to a minute.
    ProcessResult runAlone(const std::vector<std::string>& args, const ProcessOptions& options) const;
    const IsolatedNamespaces& namespaces() const { return namespaces_; }

private:
    TempDir root_;
    IsolatedNamespaces namespaces_;
};

}  // namespace testsupport
