#include "tests/ide/ai/chat_server.h"

#include "tests/support/process.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>

namespace aitest {

// An empty certificate path selects plain HTTP.
ChatServer::ChatServer(const std::string& certFile, const std::string& keyFile) {
    tls_ = !certFile.empty();
    if (tls_)
        server_ = std::make_unique<httplib::SSLServer>(certFile.c_str(), keyFile.c_str());
    else
        server_ = std::make_unique<httplib::Server>();
    // Default answers: an empty model list and a chat answer of "ok".
    modelsReply_.body = R"({"data":[]})";
    chatReply_.body = R"({"choices":[{"message":{"content":"ok"}}]})";
    server_->Post("/api/v1/chat/completions",
                  [this](const httplib::Request& req, httplib::Response& res) { answer(req, res, true); });
    server_->Get("/api/v1/models",
                 [this](const httplib::Request& req, httplib::Response& res) { answer(req, res, false); });
    // Binds to a free port chosen by the system and keeps its number for baseUrl.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Polls for up to about 5 s until the thread is listening, and continues even if it never is.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stopping_ is set and waiters are woken first, so a handler holding back a delayed reply returns
// at once and the join need not wait out the delay.
ChatServer::~ChatServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_->stop();
    thread_.join();
}

std::string ChatServer::baseUrl() const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void ChatServer::setChatReply(const ScriptedReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    chatReply_ = reply;
}

void ChatServer::setModelsReply(const ScriptedReply& reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    modelsReply_ = reply;
}

std::vector<RecordedRequest> ChatServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

size_t ChatServer::chatRequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    // Only chat requests count; the bool adds 0 or 1.
    for (const RecordedRequest& r : requests_) n += r.path == "/api/v1/chat/completions";
    return n;
}

void ChatServer::answer(const httplib::Request& req, httplib::Response& res, bool chat) {
    ScriptedReply reply;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        RecordedRequest record{req.method, req.path, {}, req.body};
        for (const auto& h : req.headers) {
            std::string name = h.first;
            // Header names are folded to lower case so tests look them up whatever case the client
            // sent. When a name repeats, the later header overwrites the earlier one.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            record.headers[name] = h.second;
        }
        requests_.push_back(record);
        // A copy, so a reply set while this request waits does not change its answer.
        reply = chat ? chatReply_ : modelsReply_;
        if (reply.delayMs > 0)
            released_.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping_; });
    }
    res.status = reply.status;
    res.set_content(reply.body, "application/json");
}

// Binding to port 0 lets the system choose a free loopback port; 0 is returned when binding or
// reading the address fails.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);  // bound but never listening, and now free again
    return port;
}

bool makeLoopbackCertificate(const std::string& folder, std::string& certFile, std::string& keyFile) {
    certFile = folder + "/cert.pem";
    keyFile = folder + "/key.pem";
    const testsupport::ProcessResult r = testsupport::runProcess(
        {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-out", certFile, "-days", "2",
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    return r.exitCode == 0;
}

}  // namespace aitest
