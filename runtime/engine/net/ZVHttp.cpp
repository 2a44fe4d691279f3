#include "runtime/engine/net/ZVHttp.h"

#include <httplib.h>

#include <cstdlib>
#include <future>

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

std::string ZVHttp::request(bool isPost, const std::string& body) {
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
        const std::string target = requestPath();
        httplib::Result result =
            isPost ? client->Post(target.c_str(), httplib::Headers{{"content-type", "application/json"}}, body,
                                  "application/json")
                   : client->Get(target.c_str(), httplib::Headers{{"User-Agent",
                                                                   "Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
                                                                   "AppleWebKit/537.36"}});
        if (result && result->status == 200) return result->body;
    } catch (const std::exception&) {
        // Any failure is an empty result.
    }
    return std::string();
}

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

void ZVHttp::get(std::string u, HttpCallback callback) {
    url = std::move(u);
    parseUrl();
    requestWithCallback(false, std::string(), callback);
}

void ZVHttp::post(std::string u, std::string body, HttpCallback callback) {
    url = std::move(u);
    parseUrl();
    requestWithCallback(true, body, callback);
}
