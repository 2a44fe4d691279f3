/*
 * Speaks just enough HTTP and WebSocket for the debugger front end over one libuv TCP handle. In
 * the HTTP phase http_parser fills ParsingState, each complete request pauses the parser, and
 * handleRequest checks method, Host and Origin before asking the owner's handshake callback. Plain
 * GETs may follow one another on one connection; an upgrade writes the 101 reply, swaps
 * ParsingState for WsState and stops reading until StartReading. After that processFrames turns
 * client frames into read callbacks and Write wraps text in frames. Teardown always goes through
 * closeHandle, and onClosed reports to the owner at most once.
 */
#include "inspector/inspector_socket.h"

#include <openssl/evp.h>

#include <cstring>

#include "inspector/log.h"

namespace inspector {

const char kBadRequestReply[] =
    "HTTP/1.0 400 Bad Request\r\nContent-Type: text/html; charset=UTF-8\r\n\r\nWebSockets request was expected\r\n";
const char kNotFoundReply[] =
    "HTTP/1.0 404 Not Found\r\nContent-Type: text/html; charset=UTF-8\r\n\r\nPROTOCOL_JSON not included!\r\n";

namespace {

const char kWebSocketGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
const char kSwitchingProtocols[] =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ";

// ASCII-only case folding on both sides, so "HOST" matches "Host"; non-ASCII bytes must match
// exactly.
bool equalsIgnoreCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Port check: one to five decimal digits with no numeric bound, so "99999" passes while "" and
// "123456" fail.
bool allDigits(const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Parses one client frame at the front of the buffer. It accepts only final, masked text or close
// frames with a 7-bit, 16-bit or 64-bit length. RSV1 is only recorded in compressed for the caller
// to refuse. Example: 0x81, 0x85, four mask bytes and five payload bytes give length 5, head 2 and
// consumed 11.
DecodedFrame decodeFrame(const char* data, size_t size, size_t maxPayload) {
    DecodedFrame frame;
    // Two bytes are the minimum header; the frame is returned as constructed, with nothing
    // consumed.
    if (size < 2) return frame;
    auto byte = [data](size_t i) { return static_cast<unsigned char>(data[i]); };
    unsigned char first = byte(0);
    unsigned char second = byte(1);
    frame.compressed = (first & 0x40) != 0;
    bool fin = (first & 0x80) != 0;
    int opcode = first & 0x0F;
    // Refuses fragments, set RSV2 or RSV3 bits, opcodes other than text (1) and close (8), and
    // frames without the mask bit that clients must set.
    if (!fin || (first & 0x30) != 0 || (opcode != 1 && opcode != 8) || (second & 0x80) == 0) {
        frame.result = FrameResult::kError;
        return frame;
    }
    // 0 to 125 is the length itself; 126 and 127 announce a 2-byte or 8-byte big-endian length
    // after these two bytes.
    uint64_t length = second & 0x7F;
    size_t head = 2;
    if (length == 126 || length == 127) {
        size_t bytes = length == 126 ? 2 : 8;
        if (size < head + bytes) return frame;
        length = 0;
        for (size_t i = 0; i < bytes; ++i) length = (length << 8) | byte(head + i);
        head += bytes;
        if (length & (uint64_t(1) << 63)) {
            frame.result = FrameResult::kError;
            return frame;
        }
    }
    // Checked before the payload has arrived, so an oversized announcement fails at once instead
    // of being buffered.
    if (length > maxPayload) {
        frame.result = FrameResult::kError;
        return frame;
    }
    // Example: a 200-byte payload with a 16-bit length gives head 4 and total 4 + 4 mask bytes +
    // 200 = 208.
    size_t total = head + 4 + static_cast<size_t>(length);
    if (size < total) return frame;
    const char* mask = data + head;
    const char* payload = data + head + 4;
    frame.consumed = total;
    // A close frame is consumed, but its payload is neither unmasked nor returned.
    if (opcode == 8) {
        frame.result = FrameResult::kClose;
        return frame;
    }
    frame.payload.resize(static_cast<size_t>(length));
    // Each payload byte is XORed with the mask byte at its index modulo four.
    for (size_t i = 0; i < length; ++i) frame.payload[i] = static_cast<char>(payload[i] ^ mask[i % 4]);
    frame.result = FrameResult::kText;
    return frame;
}

// Builds one final, unmasked text frame. Up to 125 bytes the length fits the second byte, up to
// 65535 it is 126 plus two bytes, and beyond that 127 plus eight; 300 bytes gives 0x81, 126, 0x01,
// 0x2C.
std::string encodeFrame(const char* data, size_t size) {
    std::string out;
    out.reserve(size + 10);
    out.push_back(static_cast<char>(0x81));
    if (size <= 125) {
        out.push_back(static_cast<char>(size));
    } else if (size <= 65535) {
        out.push_back(126);
        out.push_back(static_cast<char>((size >> 8) & 0xFF));
        out.push_back(static_cast<char>(size & 0xFF));
    } else {
        out.push_back(127);
        for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<char>((uint64_t(size) >> shift) & 0xFF));
    }
    out.append(data, size);
    return out;
}

// Sec-WebSocket-Accept value: base64 of SHA-1 over the client key with the handshake GUID
// appended. A 20-byte digest encodes to 28 characters, inside the 64-byte buffer. A failed digest
// yields an empty string.
std::string webSocketAcceptKey(const std::string& key) {
    std::string input = key + kWebSocketGuid;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (EVP_Digest(input.data(), input.size(), digest, &digestLength, EVP_sha1(), nullptr) != 1) return {};
    unsigned char encoded[64] = {};
    int n = EVP_EncodeBlock(encoded, digest, static_cast<int>(digestLength));
    return std::string(reinterpret_cast<char*>(encoded), n > 0 ? static_cast<size_t>(n) : 0);
}

bool isLoopbackHost(const std::string& host) {
    std::string name = host;
    std::string port;
    if (!name.empty() && name[0] == '[') {
        size_t close = name.find(']');
        if (close == std::string::npos) return false;
        std::string rest = name.substr(close + 1);
        name = name.substr(0, close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            port = rest.substr(1);
            if (!allDigits(port)) return false;
        }
        return name == "[::1]";
    }
    // The first colon splits off the port, so an unbracketed "::1" leaves an empty name and is
    // refused.
    size_t colon = name.find(':');
    if (colon != std::string::npos) {
        port = name.substr(colon + 1);
        name = name.substr(0, colon);
        if (!allDigits(port)) return false;
    }
    return equalsIgnoreCase(name, "localhost") || name == "127.0.0.1";
}

// A missing Origin is allowed. A present one must equal one of the two DevTools origins exactly,
// case included.
bool isAllowedOrigin(bool present, const std::string& origin) {
    return !present || origin == "devtools://devtools" || origin == "chrome-devtools://devtools";
}

// ---- InspectorSocket ----

struct InspectorSocket::ParsingState {
    http_parser parser;
    http_parser_settings settings;
    bool complete = false;  // a whole request has been parsed and waits for handling
    // True while value callbacks arrive. http_parser may split names and values across calls, so
    // the next field callback starts a new name.
    bool parsingValue = false;
    std::string currentHeader;
    std::string path;
    std::string wsKey;
    std::string host;
    std::string origin;
    bool hasHost = false;
    bool hasOrigin = false;
    // Which header the value being read belongs to.
    std::string* target = nullptr;
};

struct InspectorSocket::WsState {
    ReadCallback readCallback;
    CloseCallback closeCallback;
    bool closeQueued = false;  // a close frame of ours is written or on its way
    // Set once the write of our close frame has completed.
    bool closeSent = false;
    // Once the peer's close frame is seen, no later frame is decoded.
    bool receivedClose = false;
    // A forced close ends the handle as soon as our close frame is written, without waiting for
    // the peer's.
    bool forceClose = false;
};

// One heap write. It owns its bytes until libuv's callback frees it, takes its cost off queued and
// calls done.
struct InspectorSocket::WriteRequest {
    uv_write_t req;
    std::string bytes;
    InspectorSocket* socket;
    std::function<void(int)> done;
};

InspectorSocket::InspectorSocket() {
    std::memset(&tcp, 0, sizeof tcp);
}

InspectorSocket::~InspectorSocket() = default;

// Accepts one pending connection on the server's loop, then starts HTTP parsing and reading. A
// failure after init closes the handle, and onClosed then reports kFailed. If init itself fails,
// nothing is closed, because tcpInitialized stays false.
int InspectorSocket::Accept(uv_stream_t* server, HandshakeCallback callback) {
    handshakeCallback = std::move(callback);
    int err = uv_tcp_init(server->loop, &tcp);
    if (err != 0) return err;
    tcpInitialized = true;
    tcp.data = this;
    err = uv_accept(server, reinterpret_cast<uv_stream_t*>(&tcp));
    if (err == 0) {
        // Replies often follow a notification at once; without this, Nagle's
        // algorithm holds them until the peer's delayed acknowledgement.
        uv_tcp_nodelay(&tcp, 1);
        startHttpPhase();
        err = startTcpRead();
    }
    // The failed-handshake report follows once the handle has closed.
    if (err != 0) closeHandle();
    return err;
}

int InspectorSocket::startTcpRead() {
    return uv_read_start(
        reinterpret_cast<uv_stream_t*>(&tcp),
        [](uv_handle_t*, size_t suggested, uv_buf_t* buf) {
            // A fresh buffer for every read; onRead frees it after copying.
            buf->base = new char[suggested];
            buf->len = suggested;
        },
        [](uv_stream_t* stream, ssize_t count, const uv_buf_t* buf) {
            static_cast<InspectorSocket*>(stream->data)->onRead(count, buf);
        });
}

void InspectorSocket::startHttpPhase() {
    // Fresh state for every request, so a later GET on the same connection never sees an earlier
    // request's headers.
    parsingState.reset(new ParsingState());
    ParsingState& s = *parsingState;
    http_parser_init(&s.parser, HTTP_REQUEST);
    s.parser.data = this;
    http_parser_settings_init(&s.settings);
    s.settings.on_url = onUrl;
    s.settings.on_header_field = onHeaderField;
    s.settings.on_header_value = onHeaderValue;
    s.settings.on_message_complete = onMessageComplete;
}

int InspectorSocket::onUrl(http_parser* parser, const char* at, size_t length) {
    static_cast<InspectorSocket*>(parser->data)->parsingState->path.append(at, length);
    return 0;
}

int InspectorSocket::onHeaderField(http_parser* parser, const char* at, size_t length) {
    ParsingState& s = *static_cast<InspectorSocket*>(parser->data)->parsingState;
    // A field callback after values starts a new header name; consecutive field callbacks are
    // fragments of one name.
    if (s.parsingValue) {
        s.parsingValue = false;
        s.currentHeader.clear();
    }
    s.currentHeader.append(at, length);
    return 0;
}

int InspectorSocket::onHeaderValue(http_parser* parser, const char* at, size_t length) {
    ParsingState& s = *static_cast<InspectorSocket*>(parser->data)->parsingState;
    // Only a value's first fragment picks the target; later fragments append to the same string.
    if (!s.parsingValue) {
        s.parsingValue = true;
        s.target = nullptr;
        if (equalsIgnoreCase(s.currentHeader, "Sec-WebSocket-Key")) {
            s.target = &s.wsKey;
        } else if (equalsIgnoreCase(s.currentHeader, "Host")) {
            // A repeated Host header makes the request ambiguous: refuse it.
            if (s.hasHost) s.host = "\x01";
            s.hasHost = true;
            // After a repeat, host is already non-empty, so the target stays null and the marker
            // fails isLoopbackHost.
            s.target = s.host.empty() ? &s.host : nullptr;
        } else if (equalsIgnoreCase(s.currentHeader, "Origin")) {
            s.hasOrigin = true;
            s.target = &s.origin;
        }
    }
    // Values of all other headers are dropped.
    if (s.target) s.target->append(at, length);
    return 0;
}

int InspectorSocket::onMessageComplete(http_parser* parser) {
    static_cast<InspectorSocket*>(parser->data)->parsingState->complete = true;
    // Stop here: the request is answered before anything behind it is parsed.
    http_parser_pause(parser, 1);
    return 0;
}

// Read callback for both phases. On EOF or error in WebSocket mode the owner hears first. The
// handle then closes, unless our close frame is still being written; that write then closes it,
// because connectionEof is set.
void InspectorSocket::onRead(ssize_t count, const uv_buf_t* buf) {
    if (count > 0) buffer.append(buf->base, static_cast<size_t>(count));
    delete[] buf->base;
    if (closing) return;
    if (count < 0) {
        if (wsMode) {
            connectionEof = true;
            if (!shuttingDown && wsState->readCallback) wsState->readCallback(this, count, nullptr);
            // The read callback may have called Close, so closing and wsState are checked again.
            if (!closing && (!wsState || !wsState->closeQueued || wsState->closeSent)) closeHandle();
        } else {
            closeHandle();
        }
        return;
    }
    // A read of 0 bytes means nothing has arrived yet.
    if (count == 0) return;
    if (wsMode) {
        processFrames();
        return;
    }
    if (validityWord != kValidWord) {
        logf("v8inspector: #### Invalid inspector found in %s %d\n", __FILE__, __LINE__);
        return;
    }
    processHttp();
}

// Feeds buffered bytes to the parser one request at a time. On an upgrade handleRequest clears
// parsingState, which ends the loop. Frames buffered behind the upgrade are decoded here only if
// the owner set a read callback during kUpgraded; otherwise they wait for the next arriving data.
void InspectorSocket::processHttp() {
    while (parsingState && !closing && !replying && !buffer.empty()) {
        ParsingState& s = *parsingState;
        size_t parsed = http_parser_execute(&s.parser, &s.settings, buffer.data(), buffer.size());
        buffer.erase(0, parsed);
        if (s.complete) {
            handleRequest();
            continue;
        }
        // Checked after complete, since a parser paused by onMessageComplete also reports a non-OK
        // errno.
        if (HTTP_PARSER_ERRNO(&s.parser) != HPE_OK) {
            ReplyAndClose(kBadRequestReply);
            return;
        }
        // Everything so far belongs to an unfinished request: wait for more bytes.
        break;
    }
    // Bytes that came behind the upgrade request are the first frames.
    if (wsMode && wsState && wsState->readCallback && !buffer.empty()) processFrames();
}

// Every request must be a GET with one loopback Host header. Plain GETs go to the owner as
// kHttpGet, and false means a 400 reply. Upgrades also need a key, an allowed Origin and the
// owner's kUpgrading approval before the 101 reply.
void InspectorSocket::handleRequest() {
    ParsingState& s = *parsingState;
    bool isGet = s.parser.method == HTTP_GET;
    bool upgrade = s.parser.upgrade != 0;
    if (!isGet || !s.hasHost || !isLoopbackHost(s.host)) {
        ReplyAndClose(kBadRequestReply);
        return;
    }
    std::string path = s.path;
    if (!upgrade) {
        if (!handshakeCallback(this, HandshakeEvent::kHttpGet, path)) {
            ReplyAndClose(kBadRequestReply);
        } else if (!replying && !closing) {
            // Ready for the next request on this connection, unless the owner's callback began a
            // reply or a close.
            startHttpPhase();
        }
        return;
    }
    if (s.wsKey.empty() || !isAllowedOrigin(s.hasOrigin, s.origin) ||
        !handshakeCallback(this, HandshakeEvent::kUpgrading, path)) {
        ReplyAndClose(kBadRequestReply);
        return;
    }
    std::string reply = kSwitchingProtocols + webSocketAcceptKey(s.wsKey) + "\r\n\r\n";
    if (queueWrite(std::move(reply), nullptr) < 0) {
        closeHandle();
        return;
    }
    // Reading pauses until the owner calls StartReading with a frame callback.
    uv_read_stop(reinterpret_cast<uv_stream_t*>(&tcp));
    wsState.reset(new WsState());
    wsMode = true;
    parsingState.reset();
    // parsingState is gone by now, which is why path was copied above.
    handshakeCallback(this, HandshakeEvent::kUpgraded, path);
}

// Only the first call per socket has any effect. Reading stops so nothing more is parsed, and the
// handle closes once the reply is written, or at once if it cannot be queued.
void InspectorSocket::ReplyAndClose(const char* reply) {
    if (closing || replying) return;
    replying = true;
    uv_read_stop(reinterpret_cast<uv_stream_t*>(&tcp));
    if (queueWrite(reply, [this](int) { closeHandle(); }) < 0) closeHandle();
}

int InspectorSocket::queueWrite(std::string bytes, std::function<void(int)> done) {
    if (closing) return UV_ECANCELED;
    // Bytes plus bookkeeping count against the phase's limit; a 1000-byte frame adds 1000 +
    // sizeof(WriteRequest).
    const size_t cost = bytes.size() + sizeof(WriteRequest);
    if (queued + cost > (wsMode ? kMaxWriteQueue : kMaxHttpWriteQueue)) {
        // A peer that sends requests and never reads its replies would otherwise hold any amount of memory.
        logf("v8inspector: Dropping a connection that does not read its replies\n");
        closeHandle();
        return UV_ENOBUFS;
    }
    auto* request = new WriteRequest{uv_write_t(), std::move(bytes), this, std::move(done)};
    request->req.data = request;
    // The buffer points into the request's own string, which lives until the write callback.
    uv_buf_t buf = uv_buf_init(&request->bytes[0], static_cast<unsigned int>(request->bytes.size()));
    int err = uv_write(&request->req, reinterpret_cast<uv_stream_t*>(&tcp), &buf, 1, [](uv_write_t* req, int status) {
        std::unique_ptr<WriteRequest> request(static_cast<WriteRequest*>(req->data));
        // Cancelled writes complete before the handle's close callback, so the socket is still there.
        request->socket->queued -= request->bytes.size() + sizeof(WriteRequest);
        if (request->done) request->done(status);
    });
    if (err < 0) {
        delete request;
        return err;
    }
    // Added only after libuv has accepted the write, which matches the subtraction in its
    // callback.
    queued += cost;
    return err;
}

int InspectorSocket::Write(const char* data, size_t length) {
    // After the upgrade each call sends exactly one text frame; before it, the bytes go out
    // unchanged.
    if (wsMode) return queueWrite(encodeFrame(data, length), nullptr);
    return queueWrite(std::string(data, length), nullptr);
}

int InspectorSocket::StartReading(ReadCallback reader) {
    // Only valid after an upgrade and before teardown.
    if (!wsState || closing) return UV_EINVAL;
    wsState->readCallback = std::move(reader);
    int err = startTcpRead();
    if (err != 0) closeHandle();
    return err;
}

void InspectorSocket::StopReading() {
    if (!closing) uv_read_stop(reinterpret_cast<uv_stream_t*>(&tcp));
    if (wsState) wsState->readCallback = nullptr;
}

// Decodes whole frames in order. A broken or compressed frame ends the connection with UV_EPROTO,
// and a partial one waits for more bytes. A peer's close is reported as a zero-length read and
// answered with our close frame, or ends the handle if ours was already sent.
void InspectorSocket::processFrames() {
    while (!closing && wsState && !buffer.empty() && !wsState->receivedClose) {
        DecodedFrame frame = decodeFrame(buffer.data(), buffer.size());
        if (frame.result == FrameResult::kError || (frame.result != FrameResult::kIncomplete && frame.compressed)) {
            connectionEof = true;  // the owner's Close must not answer a broken peer
            if (wsState->readCallback) wsState->readCallback(this, UV_EPROTO, nullptr);
            closeHandle();
            return;
        }
        if (frame.result == FrameResult::kIncomplete) return;
        buffer.erase(0, frame.consumed);
        if (frame.result == FrameResult::kClose) {
            wsState->receivedClose = true;
            if (wsState->closeSent) {
                closeHandle();
                return;
            }
            // The callback may close the socket, hence the re-checks next.
            if (wsState->readCallback) wsState->readCallback(this, 0, nullptr);
            if (!closing && wsState && !wsState->closeQueued) writeCloseFrame();
            return;
        }
        if (wsState->readCallback)
            wsState->readCallback(this, static_cast<ssize_t>(frame.payload.size()), frame.payload.data());
    }
}

// Queues our close frame. Once it is written, the handle closes if the write failed, the peer
// already closed or is gone, or the owner forced the close. Otherwise it stays open for the peer's
// close frame.
void InspectorSocket::writeCloseFrame() {
    wsState->closeQueued = true;
    int err = queueWrite(std::string("\x88\x00", 2), [this](int status) {
        if (closing || !wsState) return;
        wsState->closeSent = true;
        if (status < 0 || wsState->receivedClose || wsState->forceClose || connectionEof) closeHandle();
    });
    if (err < 0) closeHandle();
}

// Owner-side shutdown. Before an upgrade it just closes. Afterwards nothing more is reported to
// the reader, and the callback is kept for onClosed. Our close frame goes out unless one is
// already queued, and a forced close whose frame was already sent closes now.
void InspectorSocket::Close(CloseCallback callback, bool force) {
    if (!wsState) {
        closeHandle();
        return;
    }
    shuttingDown = true;
    wsState->closeCallback = std::move(callback);
    wsState->readCallback = nullptr;
    if (force) wsState->forceClose = true;
    if (closing) return;
    // The peer is gone, so no close frame is written.
    if (connectionEof) {
        closeHandle();
        return;
    }
    if (!wsState->closeQueued) {
        writeCloseFrame();
    } else if (force && wsState->closeSent) {
        closeHandle();
    }
}

void InspectorSocket::CloseNow() {
    closeHandle();
}

// The one path to uv_close. Repeated calls do nothing, and so does a call on a handle that was
// never initialized.
void InspectorSocket::closeHandle() {
    if (closing || !tcpInitialized) return;
    closing = true;
    uv_read_stop(reinterpret_cast<uv_stream_t*>(&tcp));
    uv_close(reinterpret_cast<uv_handle_t*>(&tcp),
             [](uv_handle_t* handle) { static_cast<InspectorSocket*>(handle->data)->onClosed(); });
}

// Runs once libuv is finished with the handle. State is cleared and callbacks are moved to locals
// first, because the owner may free this socket inside them.
void InspectorSocket::onClosed() {
    buffer.clear();
    parsingState.reset();
    CloseCallback closeCallback;
    if (wsState) closeCallback = std::move(wsState->closeCallback);
    wsState.reset();
    HandshakeCallback handshake = std::move(handshakeCallback);
    // The owner may free this socket in either callback.
    if (closeCallback) {
        closeCallback(this);
    } else if (handshake) {
        // With no close callback set, the owner hears kFailed through the handshake callback with
        // an empty path.
        handshake(this, HandshakeEvent::kFailed, std::string());
    }
}

}  // namespace inspector
