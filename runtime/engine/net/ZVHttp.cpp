#include "runtime/engine/net/ZVHttp.h"

#ifndef __EMSCRIPTEN__
#include <httplib.h>
#include <uv.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#ifndef __EMSCRIPTEN__
namespace {

std::atomic<long long> deadlineMillis{ZVHttp::kDefaultDeadline.count()};
std::atomic<size_t> bodyLimit{ZVHttp::kDefaultBodyLimit};

// Stops requests whose deadline has passed: the library's own time-outs bound each
// read, not the whole request, so a server that trickles bytes would never end it.
// One thread watches every request in flight.
class DeadlineMonitor {
public:
    using Clock = std::chrono::steady_clock;

    static DeadlineMonitor& instance() {
        // Lives until the process ends, with its thread.
        static DeadlineMonitor* monitor = new DeadlineMonitor();
        return *monitor;
    }
    uint64_t watch(httplib::ClientImpl* client, Clock::duration deadline) {
        std::lock_guard<std::mutex> guard(lock);
        uint64_t id = ++lastId;
        Clock::time_point due = Clock::now() + deadline;
        entries[id] = Entry{client, due, false};
        // The thread is woken only when it sleeps past the new deadline.
        if (due < sleepingUntil) wake.notify_one();
        return id;
    }
    // Stops watching; true when the deadline had passed.
    bool finish(uint64_t id) {
        std::lock_guard<std::mutex> guard(lock);
        auto it = entries.find(id);
        bool expired = it != entries.end() && it->second.expired;
        if (it != entries.end()) entries.erase(it);
        return expired;
    }

private:
    struct Entry {
        httplib::ClientImpl* client;
        Clock::time_point due;  // the deadline; once passed, the next stop
        bool expired;
    };

    DeadlineMonitor() : thread([this] { run(); }) {}

    void run() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            if (entries.empty()) {
                sleepingUntil = Clock::time_point::max();
                wake.wait(guard);
                continue;
            }
            Clock::time_point now = Clock::now(), next = Clock::time_point::max();
            for (auto& [id, entry] : entries) {
                if (entry.due <= now) {
                    entry.expired = true;
                    // Stopped under the lock, so finish() cannot let the client go meanwhile. Repeated:
                    // a stop that lands while the connection is being made has nothing to stop yet.
                    entry.client->stop();
                    entry.due = now + std::chrono::milliseconds(50);
                }
                next = std::min(next, entry.due);
            }
            sleepingUntil = next;
            wake.wait_until(guard, next);
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::map<uint64_t, Entry> entries;                           // guarded by lock
    uint64_t lastId = 0;                                         // guarded by lock
    Clock::time_point sleepingUntil = Clock::time_point::max();  // guarded by lock
    std::thread thread;                                          // last: it uses the members above
};

}  // namespace

void ZVHttp::setLimits(std::chrono::milliseconds deadline, size_t limit) {
    deadlineMillis = deadline.count();
    bodyLimit = limit;
}

#endif  // the browser build brings its own transport (runtime/web/http_transport.cpp)

void ZVHttp::parseUrl() {
    std::string rest;
    int defaultPort = 443;
    if (url.size() > 6 && url.compare(0, 7, "http://") == 0) {
        tls = false;
        rest = url.substr(7);
        defaultPort = 80;
    } else if (url.size() > 7 && url.compare(0, 8, "https://") == 0) {
        tls = true;
        rest = url.substr(8);
    } else {
        rest = url;
    }
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    size_t colon = authority.find(':');
    if (colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = std::atoi(authority.c_str() + colon + 1);
    } else {
        host = authority;
        port = defaultPort;
    }
    // No "/" after the host asks for the root, "/".
    path = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
}

#ifndef __EMSCRIPTEN__
std::string ZVHttp::request(bool isPost, const std::string& body) {
    const std::chrono::milliseconds deadline(deadlineMillis.load());
    const size_t limit = bodyLimit.load();
    try {
        std::unique_ptr<httplib::ClientImpl> client;
        if (tls) {
            auto secure = std::make_unique<httplib::SSLClient>(host, port);
            secure->enable_server_certificate_verification(true);
            client = std::move(secure);
        } else {
            client = std::make_unique<httplib::ClientImpl>(host, port);
        }
        client->set_connection_timeout(kConnectTimeoutSeconds, 0);
        client->set_read_timeout(kReadTimeoutSeconds, 0);
        client->set_write_timeout(kWriteTimeoutSeconds, 0);

        httplib::Request req;
        req.path = requestPath();
        if (isPost) {
            req.method = "POST";
            req.headers = {{"content-type", "application/json"}};
            req.body = body;
        } else {
            req.method = "GET";
            req.headers = {{"User-Agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36"}};
        }
        std::string received;
        bool tooLarge = false;
        req.content_receiver = [&](const char* data, size_t length, uint64_t, uint64_t) {
            if (length > limit - received.size()) {
                tooLarge = true;
                return false;
            }
            received.append(data, length);
            return true;
        };
        DeadlineMonitor& monitor = DeadlineMonitor::instance();
        uint64_t watched = monitor.watch(client.get(), deadline);
        bool answered = false;
        try {
            httplib::Result result = client->send(req);
            answered = result && result->status == 200;
        } catch (...) {
            monitor.finish(watched);
            throw;
        }
        bool expired = monitor.finish(watched);
        if (answered && !expired && !tooLarge) return received;
    } catch (const std::exception&) {
        // Any failure is an empty result.
    }
    return std::string();
}

#endif

std::string ZVHttp::getSync(std::string u) {
    url = std::move(u);
    parseUrl();
    return request(false, std::string());
}

std::string ZVHttp::postSync(std::string u, std::string body) {
    url = std::move(u);
    parseUrl();
    return request(true, body);
}

#ifndef __EMSCRIPTEN__
void ZVHttp::requestWithCallback(bool isPost, const std::string& body, HttpCallback callback) {
    bool called = false;
    try {
        auto task = std::async(std::launch::async, [&] {
            std::string result = request(isPost, body);
            called = true;
            if (callback) callback(std::move(result));
        });
        task.get();
    } catch (const std::exception&) {
        // The task could not run (no thread): the wait still ends, with "".
        if (!called && callback) callback(std::string());
    }
}

#endif

void ZVHttp::get(std::string u, HttpCallback callback) {
    url = std::move(u);
    parseUrl();
    requestWithCallback(false, std::string(), std::move(callback));
}

void ZVHttp::post(std::string u, std::string body, HttpCallback callback) {
    url = std::move(u);
    parseUrl();
    requestWithCallback(true, body, std::move(callback));
}

#ifndef __EMSCRIPTEN__
namespace {

// One request answered on the calling thread: its own loop and wake handle, the worker and the body.
struct CallerRequest {
    uv_loop_t loop;
    uv_async_t wake;
    uv_thread_t worker;
    std::function<std::string()> fetch;  // runs on the worker
    std::string response;                // written by the worker before it wakes the loop
    HttpCallback callback;
};

void runCallerRequest(void* arg) {
    auto* request = static_cast<CallerRequest*>(arg);
    try {
        request->response = request->fetch();
    } catch (const std::exception&) {
        request->response.clear();
    }
    uv_async_send(&request->wake);
}

void answerOnCaller(uv_async_t* handle) {
    uv_close(reinterpret_cast<uv_handle_t*>(handle), nullptr);
    auto* request = static_cast<CallerRequest*>(handle->data);
    if (request->callback) request->callback(request->response);
}

}  // namespace

void ZVHttp::requestOnCaller(bool isPost, std::string body, HttpCallback callback) {
    CallerRequest request;
    // The worker asks through a copy of this object, so a callback may use this one again.
    request.fetch = [copy = *this, isPost, body = std::move(body)]() mutable { return copy.request(isPost, body); };
    request.callback = std::move(callback);
    if (uv_loop_init(&request.loop) != 0) {
        // No loop to wait in: still answer, with "".
        if (request.callback) request.callback(std::string());
        return;
    }
    uv_async_init(&request.loop, &request.wake, answerOnCaller);
    request.wake.data = &request;
    bool started = uv_thread_create(&request.worker, runCallerRequest, &request) == 0;
    if (!started) uv_async_send(&request.wake);
    uv_run(&request.loop, UV_RUN_DEFAULT);
    if (started) uv_thread_join(&request.worker);
    uv_loop_close(&request.loop);
}

#endif

void ZVHttp::getOnCaller(std::string u, HttpCallback callback) {
    url = std::move(u);
    parseUrl();
    requestOnCaller(false, std::string(), std::move(callback));
}

void ZVHttp::postOnCaller(std::string u, std::string body, HttpCallback callback) {
    url = std::move(u);
    parseUrl();
    requestOnCaller(true, std::move(body), std::move(callback));
}
