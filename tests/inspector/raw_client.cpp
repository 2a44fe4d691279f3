#include "tests/inspector/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace inspectortest {

namespace {
// A fixed mask key keeps every client frame the same byte for byte from run to run.
const unsigned char kMask[4] = {0x37, 0xfa, 0x21, 0x3d};
}

RawClient::RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // If connect fails, fd_ is left at -1, so connected() is false and fill reads nothing.
    // upgradeRequest still works because it never touches the socket.
    if (fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawClient::~RawClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising SIGPIPE
        // in the test process. The loop continues after partial sends.
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

void RawClient::shutdownWrite() {
    // This is a half-close, so replies the server sends afterwards can still be read.
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

// Returns false on timeout, on a poll error, or once the connection is closed. A recv result of 0
// or below sets closed_ for good.
bool RawClient::fill(int timeoutMs) {
    if (closed_ || fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    // One call reads at most 64 KiB, so callers loop until they have what they need.
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
        closed_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

// Fills until the peer closes or the deadline passes, recomputing the remaining time on each pass.
// The remaining time is clamped to at least 1 ms, because poll returns at once with 0 and waits
// forever with a negative value. The result also holds bytes that earlier reads left in buffer_,
// which ends up empty.
std::string RawClient::readAll(int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!closed_ && std::chrono::steady_clock::now() < end) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (!fill(left > 0 ? left : 1) && !closed_) continue;
    }
    std::string out;
    out.swap(buffer_);
    return out;
}

std::string RawClient::readExactly(size_t n, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffer_.size() < n && !closed_ && std::chrono::steady_clock::now() < end) fill(50);
    std::string out = buffer_.substr(0, n);
    buffer_.erase(0, out.size());
    return out;
}

std::string RawClient::readUntil(const std::string& marker, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t pos;
    while ((pos = buffer_.find(marker)) == std::string::npos && !closed_ && std::chrono::steady_clock::now() < end)
        fill(50);
    // If the marker never arrives, the result is empty and buffer_ is left untouched for later
    // reads.
    if (pos == std::string::npos) return std::string();
    std::string out = buffer_.substr(0, pos + marker.size());
    buffer_.erase(0, out.size());
    return out;
}

// Because the key is fixed, the expected Sec-WebSocket-Accept value is a constant. Each header in
// extraHeaders must end in \r\n, and the final \r\n ends the head.
std::string RawClient::upgradeRequest(const std::string& path, const std::string& extraHeaders) const {
    return "GET " + path +
           " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
           extraHeaders + "\r\n";
}

bool RawClient::upgrade(const std::string& path, const std::string& extraHeaders) {
    if (!send(upgradeRequest(path, extraHeaders))) return false;
    std::string head = readUntil("\r\n\r\n");
    // rfind with position 0 is a prefix test, so only a status of 101 counts as success.
    return head.rfind("HTTP/1.1 101 ", 0) == 0;
}

std::string RawClient::readMessage(bool* ok, int timeoutMs) {
    if (ok) *ok = false;
    std::string head = readExactly(2, timeoutMs);
    // Accepts only 0x81 (FIN plus the text opcode). These two bytes are consumed even when the
    // frame is refused.
    if (head.size() < 2 || static_cast<unsigned char>(head[0]) != 0x81) return std::string();
    unsigned long long length = static_cast<unsigned char>(head[1]) & 0x7F;
    // A code of 126 is followed by a 2-byte big-endian length and 127 by an 8-byte one. For a
    // 65536-byte payload the extra bytes are 00 00 00 00 00 01 00 00, which the loop folds back
    // into 65536.
    if (length == 126 || length == 127) {
        std::string ext = readExactly(length == 126 ? 2 : 8, timeoutMs);
        length = 0;
        for (char c : ext) length = (length << 8) | static_cast<unsigned char>(c);
    }
    std::string payload = readExactly(static_cast<size_t>(length), timeoutMs);
    if (payload.size() != length) return std::string();
    if (ok) *ok = true;
    return payload;
}

// Picks the shortest length form: up to 125 goes in the second byte, up to 65535 uses 126 plus 2
// bytes, and anything larger uses 127 plus 8 bytes, all big-endian. For example, 300 gives 0x81
// 0xFE 0x01 0x2C followed by the key. 0x80 sets the mask bit. No payload follows, so a test can
// declare a length, such as one over the cap, without building that many bytes.
std::string clientFrameHead(unsigned long long length, unsigned char firstByte) {
    std::string out(1, static_cast<char>(firstByte));
    if (length <= 125) {
        out.push_back(static_cast<char>(0x80 | length));
    } else if (length <= 65535) {
        out.push_back(static_cast<char>(0x80 | 126));
        out.push_back(static_cast<char>(length >> 8));
        out.push_back(static_cast<char>(length & 0xFF));
    } else {
        out.push_back(static_cast<char>(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    out.append(reinterpret_cast<const char*>(kMask), 4);
    return out;
}

std::string clientFrame(const std::string& payload, unsigned char firstByte, bool masked) {
    std::string out = clientFrameHead(payload.size(), firstByte);
    if (!masked) {
        // An unmasked frame clears the mask bit and drops the four key bytes that clientFrameHead
        // appended.
        out[1] = static_cast<char>(out[1] & 0x7F);
        out.erase(out.size() - 4);
        return out + payload;
    }
    // Masks payload byte i with key byte i % 4.
    for (size_t i = 0; i < payload.size(); ++i) out.push_back(static_cast<char>(payload[i] ^ kMask[i % 4]));
    return out;
}

}  // namespace inspectortest
