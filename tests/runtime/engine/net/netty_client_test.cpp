// ZVNetty and the Socket.IO client library against the Node.js server, without
// a game: connection events, order, round trips, reconnection, TLS checks and
// client replacement. Built with ThreadSanitizer, so a race between the network
// thread and the dispatching thread fails the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/engine/net/ZVNetty.h"
#include "runtime/net/sio/client.h"
#include "tests/runtime/engine/net/http_server.h"
#include "tests/runtime/engine/net/node_server.h"

using nettest::NodeServer;
using testsupport::waitUntil;

namespace {

std::vector<std::string> seen;  // dispatching thread only

void record(std::string event, std::string payload) {
    seen.push_back(payload.empty() ? event : event + " " + payload);
}

size_t count(const std::string& what) {
    size_t n = 0;
    for (const auto& s : seen) n += s == what;
    return n;
}

// Dispatches (as the frame loop does) until the entry has been seen count times.
bool dispatchUntil(ZVNetty& netty, const std::string& what, size_t times = 1,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(15000)) {
    return waitUntil(
        [&] {
            netty.dispatchEvents();
            return count(what) >= times;
        },
        timeout);
}

class NettyClientTest : public ::testing::Test {
protected:
    void SetUp() override { seen.clear(); }
    void listenAll(ZVNetty& netty) {
        netty.setOpenListener(record);
        netty.setCloseListener(record);
        netty.setFailListener(record);
        netty.setReconnectListener(record);
    }
    static std::string url(int port, const char* scheme = "http") {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
    }
};

TEST_F(NettyClientTest, EventsOnePerDispatchInOrderAndRoundTrip) {
    NodeServer server;
    ASSERT_NE(server.port(), 0);
    ZVNetty netty;
    listenAll(netty);
    for (const char* name : {"A", "B", "C", "echoed"}) netty.on(name, record);  // before initIO
    netty.initIO("/room");
    netty.connectIO(url(server.port()), "who=tsan");
    netty.emitMsg("echo", "汉字 \"x\"");
    netty.emitMsg("burst", "");
    ASSERT_TRUE(waitUntil([&] { return netty.pendingCount() >= 5; })) << netty.pendingCount();
    EXPECT_TRUE(netty.isOpened());
    // Queued before any dispatch; each dispatch hands out exactly one, oldest first.
    for (size_t i = 1; i <= 5; ++i) {
        netty.dispatchEvents();
        EXPECT_EQ(seen.size(), i);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"open", "echoed 汉字 \"x\"", "A a", "B b", "C c"}));
    EXPECT_NE(server.out().find("CONNECT /room {\"EIO\":\"4\",\"transport\":\"websocket\",\"who\":\"tsan\"}"),
              std::string::npos);
}

TEST_F(NettyClientTest, ReconnectsWhenServerGoesAwayAndReturns) {
    auto server = std::make_unique<NodeServer>();
    const int port = server->port();
    ASSERT_NE(port, 0);
    ZVNetty netty;
    listenAll(netty);
    netty.initIO("");
    netty.connectIO(url(port), "");
    ASSERT_TRUE(dispatchUntil(netty, "open"));
    server->stop();
    ASSERT_TRUE(dispatchUntil(netty, "close"));
    EXPECT_FALSE(netty.isOpened());
    ASSERT_TRUE(dispatchUntil(netty, "reconnect"));
    ASSERT_TRUE(dispatchUntil(netty, "fail"));
    server = std::make_unique<NodeServer>(port);
    ASSERT_EQ(server->port(), port);
    ASSERT_TRUE(dispatchUntil(netty, "open", 2));
    EXPECT_TRUE(netty.isOpened());
    // A second initIO closes the first client before making the next one.
    netty.initIO("");
    ASSERT_TRUE(dispatchUntil(netty, "close", 2));
    ASSERT_TRUE(server->waitFor("DISCONNECT"));
    EXPECT_FALSE(netty.isOpened());
}

// Events the game has not taken yet are bounded: past the bound the connection is
// closed with a line on standard error, and the game is told of the disconnect.
TEST_F(NettyClientTest, UndeliveredEventsPastTheBoundCloseTheConnection) {
    NodeServer server;
    ASSERT_NE(server.port(), 0);
    ZVNetty netty;
    listenAll(netty);
    netty.on("item", record);
    netty.setPendingLimit(2000);  // room for a few hundred of the 5-byte items
    netty.initIO("");
    netty.connectIO(url(server.port()), "");
    ASSERT_TRUE(dispatchUntil(netty, "open"));
    ::testing::internal::CaptureStderr();
    netty.emitMsg("flood", "5000");  // nothing is dispatched meanwhile
    bool disconnected = server.waitFor("DISCONNECT");
    std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(disconnected) << server.out();
    EXPECT_NE(err.find("SocketIO: more than 2000 bytes of events waiting for the game; closing the connection"),
              std::string::npos)
        << err;
    EXPECT_LE(netty.pendingCount(), 2000u / 5 + 2);
    // What was queued before the bound still arrives, in order, then the disconnect.
    ASSERT_TRUE(dispatchUntil(netty, "close"));
    EXPECT_EQ(count("item 0"), 1u);
    EXPECT_EQ(count("item 4999"), 0u);
    EXPECT_EQ(seen.back(), "close");
    EXPECT_FALSE(netty.isOpened());
}

TEST_F(NettyClientTest, SecureConnectionChecksTheCertificate) {
    testsupport::TempDir dir;
    std::string cert, key;
    ASSERT_TRUE(nettest::makeSelfSignedCertificate(dir, "IP:127.0.0.1", cert, key));
    NodeServer server(0, {{"SIO_CERT", cert}, {"SIO_KEY", key}});
    ASSERT_NE(server.port(), 0);
    {
        ::unsetenv("SSL_CERT_FILE");
        ZVNetty netty;
        listenAll(netty);
        netty.initIO("");
        netty.connectIO(url(server.port(), "https"), "");
        ASSERT_TRUE(dispatchUntil(netty, "fail"));
        EXPECT_EQ(count("open"), 0u);
    }
    seen.clear();
    ::setenv("SSL_CERT_FILE", cert.c_str(), 1);
    ZVNetty netty;
    listenAll(netty);
    netty.on("echoed", record);
    netty.initIO("");
    netty.connectIO(url(server.port(), "https"), "");
    netty.emitMsg("echo", "over tls");
    ASSERT_TRUE(dispatchUntil(netty, "echoed over tls"));
    ::unsetenv("SSL_CERT_FILE");
}

TEST_F(NettyClientTest, BinaryAndNamespacesInTheLibrary) {
    NodeServer server;
    ASSERT_NE(server.port(), 0);
    sio::Client client;
    std::atomic<int> opened{0};
    client.setSocketOpenListener([&](const std::string&) { ++opened; });
    auto main = client.socket();
    auto room = client.socket("room");
    std::mutex lock;
    std::vector<std::string> got;  // guarded by lock
    main->on("typed", [&](const std::string&, const sio::MessageList& args) {
        std::lock_guard<std::mutex> guard(lock);
        if (!args.empty() && args[0]->kind == sio::Message::Kind::Binary) got.push_back("binary " + args[0]->bytes);
    });
    room->on("echoed", [&](const std::string&, const sio::MessageList& args) {
        std::lock_guard<std::mutex> guard(lock);
        got.push_back("room " + (args.empty() ? std::string() : args[0]->bytes));
    });
    client.connect(url(server.port()));
    main->emit("types");
    room->emit("echo", {sio::Message::makeString("hi")});
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> guard(lock);
        return got.size() >= 2;
    }));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_NE(std::find(got.begin(), got.end(), std::string("binary \1\2\3")), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), std::string("room hi")), got.end());
    EXPECT_EQ(opened.load(), 2);
}

}  // namespace
