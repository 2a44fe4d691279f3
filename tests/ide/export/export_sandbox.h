#pragma once
// A Trenvio sandbox (tests/support/trenvio_sandbox.h) with a copy of a project fixture under "projects". The
// shared-memory segments a killed IDE may leave go with the sandbox's IPC namespace.
#include <filesystem>
#include <string>

#include "tests/support/corvex_runner.h"
#include "tests/support/trenvio_sandbox.h"

class ExportSandbox : public testsupport::TrenvioSandbox {
public:
    // `fixture`: the project's folder under the fixtures ("export/exported").
    explicit ExportSandbox(const std::string& fixture)
        : TrenvioSandbox({"projects"}), name(std::filesystem::path(fixture).filename().string()) {
        std::filesystem::copy(testsupport::fixturesDir() + "/" + fixture, root() / "projects" / name,
                              std::filesystem::copy_options::recursive);
    }
    std::filesystem::path path() const { return root(); }
    std::string project() const { return (root() / "projects" / name / (name + ".gmp")).string(); }

private:
    std::string name;
};
