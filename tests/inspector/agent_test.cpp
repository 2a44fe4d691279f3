// The debugger agent in process: ids, front-end URL, URL file, failed starts and the log stream.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "inspector/agent.h"
#include "inspector/inspector_io.h"
#include "tests/inspector/raw_client.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/v8_context.h"

using namespace inspector;
using namespace inspectortest;
using testsupport::TempDir;

namespace {

// Each test gets its own anonymous temporary log file, so logText returns everything the agent
// logged during that test.
class AgentTest : public testsupport::V8ContextTest {
protected:
    void SetUp() override {
        V8ContextTest::SetUp();
        logFile = std::tmpfile();
        Agent::SetLogFileStream(logFile);
    }
    void TearDown() override {
        // The agent's stream is reset before the file is closed, so later logging cannot reach a
        // closed FILE.
        Agent::SetLogFileStream(nullptr);
        std::fclose(logFile);
        V8ContextTest::TearDown();
    }
    std::string logText() {
        // The agent writes through this same FILE, so buffered text is flushed first. Reading
        // always starts over from the beginning, which makes every call return the whole log so
        // far.
        std::fflush(logFile);
        std::rewind(logFile);
        std::string text;
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, logFile)) > 0) text.append(chunk, n);
        return text;
    }
    FILE* logFile = nullptr;
};

}  // namespace

TEST(TargetId, GeneratedIdsHaveTheFixedLayout) {
    // Hex pairs alternate with fixed digits; the 4 and 8 stand where a version 4 UUID keeps its
    // version and variant. The whole id is 36 characters long, in the 8-4-4-4-12 groups of a UUID.
    std::regex layout(
        "00[0-9a-f]{2}00[0-9a-f]{2}-00[0-9a-f]{2}-40[0-9a-f]{2}-80[0-9a-f]{2}-00[0-9a-f]{2}00[0-9a-f]{2}00"
        "[0-9a-f]{2}");
    std::string a = generateTargetId(), b = generateTargetId();
    EXPECT_TRUE(std::regex_match(a, layout)) << a;
    EXPECT_EQ(a.size(), 36u);
    // Two calls in a row must give different ids.
    EXPECT_NE(a, b);
}

TEST_F(AgentTest, ConstructAndDestroyOnlyLog) {
    { Agent agent("127.0.0.1", "", "given-id"); }
    std::string log = logText();
    // Construction and destruction alone give exactly these two lines; "(0x)?" allows for an
    // address printed with its own prefix after "0X".
    EXPECT_TRUE(std::regex_match(log, std::regex("v8inspector: version 0\\.5\\.0 Agent::Agent at 0X(0x)?[0-9a-fA-F]+\n"
                                                 "v8inspector: Agent deleted at 0X(0x)?[0-9a-fA-F]+\n")))
        << log;
}

TEST_F(AgentTest, PreparedAgentServesItsUrlAndStopsWithoutRun) {
    TempDir dir;
    std::string urlFile = dir.str() + "/url.txt";
    Agent agent("127.0.0.1", urlFile, "given-id");
    // Prepare alone starts the server and writes the URL file; Run is never called in this test.
    ASSERT_TRUE(agent.Prepare(isolate, platform(), nullptr));
    // Nothing attached: the pause request does nothing.
    agent.PauseOnNextJavascriptStatement("Break on start");
    int port = agent.io()->port();
    ASSERT_GT(port, 0);
    std::string url = agent.GetFrontendURL();
    // GetFrontendURL still returns the chrome-devtools form with experiments=true, while the file
    // and the log get the form below.
    EXPECT_EQ(url, "chrome-devtools://devtools/bundled/js_app.html?experiments=true&v8only=true&ws=127.0.0.1:" +
                       std::to_string(port) + "/given-id");
    // What is announced for a person to open is the form current browsers accept.
    const std::string manual =
        "devtools://devtools/bundled/js_app.html?v8only=true&ws=127.0.0.1:" + std::to_string(port) + "/given-id";
    EXPECT_EQ(testsupport::readFile(urlFile), manual + "\n");
    EXPECT_NE(logText().find("Debugger connection SUCCESS; Copy URL and open in Chrom browser:\n" + manual + "\n"),
              std::string::npos);
    agent.Stop();
    RawClient late(port);
    // After Stop the port takes no new connection.
    EXPECT_FALSE(late.connected());
}

TEST_F(AgentTest, RunReturnsOnTheRunRequestAndDispatchesQueuedMessagesFirst) {
    Agent agent("127.0.0.1", "", "");
    agent.Prepare(isolate, platform(), "/nonexistent/script.js");
    int port = agent.io()->port();
    RawClient client(port);
    // Run blocks until Runtime.runIfWaitingForDebugger arrives, so the front end has to speak from
    // another thread.
    std::thread frontEnd([&] {
        // The list shows the script path as title and "file://" alone for a path without a real file.
        RawClient lister(port);
        lister.send("GET /json HTTP/1.1\r\nHost: localhost\r\n\r\n");
        // The reading stops at "]\n\n", the end of the JSON list.
        std::string list = lister.readUntil("]\n\n");
        EXPECT_NE(list.find("\"title\": \"/nonexistent/script.js\""), std::string::npos) << list;
        EXPECT_NE(list.find("\"url\": \"file://\""), std::string::npos) << list;
        ASSERT_TRUE(client.upgrade("/" + agent.GetTargetId()));
        // Both frames go out in one write, so the evaluation is queued ahead of the run request
        // and must be answered before Run returns.
        client.send(clientFrame(R"({"id":1,"method":"Runtime.evaluate","params":{"expression":"6*7"}})") +
                    clientFrame(R"({"id":2,"method":"Runtime.runIfWaitingForDebugger"})"));
    });
    EXPECT_TRUE(agent.Run());
    frontEnd.join();
    bool ok = false;
    std::string first = client.readMessage(&ok);
    EXPECT_NE(first.find(R"("id":1,"result":{"result":{"type":"number","value":42)"), std::string::npos) << first;
    std::string log = logText();
    size_t attached = log.find("v8inspector: Debugger attached.\n");
    size_t evaluate = log.find("v8inspector: Dispatching message: {\"id\":1,");
    ASSERT_NE(attached, std::string::npos) << log;
    // The attach is logged before the first message is dispatched.
    EXPECT_LT(attached, evaluate);
}

TEST_F(AgentTest, FailedStartsMakeRunReturnFalse) {
    TempDir dir;
    {
        // This address cannot be resolved: Run fails, the port stays 0, and the error goes into
        // the URL file; rfind with position 0 tests that the file starts with it.
        Agent agent("256.256.256.256", dir.str() + "/url.txt", "");
        agent.Prepare(isolate, platform(), nullptr);
        EXPECT_FALSE(agent.Run());
        EXPECT_EQ(agent.io()->port(), 0);
    }
    EXPECT_EQ(
        testsupport::readFile(dir.path() / "url.txt").rfind("v8inspector: Unable to resolve \"256.256.256.256\"", 0),
        0u);
    {
        // The URL file's folder does not exist, so Run fails and the log names the path.
        Agent agent("127.0.0.1", dir.str() + "/no/such/folder/url.txt", "");
        agent.Prepare(isolate, platform(), nullptr);
        EXPECT_FALSE(agent.Run());
    }
    EXPECT_NE(logText().find("v8inspector: Unable to open file " + dir.str() + "/no/such/folder/url.txt\n"),
              std::string::npos);
}

TEST_F(AgentTest, ResumeQueuedBehindAPausingMessageIsActedOnAtOnce) {
    Agent agent("127.0.0.1", "", "");
    agent.Prepare(isolate, platform(), nullptr);
    int port = agent.io()->port();
    RawClient client(port);
    std::thread frontEnd([&] {
        ASSERT_TRUE(client.upgrade("/" + agent.GetTargetId()));
        // All in one batch: the evaluation pauses, and the resume behind it must end that pause.
        client.send(clientFrame(R"({"id":1,"method":"Debugger.enable"})") +
                    clientFrame(R"({"id":2,"method":"Runtime.evaluate","params":{"expression":"debugger; 6*7"}})") +
                    clientFrame(R"({"id":3,"method":"Debugger.resume"})") +
                    clientFrame(R"({"id":4,"method":"Runtime.runIfWaitingForDebugger"})"));
    });
    EXPECT_TRUE(agent.Run());
    frontEnd.join();
    std::string all;
    // Notifications come between the replies, so up to 20 messages are read until the reply to id
    // 2 is seen.
    for (int i = 0; i < 20 && all.find(R"("id":2,"result")") == std::string::npos; ++i) {
        bool ok = false;
        all += client.readMessage(&ok) + "\n";
        ASSERT_TRUE(ok) << all;
    }
    EXPECT_NE(all.find(R"("id":2,"result":{"result":{"type":"number","value":42)"), std::string::npos) << all;
    EXPECT_NE(all.find("\"Debugger.paused\""), std::string::npos) << all;
    EXPECT_NE(all.find("\"Debugger.resumed\""), std::string::npos) << all;
}

TEST_F(AgentTest, WakeUpsStillQueuedWhenTheAgentGoesDoNothing) {
    {
        Agent agent("127.0.0.1", "", "");
        agent.Prepare(isolate, platform(), nullptr);
        RawClient client(agent.io()->port());
        // The server answers once Run has started its thread.
        std::thread frontEnd([&] {
            ASSERT_TRUE(client.upgrade("/" + agent.GetTargetId()));
            client.send(clientFrame(R"({"id":1,"method":"Runtime.runIfWaitingForDebugger"})"));
        });
        ASSERT_TRUE(agent.Run());
        frontEnd.join();
        // Each message wakes the main thread three ways; the platform task handles this one (it runs
        // no script), and the isolate interrupt and the loop wake-up stay queued.
        ASSERT_TRUE(client.send(clientFrame(R"({"id":2,"method":"Runtime.getHeapUsage"})")));
        bool ok = false;
        EXPECT_EQ(client.readMessage(&ok), R"({"id":1,"result":{}})");
        std::string reply;
        // Each try pumps the platform once and then waits up to 100 ms for the reply.
        for (int i = 0; i < 50 && reply.empty(); ++i) {
            v8::platform::PumpMessageLoop(platform(), isolate, v8::platform::MessageLoopBehavior::kWaitForWork);
            reply = client.readMessage(&ok, 100);
        }
        ASSERT_EQ(reply.rfind(R"({"id":2,"result":)", 0), 0u) << reply;
    }
    // The agent is gone: queued tasks run at the next pump, the loop wake-up at the next loop turn and
    // the interrupt with the next script, last, when nothing else holds on to what it was given.
    while (v8::platform::PumpMessageLoop(platform(), isolate)) {
    }
    // UV_RUN_NOWAIT runs one turn of the default loop without blocking.
    uv_run(uv_default_loop(), UV_RUN_NOWAIT);
    v8::Local<v8::Script> script =
        v8::Script::Compile(context, v8::String::NewFromUtf8Literal(isolate, "for (var i = 0; i < 1e5; i++) {} i"))
            .ToLocalChecked();
    // The loop long enough to take the pending interrupt still gives its plain result, and the log
    // shows no "Invalid agent".
    EXPECT_EQ(script->Run(context).ToLocalChecked()->Int32Value(context).FromJust(), 100000);
    EXPECT_EQ(logText().find("Invalid agent"), std::string::npos) << logText();
    EXPECT_NE(logText().find("v8inspector: Agent deleted at"), std::string::npos);
}
