/*
 * Runs a cpp-httplib server for the HTTP client tests on a kernel-chosen loopback port, serving on
 * its own thread with a fixed set of routes. It also provides two helpers: one makes a self-signed
 * certificate, the other finds a port that refuses connections. The constructor picks a plain or
 * TLS server, registers the routes, binds, starts listening on the thread and waits until the
 * server runs. The destructor stops the server and joins the thread. The request counter is bumped
 * by the logger on the server thread and read by tests on theirs, which is why it is atomic.
 */
#include "tests/runtime/engine/net/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/support/process.h"

namespace nettest {

// TLS is chosen only by a non-empty certFile; keyFile is passed on as given.
TestHttpServer::TestHttpServer(const std::string& certFile, const std::string& keyFile) {
    tls_ = !certFile.empty();
    if (tls_) {
        server_ = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // The logger runs once per handled request, on the server's thread, so requests_ counts every
    // request the server answered.
    server_->set_logger([this](const httplib::Request&, const httplib::Response&) { ++requests_; });
    server_->Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("OK", "text/plain"); });
    server_->Get("/ok2", [](const httplib::Request&, httplib::Response& res) { res.set_content("OK2", "text/plain"); });
    server_->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("root", "text/plain"); });
    server_->Get("/ua", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    server_->Get("/nul", [](const httplib::Request&, httplib::Response& res) {
        // The explicit length 7 keeps the NUL byte and "fore" in the body; building the string
        // from the literal alone would stop at the NUL.
        res.set_content(std::string("be\0fore", 7), "text/plain");
    });
    server_->Get("/cjk", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("中文 ok", "text/plain; charset=utf-8");
    });
    // matches[1] is the digit group: /status/302 answers status 302 with body "body of 302" and a
    // Location of /ok. A digit run too long for int makes std::stoi throw.
    server_->Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.status = std::stoi(req.matches[1]);
        res.set_content("body of " + std::string(req.matches[1]), "text/plain");
        if (res.status == 302) res.set_header("Location", "/ok");
    });
    server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    // n bytes of body.
    server_->Get(R"(/big/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        // For example, /big/1000 answers exactly 1000 'x' bytes.
        res.set_content(std::string(std::stoul(req.matches[1]), 'x'), "text/plain");
    });
    // A body trickled out one byte every 100 ms, n bytes in all: each read is quick, the whole is not.
    server_->Get(R"(/trickle/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const size_t total = std::stoul(req.matches[1]);
        // The provider is called again with offset advanced by the bytes sent so far, and each
        // call writes one byte, so it runs total times. Only the first call skips the sleep:
        // /trickle/5 takes about 0.4 s and /trickle/60 about 5.9 s.
        res.set_content_provider(total, "text/plain", [](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            return sink.write("y", 1);
        });
    });
    // Binding before the thread starts means port_ is known when the constructor returns, so url()
    // works at once.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Waiting for is_running keeps a test's first request from racing the listener's start.
    testsupport::waitUntil([this] { return server_->is_running(); });
}

// stop() must come first: listen_after_bind returns only after it, so joining without it would
// block forever.
TestHttpServer::~TestHttpServer() {
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string TestHttpServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// The file names are fixed, so a second certificate needs its own folder. -nodes leaves the key
// unencrypted so the server can load it without a passphrase.
bool makeSelfSignedCertificate(const testsupport::TempDir& dir, const std::string& altNames, std::string& certFile,
                               std::string& keyFile) {
    certFile = (dir.path() / "cert.pem").string();
    keyFile = (dir.path() / "key.pem").string();
    testsupport::ProcessResult r = testsupport::runProcess(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-out", certFile, "-days", "2",
         "-subj", "/CN=corvex-test", "-addext", "subjectAltName=" + altNames});
    return r.exitCode == 0;
}

// Port 0 lets the kernel choose a free port, which getsockname reports; the result is 0 if bind or
// getsockname failed.
int closedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);  // bound, never listening, now closed: connections are refused
    return port;
}

}  // namespace nettest
