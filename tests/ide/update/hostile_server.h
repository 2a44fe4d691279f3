#pragma once
// A loopback HTTP(S) server that misbehaves on purpose: it answers some paths with endless header lines, an endless
// chunked body or header lines dripped slowly, and records whether the client closed the connection. It serves one
// connection at a time on a thread of its own and stops by itself: each answer ends once the client goes away, a byte
// cap or a time cap is reached, and the server ends with the object.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace hostile {

enum class Answer {
    EndlessHeaders,  // "200 OK", then header lines for ever
    EndlessChunks,   // a chunked body that never ends
    DripHeaders,     // "200 OK", then one short header line every 20 ms
    DripBody,        // whole headers announcing a large body, then one body byte every 100 ms
};

// What the server saw on the last misbehaving answer.
struct Outcome {
    bool done = false;          // the answer ended
    bool clientClosed = false;  // ... because the client closed or reset the connection
    std::uint64_t bytesSent = 0;
};

class HostileServer {
public:
    // HTTPS with the PEM files when given, else plain HTTP; on 127.0.0.1.
    explicit HostileServer(const std::string& certFile = "", const std::string& keyFile = "",
                           std::uint64_t byteCap = std::uint64_t(1) << 30,
                           std::chrono::milliseconds timeCap = std::chrono::seconds(40));
    ~HostileServer();

    // Routes are set before start().
    void serve(const std::string& path, const std::string& body);
    // Answers with no Content-Length and no chunks, the end marked only by closing the connection (over TLS without
    // close_notify), as a connection cut after these bytes looks.
    void serveUntilClose(const std::string& path, const std::string& body);
    // Answers with these bytes as they stand (status line and headers included), then closes the connection the same
    // way: a framed body cut anywhere.
    void serveCut(const std::string& path, const std::string& answer);
    void misbehave(const std::string& path, Answer answer);
    void start();

    int port() const { return port_; }
    std::string base() const;
    std::string url(const std::string& path) const { return base() + path; }
    Outcome outcome() const;

private:
    void run();
    void handle(int fd);

    struct Tls;
    Tls* tls_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::uint64_t byteCap_;
    std::chrono::milliseconds timeCap_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, std::string> cut_;  // whole answers
    std::map<std::string, Answer> answers_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    Outcome outcome_;  // guarded by mutex_
};

}  // namespace hostile
