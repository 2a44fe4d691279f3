#pragma once
// cpp-httplib's own servers on 127.0.0.1 for the HTTP client tests, and a
// self-signed certificate made with the openssl command.
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace nettest {

// Serves the test routes on a free port until destroyed.
class TestHttpServer {
public:
    // Plain HTTP, or HTTPS with the certificate and key files.
    TestHttpServer(const std::string& certFile = "", const std::string& keyFile = "");
    ~TestHttpServer();
    int port() const { return port_; }
    std::string url(const std::string& path) const;
    int requests() const { return requests_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
    std::atomic<int> requests_{0};
};

// Writes cert.pem and key.pem into the folder for the subject alternative name
// (e.g. "IP:127.0.0.1,DNS:localhost"); false when openssl failed.
bool makeSelfSignedCertificate(const testsupport::TempDir& dir, const std::string& altNames, std::string& certFile,
                               std::string& keyFile);

// A port nothing listens on.
int closedPort();

}  // namespace nettest
