#pragma once
// A loopback HTTPS server with scripted routes and a self-signed certificate for 127.0.0.1, plus zip packages made
// in the test, for the updater tests.
#include <httplib.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace updatetest {

// Where the updater looks for its manifest on the update host.
inline constexpr char kManifestPath[] = "/download/plarnix/version.json";

// cert.pem / key.pem for "IP:127.0.0.1" and "IP:127.0.0.2" (a second host), made once per test program in its own
// temporary folder.
const std::string& certificateFile();
const std::string& keyFile();

class UpdateServer {
public:
    explicit UpdateServer(const std::string& host = "127.0.0.1");
    ~UpdateServer();
    httplib::Server& routes() { return *server_; }
    // Binds a free port at once (so routes can name it); start() serves, after the routes are added.
    void start();
    int port() const { return port_; }
    std::string base() const { return "https://" + host_ + ":" + std::to_string(port_); }
    std::string url(const std::string& path) const { return base() + path; }
    // Answers `path` with `head`, then one `filler` byte every stepMs for ever: until the client goes away or the
    // server stops.
    void trickle(const std::string& path, const std::string& head, char filler, int stepMs);
    // Answers `path` with `block` over and over (chunked, no length) until the client goes away, the server stops
    // or 64 MiB went out.
    void flood(const std::string& path, const std::string& block);

private:
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread thread_;
    std::string host_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
};

struct ZipEntry {
    enum Kind { File, Dir, Link } kind;
    std::string name;
    std::string content;  // file bytes, or the link's target
};

// Writes a zip with the entries in order; empty on failure.
std::string makeZip(const std::vector<ZipEntry>& entries);

std::string md5Hex(const std::string& bytes);

}  // namespace updatetest
