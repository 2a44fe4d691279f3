// ZVHttp's transport in the browser. In a page it is a synchronous
// XMLHttpRequest, so every form keeps the desktop's order (the callback runs
// before get or post returns); the browser sets the User-Agent itself, applies
// its own cross-origin rules, and cannot bound the time of a synchronous
// request. A host that cannot wait for a reply (the mini game) answers later:
// there a callback runs when the reply comes, after get or post has returned,
// and the forms without one send the request and return "".
#include <emscripten.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "runtime/engine/net/ZVHttp.h"

extern "C" {
char* corvex_http_request(int isPost, const char* url, const char* body, int bodyLength, int* length);
int corvex_http_async();
void corvex_http_start(int id, int isPost, const char* url, const char* body, int bodyLength);
}

namespace {

std::atomic<size_t> bodyLimit{ZVHttp::kDefaultBodyLimit};

// Callbacks of the requests still waiting for their reply, by request id.
std::map<int, HttpCallback> waiting;
int lastId = 0;

std::string targetOf(const ZVHttp& http) {
    return std::string(http.isTls() ? "https://" : "http://") + http.getHost() + ":" + std::to_string(http.getPort()) +
           http.requestPath();
}

// Starts a request whose reply comes later; a callback is told then.
void startLater(bool isPost, const std::string& target, const std::string& body, HttpCallback callback) {
    int id = 0;
    if (callback) {
        id = ++lastId;
        waiting[id] = std::move(callback);
    }
    corvex_http_start(id, isPost ? 1 : 0, target.c_str(), body.data(), static_cast<int>(body.size()));
}

}  // namespace

// The reply to request id: its body, "" on failure.
extern "C" EMSCRIPTEN_KEEPALIVE void corvex_http_done(int id, const char* text, int length) {
    auto it = waiting.find(id);
    if (it == waiting.end()) return;
    HttpCallback callback = std::move(it->second);
    waiting.erase(it);
    std::string received(text ? text : "", text ? static_cast<size_t>(length) : 0);
    if (received.size() > bodyLimit.load()) received.clear();
    if (callback) callback(std::move(received));
}

void ZVHttp::setLimits(std::chrono::milliseconds, size_t limit) {
    bodyLimit = limit;
}

std::string ZVHttp::request(bool isPost, const std::string& body) {
    const std::string target = targetOf(*this);
    if (corvex_http_async()) {
        startLater(isPost, target, body, nullptr);
        return std::string();
    }
    int length = 0;
    char* text =
        corvex_http_request(isPost ? 1 : 0, target.c_str(), body.data(), static_cast<int>(body.size()), &length);
    if (!text) return std::string();
    std::string received(text, static_cast<size_t>(length));
    std::free(text);
    if (received.size() > bodyLimit.load()) return std::string();
    return received;
}

void ZVHttp::requestWithCallback(bool isPost, const std::string& body, HttpCallback callback) {
    if (corvex_http_async()) {
        startLater(isPost, targetOf(*this), body, std::move(callback));
        return;
    }
    std::string result = request(isPost, body);
    if (callback) callback(std::move(result));
}

void ZVHttp::requestOnCaller(bool isPost, std::string body, HttpCallback callback) {
    if (corvex_http_async()) return requestWithCallback(isPost, body, std::move(callback));
    // Through a copy, so the callback may use this object again.
    ZVHttp copy = *this;
    std::string result = copy.request(isPost, body);
    if (callback) callback(std::move(result));
}
