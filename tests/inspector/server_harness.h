#pragma once
#include <uv.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "inspector/socket_server.h"

namespace inspectortest {

// A SocketServer on its own loop thread with a delegate that records what the server reports.
class ServerHarness : public inspector::SocketServerDelegate {
public:
    explicit ServerHarness(std::string targetId = "0011-target", std::string title = "game",
                           std::string url = "file:///work/game.js");
    ~ServerHarness();

    bool start();
    int port() const { return port_; }
    // Runs fn on the loop thread and waits for it.
    void run(std::function<void()> fn);
    // Closes every connection and stops the server; waits for the loop to end.
    bool stop();

    std::vector<std::string> messages();
    int acceptedCount() const { return accepted_; }
    int closedCount() const { return closed_; }
    bool stopped() const { return stopped_; }
    const std::string& targetId() const { return targetId_; }
    inspector::SocketServer& server() { return *server_; }
    // Answer every message with itself.
    std::atomic<bool> echo{false};

    bool AcceptSession(int sessionId, const std::string& targetId) override;
    void CloseSession(int sessionId) override;
    void OnMessage(int sessionId, const std::string& message) override;
    std::vector<std::string> ListTargets() override { return {targetId_}; }
    std::string TargetTitle(const std::string&) override { return title_; }
    std::string TargetUrl(const std::string&) override { return url_; }
    void OnServerStopped() override;

private:
    std::string targetId_, title_, url_;
    uv_loop_t loop_;
    uv_async_t async_;
    std::unique_ptr<inspector::SocketServer> server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::function<void()>> tasks_;  // guarded by mutex_
    std::vector<std::string> messages_;         // guarded by mutex_
    std::atomic<int> accepted_{0}, closed_{0};
    std::atomic<bool> stopped_{false};
    bool attached_ = false;  // loop thread only
    int port_ = 0;
    bool running_ = false;
};

}  // namespace inspectortest
