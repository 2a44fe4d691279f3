#pragma once
#include <string>

namespace inspectortest {

// A blocking TCP client on 127.0.0.1 with bounded waits, for talking to the debugger server byte by byte.
class RawClient {
public:
    explicit RawClient(int port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Ends our side of the connection; the server sees end of stream.
    void shutdownWrite();
    // Reads until the peer closes the connection (or the timeout); closed() tells which.
    std::string readAll(int timeoutMs = 5000);
    // Reads until at least n bytes are buffered; returns and removes exactly n (fewer on close or timeout).
    std::string readExactly(size_t n, int timeoutMs = 5000);
    // Reads up to and including the first occurrence of marker.
    std::string readUntil(const std::string& marker, int timeoutMs = 5000);
    bool closed() const { return closed_; }

    // WebSocket helpers.
    std::string upgradeRequest(const std::string& path, const std::string& extraHeaders = "") const;
    // Sends the upgrade request and reads the reply head; true on 101.
    bool upgrade(const std::string& path, const std::string& extraHeaders = "");
    // One text message from the server (unmasked frame); empty with ok=false on anything else.
    std::string readMessage(bool* ok = nullptr, int timeoutMs = 5000);

private:
    bool fill(int timeoutMs);
    int fd_ = -1;
    bool closed_ = false;
    std::string buffer_;
};

// A client frame: masked with a fixed key unless masked is false.
std::string clientFrame(const std::string& payload, unsigned char firstByte = 0x81, bool masked = true);
// The head of a masked client frame that declares length bytes of payload.
std::string clientFrameHead(unsigned long long length, unsigned char firstByte = 0x81);

}  // namespace inspectortest
