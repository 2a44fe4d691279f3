#include "tests/support/xvfb.h"

#include <csignal>

namespace testsupport {

XvfbServer::XvfbServer(int width, int height) {
    ProcessOptions options;
    options.timeout = std::chrono::hours(1);
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd 1: the server picks a free display and writes its number to stdout.
    // -ardelay: keys held by a test never auto-repeat; on a loaded machine repeats
    // could outpace the frames and hold back older queued keys.
    server_ = std::make_unique<Process>(std::vector<std::string>{"Xvfb", "-displayfd", "1", "-screen", "0", screen,
                                                                 "-nolisten", "tcp", "-noreset", "-ardelay", "60000"},
                                        options);
    // The server either names its display or ends: wait for that outcome, not for a time a quiet machine needs (many
    // servers starting at once on a loaded machine take tens of seconds); the test's own time-out bounds a hang.
    std::string out;
    waitUntil(
        [&] {
            out = server_->outSoFar();
            return out.find('\n') != std::string::npos || !server_->running();
        },
        std::chrono::seconds(100));
    auto nl = out.find('\n');
    if (nl != std::string::npos && nl > 0) display_ = ":" + out.substr(0, nl);
}

XvfbServer::~XvfbServer() {
    if (server_) {
        server_->kill(SIGTERM);
        server_->wait();
    }
}

}  // namespace testsupport
