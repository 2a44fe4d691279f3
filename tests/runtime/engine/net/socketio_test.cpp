// The SocketIO class in a real Corvex game against a real Socket.IO 4 server on
// Node.js: query, events in order, round trips, connection events across server
// loss and restart, heartbeats, and the payload text of real emits.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include "tests/runtime/engine/net/node_server.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
using nettest::countOf;
using nettest::NodeServer;

namespace {

class SocketIOTest : public ::testing::Test {
protected:
    // Every game needs an X display, so a fixture without Xvfb fails before it starts anything.
    void SetUp() override { ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start"; }

    // Starts a game whose script is the body between game.init() and game.run().
    void startGame(const std::string& body, bool trace = false) {
        // The body runs after init and before run, so its handlers are in place when the frame
        // loop starts dispatching.
        std::string script = "var game = new Game(); game.init();\n" + body + "\ngame.run();\n";
        std::string project = writeMainOnlyProject(dir, script);
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        options.env["LC_ALL"] = "C.UTF-8";
        if (trace) options.env["CORVEX_TRACE"] = "1";
        options.timeout = std::chrono::milliseconds(110000);
        // Assigning game destroys any earlier Process, so a test that starts several games kills
        // each one first.
        game = std::make_unique<Process>(std::vector<std::string>{corvexBinary(), project}, options);
    }
    // Lines the script logged (log() prefixes a space).
    bool waitForLog(const std::string& line, size_t count = 1) {
        return waitUntil([&] { return countOf(game->outSoFar(), "\n " + line + "\n") >= count; },
                         std::chrono::milliseconds(20000));
    }
    std::string logs() { return game->outSoFar(); }

    static std::string url(int port) { return "http://127.0.0.1:" + std::to_string(port); }

    XvfbServer xvfb;
    TempDir dir;
    std::unique_ptr<Process> game;
};

// Logs each connection event with its payload in brackets, so "connect[]" means the event came
// with empty text.
const char kLogEverything[] = R"JS(
var io = new SocketIO();
['connect', 'disconnect', 'connect_error', 'reconnect'].forEach(function (n) {
    io.on(n, function (p) { log(n + '[' + p + ']'); });
});
)JS";

TEST_F(SocketIOTest, QueryReachesServerAndEventsArriveInOrderWithRoundTrip) {
    NodeServer server;
    ASSERT_NE(server.port(), 0);
    // Handler A is registered before initIO, and a second handler for C or connect is never
    // called, so only the first registration per name counts. The second SocketIO object emits
    // through the same client, and its emits wait until the connection is made. The query "k=1=2"
    // arrives as k with an empty value, and "lone" is dropped.
    startGame(std::string(kLogEverything) +
              "log('opened before init ' + io.isOpened());\n"
              "io.on('A', function (p) { log('A ' + p); });\n"  // registered before initIO
              "io.initIO();\n"
              "io.on('B', function (p) { log('B ' + p); });\n"
              "io.on('C', function (p) { log('C ' + p); });\n"
              "io.on('C', function (p) { log('second C handler'); });\n"
              "io.on('echoed', function (p) { log('echoed ' + p + ' ' + io.isOpened()); });\n"
              "io.on('connect', function () { log('connect again?'); });\n"
              "log('opened after init ' + io.isOpened());\n"
              "io.connectIO('" +
              url(server.port()) +
              "', 'user=bob&k=1=2&lone&token=中');\n"
              "var other = new SocketIO();\n"
              "io.on('connect', function () {});\n"
              "other.emitMsg('echo', '你好, \"world\" ✓');\n"  // held until connected, on the shared client
              "other.emitMsg('burst', '');\n");
    ASSERT_TRUE(waitForLog("C c")) << logs();
    ASSERT_TRUE(waitForLog("echoed 你好, \"world\" ✓ true")) << logs();
    std::string out = logs();
    // isOpened stays false after initIO because connectIO has not been called yet.
    EXPECT_NE(out.find(" opened before init false\n opened after init false\n"), std::string::npos) << out;
    // If any line were missing, npos would break the ordering checks.
    size_t a = out.find("\n A a\n"), b = out.find("\n B b\n"), c = out.find("\n C c\n");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    // Exactly one connect line means the later connect registrations added no handlers.
    EXPECT_EQ(countOf(out, "\n connect[]\n"), 1u);
    EXPECT_EQ(out.find("second C handler"), std::string::npos);
    EXPECT_EQ(out.find("connect again?"), std::string::npos);
    // Payloads are private: no line of the network thread's own without tracing.
    EXPECT_EQ(out.find("\nA:a\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("echoed:"), std::string::npos) << out;
    // The server prints EIO and transport first, then the query keys in sorted order.
    EXPECT_NE(server.out().find("CONNECT / {\"EIO\":\"4\",\"transport\":\"websocket\",\"k\":\"\",\"token\":\"中\","
                                "\"user\":\"bob\"}"),
              std::string::npos)
        << server.out();
    EXPECT_NE(server.out().find("ECHO 你好, \"world\" ✓"), std::string::npos);
}

// Run with tracing on, which adds the network thread's line per event.
TEST_F(SocketIOTest, PayloadTextOfRealEmits) {
    NodeServer server;
    ASSERT_NE(server.port(), 0);
    startGame(std::string(kLogEverything) +
                  "io.on('typed', function (p) {\n"
                  "    log('typed <' + p + '>');\n"
                  "    if (!/^[[{]/.test(p)) return;\n"
                  "    var value = JSON.parse(p);\n"
                  "    log('parsed ' + JSON.stringify(value));\n"
                  "    if (value.nested) log('nested a[1] ' + JSON.parse(JSON.parse(value.nested).a)[1]);\n"
                  "});\n"
                  "io.on('connect', function () {});\n"
                  "io.initIO('');\n"
                  "io.connectIO('" +
                  url(server.port()) +
                  "', '');\n"
                  "io.emitMsg('types', '');\n",
              true);
    // Each line is searched for after the previous match, so the server's emit order is checked
    // too. The texts follow the toJson rules: doubles with six decimals, booleans as 1 or 0, and
    // nested values as escaped strings.
    const char* expected[] = {
        "typed <42>", "typed <-7>", "typed <2.500000>", "typed <plain \"text\">", "typed <1>", "typed <0>",
        "typed <[\"1\",\"a\"]>", "typed <{\"a\":\"x\",\"b\":\"1\"}>",
        "typed <>",  // binary
        "typed <>",  // null
        "typed <[\"[\\\"1\\\",\\\"2\\\"]\",\"{\\\"k\\\":\\\"v\\\"}\"]>",
        // Every value a string; what sits between the quotes is escaped, so the text is JSON however deep.
        R"(typed <{"f":"2.500000","n":"42","nested":"{\"a\":\"[\\\"1\\\",\\\"x\\\"]\"}","ok":"1",)"
        R"("q":"he said \"hi\"\tand\nleft \\"}>)",
        R"(parsed {"f":"2.500000","n":"42","nested":"{\"a\":\"[\\\"1\\\",\\\"x\\\"]\"}","ok":"1",)"
        R"("q":"he said \"hi\"\tand\nleft \\"})",
        "nested a[1] x", "typed <中文>",
        "typed <>",  // no argument at all
    };
    // Three empty "typed" lines are expected: binary, null and an emit with no argument.
    ASSERT_TRUE(waitForLog("typed <>", 3)) << logs();
    ASSERT_TRUE(waitForLog("typed <中文>")) << logs();
    std::string out = logs();
    size_t at = 0;
    for (const char* line : expected) {
        size_t found = out.find(std::string("\n ") + line + "\n", at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << out;
        at = found + 1;
    }
    // Traced: the network thread's own line per event.
    EXPECT_NE(out.find("\ntyped:42\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\ntyped:中文\n"), std::string::npos) << out;
}

// A string that UTF-8 cannot hold arrives with U+FFFD in place of its lone surrogate.
TEST_F(SocketIOTest, LoneSurrogatesArriveAsReplacementCharacters) {
    NodeServer server;
    ASSERT_NE(server.port(), 0);
    startGame("var io = new SocketIO();\n"
              "io.on('lone', function (p) { log('lone ' + p); });\n"
              "io.on('connect', function () {});\n"
              "io.initIO();\n"
              "io.connectIO('" +
              url(server.port()) +
              "', '');\n"
              "io.emitMsg('lone', '');\n");
    ASSERT_TRUE(waitForLog("lone {\"s\":\"\xEF\xBF\xBDx\"}")) << logs();
    ASSERT_TRUE(waitForLog("lone \xEF\xBF\xBDy")) << logs();
}

TEST_F(SocketIOTest, ConnectionEventsWhenServerIsAbsentGoesAwayAndReturns) {
    NodeServer first;
    ASSERT_NE(first.port(), 0);
    const int port = first.port();
    // Taking a free port and then stopping the server leaves a port where nothing listens.
    first.stop();  // nobody listens at first
    startGame(std::string(kLogEverything) + "io.initIO('');\nio.connectIO('" + url(port) + "', '');\n");
    ASSERT_TRUE(waitForLog("connect_error[]")) << logs();
    ASSERT_TRUE(waitForLog("reconnect[]")) << logs();
    ASSERT_TRUE(waitForLog("connect_error[]", 2)) << logs();
    // The outage is said once on standard error, with the URL and the reason, not at every retry.
    const std::string refused = "SocketIO: cannot connect to " + url(port) + ": Connection refused\n";
    EXPECT_EQ(countOf(game->errSoFar(), refused), 1u) << game->errSoFar();

    auto server = std::make_unique<NodeServer>(port);
    ASSERT_EQ(server->port(), port);
    ASSERT_TRUE(waitForLog("connect[]")) << logs();
    ASSERT_TRUE(server->waitFor("CONNECT /"));

    // Reconnect lines pile up during the first outage, so the count taken here is the baseline for
    // the next one.
    size_t reconnectsBefore = countOf(logs(), "reconnect[]");
    server->stop();  // goes away
    ASSERT_TRUE(waitForLog("disconnect[]")) << logs();
    ASSERT_TRUE(waitForLog("reconnect[]", reconnectsBefore + 1)) << logs();

    // A new outage is said again.
    EXPECT_TRUE(waitUntil([&] { return countOf(game->errSoFar(), refused) == 2; })) << game->errSoFar();

    NodeServer again(port);  // and returns
    ASSERT_EQ(again.port(), port);
    ASSERT_TRUE(waitForLog("connect[]", 2)) << logs();
    ASSERT_TRUE(again.waitFor("CONNECT /"));
}

// A URL that cannot be reached gives one line on standard error naming it and the reason, while connect_error keeps
// coming with an empty text; a path in the URL, which the client does not use, is said once.
TEST_F(SocketIOTest, AConnectionThatCannotBeMadeIsSaidOnce) {
    NodeServer closed;
    ASSERT_NE(closed.port(), 0);
    const int port = closed.port();
    closed.stop();
    const struct {
        std::string url;
        std::string line;
    } cases[] = {
        {url(port) + "/game", "SocketIO: cannot connect to " + url(port) + "/game: Connection refused\n"},
        {"htp://127.0.0.1:" + std::to_string(port),
         "SocketIO: cannot connect to htp://127.0.0.1:" + std::to_string(port) +
             ": unknown scheme \"htp\" (use http, https, ws or wss)\n"},
        {"http://127.0.0.1:99999", "SocketIO: cannot connect to http://127.0.0.1:99999: invalid uri\n"},
        {"http://no-such-host.invalid:3000",
         "SocketIO: cannot connect to http://no-such-host.invalid:3000: Host not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        startGame(std::string(kLogEverything) + "io.initIO('');\nio.connectIO('" + c.url + "', '');\n");
        ASSERT_TRUE(waitForLog("connect_error[]", 2)) << logs() << game->errSoFar();
        const std::string err = game->errSoFar();
        // The /game URL adds a second "SocketIO: " line about the unused path.
        EXPECT_EQ(countOf(err, "SocketIO: "), c.url.find("/game") != std::string::npos ? 2u : 1u) << err;
        EXPECT_EQ(countOf(err, c.line), 1u) << err;
        // A failure line must always carry a reason after the colon.
        EXPECT_EQ(err.find("cannot connect to " + c.url + ": \n"), std::string::npos) << "no reason given\n" << err;
        if (c.url.find("/game") != std::string::npos) {
            EXPECT_EQ(countOf(err, "SocketIO: the path /game of " + c.url + " is not used"), 1u) << err;
        }
        // The game is killed and reaped before the next startGame replaces it.
        game->kill(SIGKILL);
        game->wait();
    }
}

TEST_F(SocketIOTest, HeartbeatKeepsIdleConnectionOpen) {
    // A ping every 200 ms with a 300 ms timeout. Eight answered pings take about 1.6 s, well past
    // the 500 ms that one missed pong would allow.
    NodeServer server(0, {{"SIO_PING_INTERVAL", "200"}, {"SIO_PING_TIMEOUT", "300"}});
    ASSERT_NE(server.port(), 0);
    startGame(std::string(kLogEverything) + "io.initIO('');\nio.connectIO('" + url(server.port()) + "', '');\n");
    ASSERT_TRUE(waitForLog("connect[]")) << logs();
    // Several ping intervals, each answered, well past interval + timeout.
    ASSERT_TRUE(server.waitFor("PONG", 8)) << server.out();
    EXPECT_EQ(server.out().find("DISCONNECT"), std::string::npos) << server.out();
    EXPECT_EQ(logs().find("disconnect[]"), std::string::npos) << logs();
}

TEST_F(SocketIOTest, SecondInitIOReplacesTheClientAndDisConnectEndsIt) {
    NodeServer server;
    ASSERT_NE(server.port(), 0);
    const std::string u = url(server.port());
    // The echoed handler calls initIO again, connects to /room with round=2 and echoes "second".
    // The reply to that ends with disConnect.
    startGame(std::string(kLogEverything) +
              "io.on('echoed', function (p) {\n"
              "  log('echoed ' + p);\n"
              "  if (p === 'first') {\n"
              "    io.initIO('/room'); io.connectIO('" +
              u +
              "', 'round=2'); io.emitMsg('echo', 'second');\n"
              "  } else {\n"
              "    io.disConnect(); log('after disConnect ' + io.isOpened());\n"
              "  }\n"
              "});\n"
              "io.initIO('');\nio.connectIO('" +
              u +
              "', 'round=1');\n"
              "io.emitMsg('echo', 'first');\n");
    ASSERT_TRUE(waitForLog("echoed second")) << logs();
    ASSERT_TRUE(waitForLog("after disConnect false")) << logs();
    ASSERT_TRUE(server.waitFor("DISCONNECT", 2)) << server.out();
    std::string s = server.out();
    size_t first = s.find("CONNECT / {\"EIO\":\"4\",\"transport\":\"websocket\",\"round\":\"1\"}");
    size_t gone = s.find("DISCONNECT");
    size_t second = s.find("CONNECT /room {\"EIO\":\"4\",\"transport\":\"websocket\",\"round\":\"2\"}");
    ASSERT_NE(first, std::string::npos) << s;
    ASSERT_NE(second, std::string::npos) << s;
    // The server sees the first client's DISCONNECT before the second CONNECT, so the old client
    // is closed before the new one connects.
    EXPECT_LT(first, gone) << "the first client is closed before the second connects";
    EXPECT_LT(gone, second) << s;
    ASSERT_TRUE(waitForLog("disconnect[]", 2)) << logs();
    // Two connects and no reconnect show that disConnect ends the client for good.
    EXPECT_EQ(countOf(logs(), "\n connect[]\n"), 2u) << logs();
    EXPECT_EQ(logs().find("reconnect[]"), std::string::npos) << "no reconnection after disConnect";
}

}  // namespace
