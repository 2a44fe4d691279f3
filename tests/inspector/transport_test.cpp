// The debugger's HTTP endpoints and WebSocket transport, driven from raw sockets and Node's ws client.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "inspector/inspector_socket.h"
#include "tests/inspector/raw_client.h"
#include "tests/inspector/server_harness.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

using namespace inspector;
using namespace inspectortest;
using testsupport::waitUntil;

namespace {

// The minimal request carries only a Host header. The host parameter lets tests send hosts that
// are not loopback.
std::string get(const std::string& path, const std::string& host = "127.0.0.1") {
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
}

std::string okReply(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\nCache-Control: no-cache\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Expected /json/list body for the harness's default target at its real port. While a front end is
// attached, both the devtoolsFrontendUrl and webSocketDebuggerUrl fields are left out.
std::string listBody(int port, bool attached, const std::string& title = "game") {
    std::string address = "127.0.0.1:" + std::to_string(port) + "/0011-target";
    std::string body = "[ {\n  \"description\": \"v8inspector instance\",\n";
    if (!attached)
        body +=
            "  \"devtoolsFrontendUrl\": \"devtools://devtools/bundled/js_app.html?v8only=true&ws=" + address + "\",\n";
    body += "  \"id\": \"0011-target\",\n  \"title\": \"" + title +
            "\",\n  \"type\": \"node\",\n  \"url\": \"file:///work/game.js\"";
    if (!attached) body += ",\n  \"webSocketDebuggerUrl\": \"ws://" + address + "\"";
    return body + "\n} ]\n\n";
}

// The trailing space is part of the bytes the server must send.
const std::string kVersionBody = "{\n  \"Browser\": \"v8inspector\",\n  \"Protocol-Version\": \"1.1\"\n} ";

}  // namespace

TEST(WebSocketCodec, AcceptKeyOfTheRfcSample) {
    // The same key and accept value appear in the upgrade tests below.
    EXPECT_EQ(webSocketAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebSocketCodec, ServerFramesUseTheShortestLengthForm) {
    struct Case {
        size_t size;
        size_t head;
        unsigned char second;
    } cases[] = {{0, 2, 0}, {125, 2, 125}, {126, 4, 126}, {65535, 4, 126}, {65536, 10, 127}};
    for (const Case& c : cases) {
        std::string payload(c.size, 'x');
        std::string frame = encodeFrame(payload.data(), payload.size());
        ASSERT_EQ(frame.size(), c.head + c.size) << c.size;
        EXPECT_EQ(static_cast<unsigned char>(frame[0]), 0x81);
        EXPECT_EQ(static_cast<unsigned char>(frame[1]), c.second) << c.size;
        unsigned long long length = 0;
        // Reads the extended length as big-endian from the bytes after the second.
        for (size_t i = 2; i < c.head; ++i) length = (length << 8) | static_cast<unsigned char>(frame[i]);
        if (c.head > 2) {
            EXPECT_EQ(length, c.size);
        }
    }
}

TEST(WebSocketCodec, DecodesClientFrames) {
    std::string text = clientFrame("hello");
    DecodedFrame ok = decodeFrame(text.data(), text.size());
    EXPECT_EQ(ok.result, FrameResult::kText);
    EXPECT_EQ(ok.payload, "hello");
    // consumed covers the whole frame, so a caller can move on to the next frame in the same
    // buffer.
    EXPECT_EQ(ok.consumed, text.size());
    EXPECT_FALSE(ok.compressed);

    std::string big = clientFrame(std::string(70000, 'q'));
    EXPECT_EQ(decodeFrame(big.data(), big.size()).payload.size(), 70000u);
    // Input one byte short of a frame, or cut inside the 8-byte length, is incomplete rather than
    // an error.
    EXPECT_EQ(decodeFrame(big.data(), big.size() - 1).result, FrameResult::kIncomplete);
    EXPECT_EQ(decodeFrame(big.data(), 3).result, FrameResult::kIncomplete);

    // 0xC1 is FIN plus RSV1 plus the text opcode. The decoder flags it as compressed rather than
    // failing, and the transport test below shows the server closing on it.
    std::string rsv1 = clientFrame("x", 0xC1);
    EXPECT_TRUE(decodeFrame(rsv1.data(), rsv1.size()).compressed);
    std::string close = clientFrame("", 0x88);
    EXPECT_EQ(decodeFrame(close.data(), close.size()).result, FrameResult::kClose);

    // 0x01 is text without FIN, 0x80 a continuation with FIN, and 0xA1 and 0x91 set RSV2 and RSV3.
    // The two head-only frames must be refused on their declared length alone, before any payload
    // arrives.
    struct Bad {
        const char* what;
        std::string frame;
    } bad[] = {
        {"unmasked", clientFrame("x", 0x81, false)},
        {"binary", clientFrame("x", 0x82)},
        {"ping", clientFrame("x", 0x89)},
        {"pong", clientFrame("x", 0x8A)},
        {"fragment", clientFrame("x", 0x01)},
        {"continuation", clientFrame("x", 0x80)},
        {"rsv2", clientFrame("x", 0xA1)},
        {"rsv3", clientFrame("x", 0x91)},
        {"over the cap", clientFrameHead(kMaxFrameSize + 1)},
        {"top bit of 64-bit length", clientFrameHead(0x8000000000000000ull)},
    };
    for (const Bad& b : bad)
        EXPECT_EQ(decodeFrame(b.frame.data(), b.frame.size()).result, FrameResult::kError) << b.what;
}

TEST(WebSocketCodec, OnlyLoopbackHostsAndDevToolsOriginsAreServed) {
    // Accepted hosts include localhost in any letter case, ports up to 65535, and bracketed ::1
    // with or without a port.
    for (const char* host :
         {"localhost", "LocalHost", "localhost:9229", "127.0.0.1", "127.0.0.1:1", "[::1]", "[::1]:65535"})
        EXPECT_TRUE(isLoopbackHost(host)) << host;
    // Rejected hosts include an empty or non-numeric port, a port above 65535, a second colon, a
    // name that merely starts with a loopback name, and 0.0.0.0.
    for (const char* host :
         {"", "evil.example", "evil.example:80", "127.0.0.1.evil.example", "localhost.evil",
          "127.0.0.1:", "127.0.0.1:x", "localhost:1:2", "[::1", "[::2]", "[::1]x", "0.0.0.0", "127.0.0.1:123456"})
        EXPECT_FALSE(isLoopbackHost(host)) << host;
    // With a false first argument an empty origin passes. With true, only the two devtools origins
    // shown are accepted.
    EXPECT_TRUE(isAllowedOrigin(false, ""));
    EXPECT_TRUE(isAllowedOrigin(true, "devtools://devtools"));
    EXPECT_TRUE(isAllowedOrigin(true, "chrome-devtools://devtools"));
    EXPECT_FALSE(isAllowedOrigin(true, ""));
    EXPECT_FALSE(isAllowedOrigin(true, "http://evil.example"));
}

TEST(DebuggerEndpoints, ListAndVersionRepliesAreByteExact) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    // Matching ignores letter case and accepts anything after /json/list.
    for (const char* path : {"/json", "/json/", "/json/list", "/JSON/List", "/json/list/anything"}) {
        RawClient client(harness.port());
        ASSERT_TRUE(client.send(get(path)));
        std::string expected = okReply(listBody(harness.port(), false));
        // readExactly is used because the connection stays open after the reply, so readAll would
        // wait out its timeout.
        EXPECT_EQ(client.readExactly(expected.size()), expected) << path;
    }
    // One connection carries several requests, each parsed afresh.
    RawClient client(harness.port());
    // Two requests go in one send. The second names localhost with a port, which is still a
    // loopback host.
    ASSERT_TRUE(client.send(get("/json/version") + get("/json/version", "localhost:80")));
    std::string expected = okReply(kVersionBody);
    EXPECT_EQ(client.readExactly(expected.size()), expected);
    EXPECT_EQ(client.readExactly(expected.size()), expected);
    ASSERT_TRUE(client.send(get("/json/activate/0011-target")));
    expected = okReply("Target activated");
    EXPECT_EQ(client.readExactly(expected.size()), expected);
    // After three answered requests the connection is still open.
    EXPECT_FALSE(client.closed());
}

TEST(DebuggerEndpoints, RefusedRequestsGetTheBadRequestReplyAndAreClosed) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    const std::string badRequest = kBadRequestReply;
    // Refused requests include a query string, unknown paths, activate with no id or a wrong id,
    // POST, a foreign Host, a second Host header that is foreign, HTTP/1.0 with no Host, and text
    // that is not HTTP.
    std::vector<std::string> requests = {
        get("/json?x=1"),
        get("/jsonx"),
        get("/"),
        get("/json/activate"),
        get("/json/activate/"),
        get("/json/activate/other-id"),
        get("/json/unknown"),
        "POST /json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n",
        get("/json/list", "evil.example"),
        get("/json/list", "evil.example:9229"),
        "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\nHost: evil.example\r\n\r\n",
        "GET /json/list HTTP/1.0\r\n\r\n",
        "NOT HTTP AT ALL\r\n\r\n",
    };
    for (const std::string& request : requests) {
        RawClient client(harness.port());
        ASSERT_TRUE(client.send(request));
        // readAll returns only when the server closes, so the equality also proves that nothing
        // follows the reply.
        std::string reply = client.readAll();
        EXPECT_EQ(reply, badRequest) << request;
        EXPECT_TRUE(client.closed()) << request;
        // Refused requests never show the target id.
        EXPECT_EQ(reply.find(harness.targetId()), std::string::npos);
    }
}

TEST(DebuggerEndpoints, ProtocolGetsNotFoundAndIsClosed) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    RawClient client(harness.port());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(client.send(get("/json/protocol")));
    EXPECT_EQ(client.readAll(), kNotFoundReply);
    EXPECT_TRUE(client.closed());
    // The server writes this note to standard output, which the capture collects.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PROTOCOL_JSON not included!");
}

namespace {

// Open connections of the harness's server, read on its loop thread.
size_t openConnections(ServerHarness& harness) {
    // connectionCount is read on the loop thread through run, since the server's state belongs to
    // that thread.
    size_t n = 0;
    harness.run([&] { n = harness.server().connectionCount(); });
    return n;
}

}  // namespace

TEST(DebuggerEndpoints, ClientThatPipelinesWithoutReadingIsDroppedWithLittleQueued) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    RawClient client(harness.port());
    ASSERT_TRUE(waitUntil([&] { return openConnections(harness) == 1; }));
    std::string batch;
    // Each send pipelines 200 list requests whose replies the client never reads.
    for (int i = 0; i < 200; ++i) batch += get("/json/list");
    const size_t replySize = okReply(listBody(harness.port(), false)).size();
    // Far less than the kernel's socket buffers plus the old 64 MiB cap would take before dropping anybody.
    const size_t budget = 32u * 1024 * 1024;
    size_t answered = 0, peak = 0, open = 1;
    // Keeps sending until the replies owed would pass the budget, the server has dropped the
    // connection, or a send fails.
    while (answered * replySize < budget && open > 0 && client.send(batch)) {
        answered += 200;
        harness.run([&] {
            // queuedBytes is sampled only between batches, so peak is the highest value seen at
            // those points.
            peak = std::max(peak, harness.server().queuedBytes());
            open = harness.server().connectionCount();
        });
    }
    EXPECT_TRUE(waitUntil([&] { return openConnections(harness) == 0; })) << answered << " requests sent";
    EXPECT_LE(peak, kMaxHttpWriteQueue) << answered << " " << open;
    // Drains whatever the server managed to send until it closes.
    client.readAll();
    EXPECT_TRUE(client.closed());
}

TEST(DebuggerEndpoints, ConnectionsBeyondTheCapAreClosedAtOnce) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    std::vector<std::unique_ptr<RawClient>> clients;
    // One at a time, so the listening socket's short backlog never makes a connect wait for a retry.
    for (size_t i = 1; i <= kMaxConnections; ++i) {
        // A new client is added only after the previous one is counted, so the extra one below is
        // exactly one past the cap.
        clients.push_back(std::make_unique<RawClient>(harness.port()));
        ASSERT_TRUE(waitUntil([&] { return openConnections(harness) == i; }));
    }
    RawClient extra(harness.port());
    // The connection past the cap gets no bytes at all, only the close.
    EXPECT_EQ(extra.readAll(), "");
    EXPECT_TRUE(extra.closed());
    // The open ones are still served, and a freed place takes a new connection.
    const std::string version = okReply(kVersionBody);
    ASSERT_TRUE(clients.front()->send(get("/json/version")));
    EXPECT_EQ(clients.front()->readExactly(version.size()), version);
    // Destroying the last client closes its socket. The wait lets the server notice before the
    // next connect.
    clients.pop_back();
    ASSERT_TRUE(waitUntil([&] { return openConnections(harness) == kMaxConnections - 1; }));
    RawClient next(harness.port());
    ASSERT_TRUE(next.send(get("/json/version")));
    EXPECT_EQ(next.readExactly(version.size()), version);
}

TEST(DebuggerEndpoints, TitleAndUrlLoseQuotesAndBackslashes) {
    ServerHarness harness("0011-target", "a\"b\\c");
    ASSERT_TRUE(harness.start());
    RawClient client(harness.port());
    ASSERT_TRUE(client.send(get("/json/list")));
    // Each quote and backslash becomes an underscore, so a"b\c is listed as a_b_c.
    std::string expected = okReply(listBody(harness.port(), false, "a_b_c"));
    EXPECT_EQ(client.readExactly(expected.size()), expected);
}

TEST(DebuggerEndpoints, UpgradeChecksTargetOriginAndHost) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    {
        RawClient client(harness.port());
        ASSERT_TRUE(client.send(client.upgradeRequest("/0011-target")));
        EXPECT_EQ(client.readUntil("\r\n\r\n"),
                  "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n");
        // A close frame ends the session. The wait on closedCount makes sure the refused cases
        // below are not turned away merely because a front end is still attached.
        ASSERT_TRUE(client.send(clientFrame("", 0x88)));
        client.readAll();
    }
    ASSERT_TRUE(waitUntil([&] { return harness.closedCount() == 1; }));
    struct Case {
        const char* what;
        std::string request;
    } refused[] = {
        {"wrong id", RawClient(0).upgradeRequest("/other")},
        {"no id", RawClient(0).upgradeRequest("/")},
        {"foreign origin", RawClient(0).upgradeRequest("/0011-target", "Origin: http://evil.example\r\n")},
        {"foreign host",
         "GET /0011-target HTTP/1.1\r\nHost: evil.example\r\nUpgrade: websocket\r\n"
         "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"},
        {"no key",
         "GET /0011-target HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
         "Connection: Upgrade\r\n\r\n"},
        {"key header with a longer name",
         "GET /0011-target HTTP/1.1\r\nHost: localhost\r\nUpgrade: websocket\r\n"
         "Connection: Upgrade\r\nSec-WebSocket-Key2: abc\r\n\r\n"},
    };
    for (const Case& c : refused) {
        RawClient client(harness.port());
        ASSERT_TRUE(client.send(c.request));
        EXPECT_EQ(client.readAll(), kBadRequestReply) << c.what;
    }
    // None of the refused requests got a session accepted.
    EXPECT_EQ(harness.acceptedCount(), 1);
    RawClient devtools(harness.port());
    // Accepted here: an IPv6 loopback host with a port, a devtools origin, and a lowercase key
    // header name.
    ASSERT_TRUE(
        devtools.send("GET /0011-target HTTP/1.1\r\nHost: [::1]:9229\r\nUpgrade: websocket\r\n"
                      "Connection: Upgrade\r\nOrigin: devtools://devtools\r\n"
                      "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
    EXPECT_NE(devtools.readUntil("\r\n\r\n").find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n"),
              std::string::npos);
}

TEST(DebuggerEndpoints, OneFrontEndAtATime) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    auto first = std::make_unique<RawClient>(harness.port());
    ASSERT_TRUE(first->upgrade("/0011-target"));
    {
        RawClient second(harness.port());
        ASSERT_TRUE(second.send(second.upgradeRequest("/0011-target")));
        // A second front end is refused while the first is attached.
        EXPECT_EQ(second.readAll(), kBadRequestReply);
        // While attached the target shows no addresses.
        RawClient lister(harness.port());
        ASSERT_TRUE(lister.send(get("/json/list")));
        std::string expected = okReply(listBody(harness.port(), true));
        EXPECT_EQ(lister.readExactly(expected.size()), expected);
    }
    // Destroying the first client frees the target. Once its close is counted, a third client can
    // attach.
    first.reset();
    ASSERT_TRUE(waitUntil([&] { return harness.closedCount() == 1; }));
    RawClient third(harness.port());
    EXPECT_TRUE(third.upgrade("/0011-target"));
    RawClient lister(harness.port());
    ASSERT_TRUE(lister.send(get("/json/list")));
    std::string expected = okReply(listBody(harness.port(), true));
    EXPECT_EQ(lister.readExactly(expected.size()), expected);
}

TEST(WebSocketTransport, FramesSplitAndJoinedAcrossReads) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    RawClient client(harness.port());
    // The first frame rides in the same packet as the upgrade request.
    ASSERT_TRUE(client.send(client.upgradeRequest("/0011-target") + clientFrame("zero")));
    client.readUntil("\r\n\r\n");
    // The 300-byte payload takes the 126 length form, giving an 8-byte head and 308 bytes in all,
    // sent as pieces of 97, 97, 97 and 17 bytes.
    std::string split = clientFrame(std::string(300, 's'));
    for (size_t at = 0; at < split.size(); at += 97) {
        ASSERT_TRUE(client.send(split.substr(at, 97)));
        // Each piece must reach the server before the next, or the kernel would join them.
        ASSERT_TRUE(waitUntil([&] { return harness.messages().size() == 1 || at + 97 >= split.size(); }));
    }
    // Two frames in one send must arrive as two messages.
    ASSERT_TRUE(client.send(clientFrame("one") + clientFrame("two")));
    ASSERT_TRUE(waitUntil([&] { return harness.messages().size() == 4; }));
    EXPECT_EQ(harness.messages(), (std::vector<std::string>{"zero", std::string(300, 's'), "one", "two"}));
}

TEST(WebSocketTransport, ServerMessagesUseEveryLengthForm) {
    ServerHarness harness;
    harness.echo = true;
    ASSERT_TRUE(harness.start());
    RawClient client(harness.port());
    ASSERT_TRUE(client.upgrade("/0011-target"));
    for (size_t size : {size_t(125), size_t(126), size_t(65535), size_t(65536)}) {
        std::string payload(size, 'a');
        // A distinct last byte makes a truncated echo or an off-by-one length show.
        payload[size - 1] = 'z';
        ASSERT_TRUE(client.send(clientFrame(payload)));
        bool ok = false;
        EXPECT_EQ(client.readMessage(&ok), payload) << size;
        EXPECT_TRUE(ok) << size;
    }
}

TEST(WebSocketTransport, ProtocolErrorsCloseWithoutACloseFrame) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    struct Case {
        const char* what;
        std::string frame;
    } cases[] = {
        {"unmasked", clientFrame("x", 0x81, false)},
        {"binary", clientFrame("x", 0x82)},
        {"rsv1", clientFrame("x", 0xC1)},
        {"ping", clientFrame("", 0x89)},
        {"over the cap", clientFrameHead(kMaxFrameSize + 1)},
    };
    // Each case uses a fresh connection, and the count must rise by one per case before the next
    // starts.
    int closed = 0;
    for (const Case& c : cases) {
        RawClient client(harness.port());
        ASSERT_TRUE(client.upgrade("/0011-target")) << c.what;
        ASSERT_TRUE(client.send(c.frame));
        // The server closes without sending anything, not even a close frame.
        EXPECT_EQ(client.readAll(), "") << c.what;
        EXPECT_TRUE(client.closed()) << c.what;
        ++closed;
        ASSERT_TRUE(waitUntil([&] { return harness.closedCount() == closed; })) << c.what;
    }
    EXPECT_TRUE(harness.messages().empty());
}

TEST(WebSocketTransport, CloseHandshakeAnswersWithOneCloseFrame) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    RawClient client(harness.port());
    ASSERT_TRUE(client.upgrade("/0011-target"));
    // The message before the close is delivered and the one after it is ignored.
    ASSERT_TRUE(client.send(clientFrame("last") + clientFrame("", 0x88) + clientFrame("ignored")));
    // The reply is one unmasked close frame with an empty payload.
    EXPECT_EQ(client.readAll(), std::string("\x88\x00", 2));
    EXPECT_TRUE(client.closed());
    ASSERT_TRUE(waitUntil([&] { return harness.closedCount() == 1; }));
    EXPECT_EQ(harness.messages(), std::vector<std::string>{"last"});
}

TEST(WebSocketTransport, StopClosesEveryConnection) {
    ServerHarness harness;
    ASSERT_TRUE(harness.start());
    RawClient idle(harness.port());
    // The three connections are a bare TCP connection, a request cut off mid-header, and an
    // attached WebSocket.
    RawClient half(harness.port());
    ASSERT_TRUE(half.send("GET /json/list HTTP/1.1\r\nHost: local"));
    RawClient attached(harness.port());
    ASSERT_TRUE(attached.upgrade("/0011-target"));
    ASSERT_TRUE(waitUntil([&] { return harness.acceptedCount() == 1; }));
    EXPECT_TRUE(harness.stop());
    EXPECT_EQ(idle.readAll(), "");
    EXPECT_TRUE(idle.closed());
    EXPECT_EQ(half.readAll(), "");
    EXPECT_TRUE(half.closed());
    // Only the attached WebSocket gets a close frame, and only it counts as a closed session.
    EXPECT_EQ(attached.readAll(), std::string("\x88\x00", 2));
    EXPECT_TRUE(attached.closed());
    EXPECT_EQ(harness.closedCount(), 1);
    RawClient late(harness.port());
    // After stop the listener is gone, so a new connect fails.
    EXPECT_FALSE(late.connected());
}

TEST(WebSocketTransport, NodeWsClientExchangesMessages) {
    ServerHarness harness;
    harness.echo = true;
    ASSERT_TRUE(harness.start());
    const char* script = R"JS(
const WebSocket = require('ws');
const ws = new WebSocket(process.argv[1]);
const sizes = [5, 125, 126, 65535, 65536, 200000];
let i = 0;
ws.on('open', () => ws.send('x'.repeat(sizes[0])));
ws.on('message', (data, isBinary) => {
  console.log('got ' + data.length + ' ' + (isBinary ? 'binary' : 'text'));
  if (++i < sizes.length) ws.send('y'.repeat(sizes[i])); else ws.close(1000);
});
ws.on('close', (code) => console.log('closed ' + code));
ws.on('error', (e) => console.log('error ' + e.message));
)JS";
    testsupport::ProcessOptions options;
    // NODE_PATH lets require('ws') find the module in that directory.
    options.env["NODE_PATH"] = CORVEX_PEERS_DIR;
    std::string url = "ws://127.0.0.1:" + std::to_string(harness.port()) + "/0011-target";
    testsupport::ProcessResult r = testsupport::runProcess({"node", "-e", script, url}, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The sizes cross every server length form. The server's close frame has no payload, so the ws
    // client reports 1005, "no status code", rather than the 1000 it sent.
    EXPECT_EQ(r.out,
              "got 5 text\ngot 125 text\ngot 126 text\ngot 65535 text\ngot 65536 text\ngot 200000 text\n"
              "closed 1005\n");
    ASSERT_TRUE(waitUntil([&] { return harness.closedCount() == 1; }));
}

TEST(WebSocketTransport, PeerThatNeverReadsIsDroppedOnceItsRepliesPileUp) {
    ServerHarness harness;
    harness.echo = true;
    ASSERT_TRUE(harness.start());
    RawClient client(harness.port());
    ASSERT_TRUE(client.upgrade("/0011-target"));
    // Pipelined requests whose replies are never read: the server must give up before holding much more
    // than its write cap, not keep every reply.
    const std::string frame = clientFrame(std::string(1024 * 1024, 'r'));
    // Integer division gives twice the write cap counted in 1 MiB frames. Sending that many would
    // queue double the cap.
    const size_t limit = kMaxWriteQueue / (1024 * 1024) * 2;
    size_t sent = 0;
    while (sent < limit && harness.closedCount() == 0 && client.send(frame)) ++sent;
    ASSERT_TRUE(waitUntil([&] { return harness.closedCount() == 1; })) << sent << " frames sent";
    EXPECT_LT(sent, limit);
    // The server must not drop the peer too early either: more than half the cap's worth of frames
    // must have been sent.
    EXPECT_GT(sent, kMaxWriteQueue / (1024 * 1024) / 2);
}
