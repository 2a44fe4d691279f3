#pragma once
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace testsupport {

// A private X server for tests that open windows. Skips nothing: a test that
// needs it fails clearly when Xvfb cannot start.
class XvfbServer {
public:
    XvfbServer(int width = 1920, int height = 1200);
    ~XvfbServer();
    bool ok() const { return !display_.empty(); }
    // ":N"
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<Process> server_;
    std::string display_;
};

}  // namespace testsupport
