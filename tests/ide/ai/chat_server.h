#pragma once
// A scripted stand-in for the chat-completion service: cpp-httplib on 127.0.0.1 on a thread of its own. Each route
// answers with the status, body and delay it was given and records the requests it saw.
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace aitest {

struct ScriptedReply {
    int status = 200;
    std::string body;
    int delayMs = 0;  // held back this long, or until the server stops
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
};

class ChatServer {
public:
    // Plain HTTP, or HTTPS with the certificate and key files.
    explicit ChatServer(const std::string& certFile = "", const std::string& keyFile = "");
    ~ChatServer();

    // "http://127.0.0.1:PORT" or "https://..."
    std::string baseUrl() const;
    void setChatReply(const ScriptedReply& reply);
    void setModelsReply(const ScriptedReply& reply);
    std::vector<RecordedRequest> requests() const;
    size_t chatRequestCount() const;

private:
    void answer(const httplib::Request& req, httplib::Response& res, bool chat);

    std::unique_ptr<httplib::Server> server_;
    bool tls_ = false;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;       // guarded by mutex_
    bool stopping_ = false;                  // guarded by mutex_
    ScriptedReply chatReply_;                // guarded by mutex_
    ScriptedReply modelsReply_;              // guarded by mutex_
    std::vector<RecordedRequest> requests_;  // guarded by mutex_
};

// A loopback port that nothing listens on.
int closedPort();

// Writes a self-signed certificate for 127.0.0.1 and its key into the folder; false when openssl failed.
bool makeLoopbackCertificate(const std::string& folder, std::string& certFile, std::string& keyFile);

}  // namespace aitest
