// ZVHttp's transport in the browser: a synchronous XMLHttpRequest, so every
// form keeps the desktop's order (the callback runs before get or post
// returns). The browser sets the User-Agent itself, applies its own
// cross-origin rules, and cannot bound the time of a synchronous request.
#include <emscripten.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "runtime/engine/net/ZVHttp.h"

extern "C" char* corvex_http_request(int isPost, const char* url, const char* body, int bodyLength, int* length);

namespace {

std::atomic<size_t> bodyLimit{ZVHttp::kDefaultBodyLimit};

}  // namespace

void ZVHttp::setLimits(std::chrono::milliseconds, size_t limit) {
    bodyLimit = limit;
}

std::string ZVHttp::request(bool isPost, const std::string& body) {
    std::string target = std::string(tls ? "https://" : "http://") + host + ":" + std::to_string(port) + requestPath();
    int length = 0;
    char* text = corvex_http_request(isPost ? 1 : 0, target.c_str(), body.data(), static_cast<int>(body.size()), &length);
    if (!text) return std::string();
    std::string received(text, static_cast<size_t>(length));
    std::free(text);
    if (received.size() > bodyLimit.load()) return std::string();
    return received;
}

void ZVHttp::requestWithCallback(bool isPost, const std::string& body, HttpCallback callback) {
    std::string result = request(isPost, body);
    if (callback) callback(std::move(result));
}

void ZVHttp::requestOnCaller(bool isPost, std::string body, HttpCallback callback) {
    // Through a copy, so the callback may use this object again.
    ZVHttp copy = *this;
    std::string result = copy.request(isPost, body);
    if (callback) callback(std::move(result));
}
