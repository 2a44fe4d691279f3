#include "tests/ide/update/hostile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <stdexcept>

namespace hostile {

struct HostileServer::Tls {
    SSL_CTX* ctx = nullptr;
};

namespace {

// One accepted connection, plain or TLS.
class Connection {
public:
    Connection(int fd, SSL_CTX* ctx) : fd_(fd) {
        if (!ctx) return;
        ssl_ = SSL_new(ctx);
        SSL_set_fd(ssl_, fd);
        if (SSL_accept(ssl_) != 1) {
            SSL_free(ssl_);
            ssl_ = nullptr;
            ok_ = false;
        }
    }
    ~Connection() {
        if (ssl_) SSL_free(ssl_);
        ::close(fd_);
    }
    bool ok() const { return ok_; }
    int read(char* data, int size) {
        return ssl_ ? SSL_read(ssl_, data, size) : static_cast<int>(::recv(fd_, data, static_cast<size_t>(size), 0));
    }
    // False when the client is gone, or (with `stalled` set) when it stopped reading until the deadline.
    bool write(const std::string& data, std::chrono::steady_clock::time_point deadline, const std::atomic<bool>& stop,
               bool* stalled) {
        *stalled = false;
        size_t done = 0;
        while (done < data.size()) {
            const int n = ssl_ ? SSL_write(ssl_, data.data() + done, static_cast<int>(data.size() - done))
                               : static_cast<int>(::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL));
            if (n > 0) {
                done += static_cast<size_t>(n);
                continue;
            }
            const bool retry = ssl_ ? SSL_get_error(ssl_, n) == SSL_ERROR_WANT_WRITE
                                    : (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
            if (!retry) return false;
            if (stop || std::chrono::steady_clock::now() >= deadline) {
                *stalled = true;
                return false;
            }
        }
        return true;
    }
    // True once the client sent its FIN or a reset; TLS records it may still send do not count.
    bool peerGone() const {
        char byte;
        const ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0) return true;
        if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
        // Bytes wait: a TLS alert, or a FIN behind them; look past them without consuming the stream.
        pollfd p{fd_, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    // Waits up to ms for the client to go away (the pace of a slow answer).
    bool waitPeerGone(int ms) const {
        pollfd p{fd_, POLLRDHUP, 0};
        ::poll(&p, 1, ms);
        return peerGone();
    }

private:
    int fd_;
    SSL* ssl_ = nullptr;
    bool ok_ = true;
};

}  // namespace

HostileServer::HostileServer(const std::string& certFile, const std::string& keyFile, std::uint64_t byteCap,
                             std::chrono::milliseconds timeCap)
    : byteCap_(byteCap), timeCap_(timeCap) {
    std::signal(SIGPIPE, SIG_IGN);  // OpenSSL writes with write(); a closed peer must give an error, not a signal
    if (!certFile.empty()) {
        tls_ = new Tls;
        tls_->ctx = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_chain_file(tls_->ctx, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_->ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("hostile server: cannot load the certificate");
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(listenFd_, 8) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("hostile server: cannot listen");
    port_ = ntohs(address.sin_port);
}

HostileServer::~HostileServer() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
    if (tls_) {
        SSL_CTX_free(tls_->ctx);
        delete tls_;
    }
}

std::string HostileServer::base() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HostileServer::serve(const std::string& path, const std::string& body) {
    bodies_[path] = body;
}

void HostileServer::serveUntilClose(const std::string& path, const std::string& body) {
    cut_[path] = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + body;
}

void HostileServer::serveCut(const std::string& path, const std::string& answer) {
    cut_[path] = answer;
}

void HostileServer::misbehave(const std::string& path, Answer answer) {
    answers_[path] = answer;
}

void HostileServer::start() {
    thread_ = std::thread([this] { run(); });
}

Outcome HostileServer::outcome() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return outcome_;
}

void HostileServer::run() {
    const auto end = std::chrono::steady_clock::now() + timeCap_ + std::chrono::seconds(20);
    for (int served = 0; served < 16 && !stopping_ && std::chrono::steady_clock::now() < end;) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ++served;
        handle(fd);
    }
}

void HostileServer::handle(int fd) {
    timeval limit{5, 0};  // a client that sends no request does not hold the server
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    timeval step{0, 200000};  // writes to a client that stopped reading come back to check the time cap
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &step, sizeof step);
    Connection connection(fd, tls_ ? tls_->ctx : nullptr);
    if (!connection.ok()) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const int n = connection.read(buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
    }
    const size_t pathStart = request.find(' ') + 1;
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);

    const auto fixed = bodies_.find(path);
    const auto bad = answers_.find(path);
    const auto cut = cut_.find(path);
    if (cut != cut_.end()) {
        bool stalled = false;
        connection.write(cut->second, std::chrono::steady_clock::now() + std::chrono::seconds(10), stopping_, &stalled);
        return;  // closed without a TLS close_notify
    }
    if (bad == answers_.end()) {
        const std::string body = fixed == bodies_.end() ? std::string("not found") : fixed->second;
        bool stalled = false;
        connection.write(std::string(fixed == bodies_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
                             body,
                         std::chrono::steady_clock::now() + std::chrono::seconds(10), stopping_, &stalled);
        return;
    }

    {
        std::lock_guard<std::mutex> guard(mutex_);
        outcome_ = Outcome();
    }
    std::uint64_t sent = 0;
    bool closed = false;
    const auto end = std::chrono::steady_clock::now() + timeCap_;
    bool stalled = false;
    const auto send = [&](const std::string& data) {
        if (!connection.write(data, end, stopping_, &stalled)) return false;
        sent += data.size();
        return true;
    };
    const std::string pad(1000, 'h');
    std::string chunk(65536, 'c');
    chunk = "10000\r\n" + chunk + "\r\n";
    if (bad->second == Answer::EndlessChunks) {
        closed =
            !send("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nTransfer-Encoding: chunked\r\n\r\n");
    } else if (bad->second == Answer::DripBody) {
        closed = !send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n");
    } else {
        closed = !send("HTTP/1.1 200 OK\r\n");
    }
    for (long line = 0; !closed && !stopping_ && sent < byteCap_ && std::chrono::steady_clock::now() < end; ++line) {
        switch (bad->second) {
            case Answer::EndlessHeaders:
                closed = !send("X-Pad-" + std::to_string(line) + ": " + pad + "\r\n") || connection.peerGone();
                break;
            case Answer::EndlessChunks:
                closed = !send(chunk) || connection.peerGone();
                break;
            case Answer::DripHeaders:
                closed = connection.waitPeerGone(20) || !send("X-Drip-" + std::to_string(line) + ": d\r\n");
                break;
            case Answer::DripBody:
                closed = connection.waitPeerGone(100) || !send(" ");
                break;
        }
    }
    // A peer that went away while the last bytes were in flight counts as gone too; one that only stopped reading
    // does not.
    closed = (closed && !stalled) || connection.waitPeerGone(0);
    std::lock_guard<std::mutex> guard(mutex_);
    outcome_.done = true;
    outcome_.clientClosed = closed;
    outcome_.bytesSent = sent;
}

}  // namespace hostile
