/*
 * Starts the Node.js Socket.IO peer as a child process and learns its port from the "PORT n" line
 * it prints. Port 0 lets the peer pick a free port; a given port lets a test restart the server
 * where a client expects it. Tests read the child's accumulated standard output to check what the
 * server received. stop kills and reaps the child so its port can be bound again.
 */
#pragma once
// The Socket.IO 4 peer (tests/runtime/engine/net/sio_server.js) run with Node.js.
#include <csignal>
#include <map>
#include <memory>
#include <regex>
#include <string>

#include "tests/support/process.h"

namespace nettest {

// Overlapping matches count: the search resumes one past each hit, so "aaa" holds "aa" twice.
inline size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// node sio_server.js on 127.0.0.1; port 0 picks a free one.
class NodeServer {
public:
    explicit NodeServer(int port = 0, std::map<std::string, std::string> env = {}) {
        testsupport::ProcessOptions options;
        options.env = std::move(env);
        options.env["CORVEX_PEERS"] = CORVEX_PEERS_DIR;
        options.timeout = std::chrono::milliseconds(110000);
        process_ = std::make_unique<testsupport::Process>(
            std::vector<std::string>{"node", std::string(NET_TEST_DIR) + "/sio_server.js", std::to_string(port)},
            options);
        std::smatch m;
        testsupport::waitUntil([&] {
            std::string out = process_->outSoFar();
            // If the child exits before printing its port, port_ stays 0, which callers check.
            if (std::regex_search(out, m, std::regex("PORT (\\d+)"))) port_ = std::stoi(m[1]);
            return port_ != 0 || !process_->running();
        });
    }
    int port() const { return port_; }
    pid_t pid() const { return process_->pid(); }
    std::string out() { return process_->outSoFar(); }
    bool waitFor(const std::string& text, size_t count = 1) {
        return testsupport::waitUntil([&] { return countOf(out(), text) >= count; });
    }
    void stop() {
        process_->kill(SIGKILL);
        process_->wait();
    }

private:
    std::unique_ptr<testsupport::Process> process_;
    int port_ = 0;
};

}  // namespace nettest
