/*
 * Runs an inspector::SocketServer on a private libuv loop in a background thread and serves as its
 * delegate. Other threads reach the loop only through run(), which queues a task under mutex_,
 * wakes the loop through async_ and blocks until the task has run. The delegate callbacks run on
 * the loop thread and record counts and messages. Calls go in the order construct, start, stop.
 * stop queues the server shutdown and then waits for OnServerStopped to close async_, which lets
 * uv_run return, before joining the thread.
 */
#include "tests/inspector/server_harness.h"

#include <condition_variable>
#include <future>

#include "tests/support/process.h"

namespace inspectortest {

ServerHarness::ServerHarness(std::string targetId, std::string title, std::string url)
    : targetId_(std::move(targetId)), title_(std::move(title)), url_(std::move(url)) {
    uv_loop_init(&loop_);
    uv_async_init(&loop_, &async_, [](uv_async_t* handle) {
        auto* self = static_cast<ServerHarness*>(handle->data);
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(self->mutex_);
            // Tasks are swapped out under the lock and run without it, so OnMessage can take
            // mutex_ while a task runs.
            tasks.swap(self->tasks_);
        }
        for (auto& task : tasks) task();
    });
    async_.data = this;
    // Port 0 lets the system pick a free port, which start reads back.
    server_.reset(new inspector::SocketServer(this, &loop_, "127.0.0.1", 0, nullptr));
}

ServerHarness::~ServerHarness() {
    stop();
    uv_loop_close(&loop_);
}

bool ServerHarness::start() {
    if (!server_->Start()) return false;
    port_ = server_->GetPort();
    running_ = true;
    thread_ = std::thread([this] { uv_run(&loop_, UV_RUN_DEFAULT); });
    return true;
}

void ServerHarness::run(std::function<void()> fn) {
    std::promise<void> done;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Captures fn and done by reference. This holds only because run blocks until set_value.
        tasks_.push_back([&] {
            fn();
            done.set_value();
        });
    }
    uv_async_send(&async_);
    done.get_future().wait();
}

bool ServerHarness::stop() {
    if (!running_) {
        // When the harness was never started, async_ is still open. It is closed and the loop run
        // once so that uv_loop_close in the destructor finds no open handle.
        if (!uv_is_closing(reinterpret_cast<uv_handle_t*>(&async_))) {
            uv_close(reinterpret_cast<uv_handle_t*>(&async_), nullptr);
            uv_run(&loop_, UV_RUN_DEFAULT);
        }
        return true;
    }
    running_ = false;
    run([this] {
        server_->CloseAllSessions();
        server_->Stop();
    });
    // Gives up after 10 s and returns false, but the join still waits for the loop to end.
    bool ok = testsupport::waitUntil([this] { return stopped_.load(); }, std::chrono::milliseconds(10000));
    thread_.join();
    return ok;
}

std::vector<std::string> ServerHarness::messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool ServerHarness::AcceptSession(int, const std::string&) {
    // Allows only one session at a time. attached_ is touched only on the loop thread.
    if (attached_) return false;
    attached_ = true;
    ++accepted_;
    return true;
}

void ServerHarness::CloseSession(int) {
    attached_ = false;
    ++closed_;
}

void ServerHarness::OnMessage(int sessionId, const std::string& message) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(message);
    }
    if (echo) server_->SendToSession(sessionId, message);
}

void ServerHarness::OnServerStopped() {
    // With async_ closed and the server stopped, the loop has no handles left, so uv_run in the
    // thread returns.
    uv_close(reinterpret_cast<uv_handle_t*>(&async_), nullptr);
    stopped_ = true;
}

}  // namespace inspectortest
