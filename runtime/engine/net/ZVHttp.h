#pragma once
// HTTP and HTTPS requests with a fresh client per request. HTTPS checks the
// server certificate against the system's CA store (SSL_CERT_FILE/SSL_CERT_DIR
// override it) and the host name. Every request has an overall deadline and a
// largest body; past either it fails as an unreachable server does.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

using HttpCallback = std::function<void(std::string body)>;

class ZVHttp {
public:
    ZVHttp() = default;
    ~ZVHttp() = default;

    // Sets TLS flag, host, port and path from the stored url.
    void parseUrl();
    void setUrl(std::string value) { url = std::move(value); }
    // The response body for status 200, else "".
    std::string getSync(std::string url);
    std::string postSync(std::string url, std::string body);
    // Run the request as a task of its own and wait for it; the callback runs once on the
    // task's thread with the body ("" on any failure) before these return.
    void get(std::string url, HttpCallback callback);
    void post(std::string url, std::string body, HttpCallback callback);
    // Run the request on a worker thread while the calling thread waits in an event loop
    // of its own; the callback then runs once on the calling thread, before these return.
    // A callback may start another such request: each has its own loop.
    void getOnCaller(std::string url, HttpCallback callback);
    void postOnCaller(std::string url, std::string body, HttpCallback callback);

    const std::string& getHost() const { return host; }
    const std::string& getPath() const { return path; }
    int getPort() const { return port; }
    bool isTls() const { return tls; }
    // "/" followed by the stored path.
    std::string requestPath() const { return "/" + path; }

    static constexpr int kConnectTimeoutSeconds = 10;
    static constexpr int kReadTimeoutSeconds = 30;
    static constexpr int kWriteTimeoutSeconds = 30;
    static constexpr std::chrono::milliseconds kDefaultDeadline{60000};
    static constexpr size_t kDefaultBodyLimit = size_t(64) << 20;
    // The limits of requests started from now on (tests use small ones).
    static void setLimits(std::chrono::milliseconds deadline, size_t bodyLimit);

private:
    std::string request(bool isPost, const std::string& body);
    void requestWithCallback(bool isPost, const std::string& body, HttpCallback callback);
    void requestOnCaller(bool isPost, std::string body, HttpCallback callback);

    std::string url;
    std::string host;
    std::string path;
    int port = 443;
    bool tls = false;  // a URL without a scheme on a fresh object is plain HTTP
};
