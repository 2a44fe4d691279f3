#pragma once
#include <http_parser.h>
#include <uv.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace inspector {

constexpr uint32_t kValidWord = 0xF0F0F0F0;
constexpr uint32_t kDeadWord = 0xDE11C0DE;

// Largest frame payload (and largest buffered input) a peer may send; past it the peer is dropped.
constexpr size_t kMaxFrameSize = 64u * 1024 * 1024;
// Most memory that writes waiting for a peer that does not read may hold (bytes plus the bookkeeping of each
// write); past it the peer is dropped. Before the upgrade only small HTTP replies go out, so a client that
// pipelines requests without reading the answers is dropped much sooner.
constexpr size_t kMaxWriteQueue = 64u * 1024 * 1024;
constexpr size_t kMaxHttpWriteQueue = 1024u * 1024;

// ---- RFC 6455 pieces, usable on their own ----

enum class FrameResult { kText, kIncomplete, kClose, kError };

struct DecodedFrame {
    FrameResult result = FrameResult::kIncomplete;
    size_t consumed = 0;      // bytes the frame takes at the front of the input
    bool compressed = false;  // the first reserved bit (permessage-deflate) was set
    std::string payload;      // unmasked payload of a text frame
};

// Decodes one client (masked) frame from the front of data.
DecodedFrame decodeFrame(const char* data, size_t size, size_t maxPayload = kMaxFrameSize);
// One unmasked server text frame holding the payload.
std::string encodeFrame(const char* data, size_t size);
// Sec-WebSocket-Accept for a client's Sec-WebSocket-Key.
std::string webSocketAcceptKey(const std::string& key);

// Whether a Host header names this machine's loopback: localhost, 127.0.0.1 or [::1], with or without a port.
bool isLoopbackHost(const std::string& host);
// Whether an Origin header may open a debugger session: absent, or the DevTools front end's own.
bool isAllowedOrigin(bool present, const std::string& origin);

extern const char kBadRequestReply[];
extern const char kNotFoundReply[];

// ---- one connection of the debugger server ----

class InspectorSocket;

enum class HandshakeEvent { kUpgrading, kUpgraded, kHttpGet, kFailed };

// Owner's answer to a handshake event; for kUpgrading and kHttpGet false gives the 400 reply.
using HandshakeCallback = std::function<bool(InspectorSocket*, HandshakeEvent, const std::string& path)>;
// Count above 0: one whole message in data. 0: the peer's close frame. Negative: end of stream or error.
using ReadCallback = std::function<void(InspectorSocket*, ssize_t count, const char* data)>;
// Called once the connection's handle has closed; the owner may free the socket in it.
using CloseCallback = std::function<void(InspectorSocket*)>;

class InspectorSocket {
public:
    InspectorSocket();
    ~InspectorSocket();
    InspectorSocket(const InspectorSocket&) = delete;
    InspectorSocket& operator=(const InspectorSocket&) = delete;

    // Accepts a pending connection of server and starts reading HTTP requests.
    int Accept(uv_stream_t* server, HandshakeCallback callback);
    // Before the upgrade the bytes go out as they are, after it as one text frame.
    int Write(const char* data, size_t length);
    // After the upgrade: delivers each text message to reader.
    int StartReading(ReadCallback reader);
    void StopReading();
    // Starts the closing handshake; callback runs once the connection has closed.
    // With force the connection is closed as soon as the close frame is written.
    void Close(CloseCallback callback, bool force = false);
    // Before the upgrade: writes reply, then closes the connection with a failed-handshake report.
    void ReplyAndClose(const char* reply);
    // Closes the connection at once (no close frame).
    void CloseNow();

    bool upgraded() const { return wsMode; }
    // Memory held by writes not yet completed, as counted against the caps above.
    size_t queuedBytes() const { return queued; }
    bool handleInitialized() const { return tcpInitialized; }
    uv_tcp_t* handle() { return &tcp; }

    uint32_t validityWord = kValidWord;

private:
    struct ParsingState;
    struct WsState;
    struct WriteRequest;

    void startHttpPhase();
    // Starts reading from the connection into onRead.
    int startTcpRead();
    void onRead(ssize_t count, const uv_buf_t* buf);
    void processHttp();
    void handleRequest();
    void processFrames();
    int queueWrite(std::string bytes, std::function<void(int)> done);
    void writeCloseFrame();
    void closeHandle();
    void onClosed();

    static int onUrl(http_parser* parser, const char* at, size_t length);
    static int onHeaderField(http_parser* parser, const char* at, size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, size_t length);
    static int onMessageComplete(http_parser* parser);

    std::unique_ptr<ParsingState> parsingState;
    std::unique_ptr<WsState> wsState;
    std::string buffer;
    uv_tcp_t tcp;
    bool tcpInitialized = false;
    bool closing = false;   // uv_close has been called
    bool replying = false;  // a final HTTP reply is on its way; the connection closes after it
    bool wsMode = false;
    bool shuttingDown = false;
    bool connectionEof = false;
    size_t queued = 0;
    HandshakeCallback handshakeCallback;
};

}  // namespace inspector
