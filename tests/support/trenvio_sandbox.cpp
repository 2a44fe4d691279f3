#include "tests/support/trenvio_sandbox.h"

#include "tests/support/corvex_runner.h"

#include <cstdio>

namespace fs = std::filesystem;

namespace testsupport {

TrenvioSandbox::TrenvioSandbox(std::initializer_list<const char*> moreFolders) {
    for (const char* sub : {"home", "tmp", "work", "runtime", "bin"}) fs::create_directories(root() / sub);
    for (const char* sub : moreFolders) fs::create_directories(root() / sub);
    fs::permissions(root() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    for (const char* program : {"Trenvio", "trenvio-check"})
        fs::copy_file(fs::path(corvexBinary()).parent_path() / program, bin() / program);
    if (!namespaces_.ok()) {
        static bool told = false;
        if (!told)
            std::fprintf(stderr, "note: Trenvio runs without private namespaces: %s\n", namespaces_.error().c_str());
        told = true;
    }
}

ProcessOptions TrenvioSandbox::options(std::chrono::milliseconds timeout) const {
    ProcessOptions options;
    options.cwd = (root() / "work").string();
    options.env = {{"LC_ALL", "C.UTF-8"},
                   {"HOME", (root() / "home").string()},
                   {"XDG_CONFIG_HOME", (root() / "home/.config").string()},
                   {"XDG_RUNTIME_DIR", (root() / "runtime").string()},
                   {"TMPDIR", tmp()}};
    options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    options.timeout = timeout;
    options.namespacesOf = namespaces_.holder();
    return options;
}

std::vector<std::string> TrenvioSandbox::command(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{trenvio()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

ProcessResult TrenvioSandbox::runAlone(const std::vector<std::string>& args, const ProcessOptions& options) const {
    const std::vector<std::string> argv = command(args);
    ProcessResult result;
    waitUntil(
        [&] {
            result = runProcess(argv, options);
            return result.err.find("already exists") == std::string::npos;
        },
        std::chrono::milliseconds(60000));
    return result;
}

}  // namespace testsupport
