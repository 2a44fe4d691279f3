// Whole debug runs of Corvex: with a stand-in browser that speaks the browser's pipe protocol, and
// with the real Chromium showing the real DevTools front end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <sstream>

#include "platform/browser.h"
#include "tests/inspector/raw_client.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
using namespace inspectortest;

namespace {

const char kGameScript[] =
    "function add(a, b) {\n"
    "    var sum = a + b;\n"
    "    return sum;\n"
    "}\n"
    "var total = add(2, 3);\n"
    "console.log('total', total);\n"
    "log('done');\n";

// The same, then a game that opens its window and runs a few frames.
const std::string kWindowGameScript = std::string(kGameScript) + "game.init();\ngame.run();\nlog('after run');\n";

// An executable shell script in dir that stands in for the browser.
std::string writeLauncher(const TempDir& dir, const std::string& body) {
    std::string path = dir.write("browser.sh", "#!/bin/sh\n" + body + "\n").string();
    ::chmod(path.c_str(), 0755);
    return path;
}

// The browser's temporary profiles go to the test's folder, so a test can see them removed.
ProcessOptions debugOptions(const TempDir& dir, const std::string& browser) {
    ProcessOptions options;
    options.env["CORVEX_CHROME"] = browser;
    options.env["NODE_PATH"] = CORVEX_PEERS_DIR;
    options.env["TMPDIR"] = dir.str();
    options.timeout = std::chrono::milliseconds(60000);
    return options;
}

ProcessOptions fakeBrowserOptions(const TempDir& dir) {
    return debugOptions(dir, writeLauncher(dir, std::string("exec node '") + FAKE_BROWSER_JS + "' \"$@\""));
}

// Profile folders of browsers started by Corvex that are still there.
int profilesLeft(const TempDir& dir) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("corvex-devtools-", 0) == 0) ++count;
    return count;
}

// The browsers of the runs that ended have ended too: the shell that runs each one removes its profile last, so with
// `kept` profiles left nothing of theirs writes into the test's folder any more.
bool browsersEnded(const TempDir& dir, int kept = 0) {
    return waitUntil([&] { return profilesLeft(dir) == kept; }, std::chrono::milliseconds(20000));
}

std::string readIfThere(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? readFile(path) : std::string();
}

// A debug run whose stand-in browser writes the page address it is given to url.txt and never attaches.
struct UrlOnlyDebugRun {
    static ProcessOptions options(const TempDir& dir, const std::string& urlFile) {
        ProcessOptions options = fakeBrowserOptions(dir);
        options.env["FAKE_BROWSER_URL_FILE"] = urlFile;
        return options;
    }
    explicit UrlOnlyDebugRun(const TempDir& dir)
        : urlFile(dir.str() + "/url.txt"),
          corvex({corvexBinary(), writeMainOnlyProject(dir, kGameScript), "debug"}, options(dir, urlFile)) {}
    bool pageOpened() {
        return waitUntil([&] { return !readIfThere(urlFile).empty(); }, std::chrono::milliseconds(20000));
    }

    std::string urlFile;
    Process corvex;
};

}  // namespace

TEST(DebugRun, DevToolsClientStepsBreaksEvaluatesAndResumes) {
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, kWindowGameScript);
    std::string clientLog = dir.str() + "/client.log";
    ProcessOptions options = fakeBrowserOptions(dir);
    options.env["DEVTOOLS_CLIENT_LOG"] = clientLog;
    options.env["FAKE_BROWSER_CLIENT"] = DEVTOOLS_CLIENT_JS;
    options.env["DISPLAY"] = xvfb.display();
    options.env["CORVEX_TEST_FRAMES"] = "5";

    ProcessResult r = runCorvex({project, "debug"}, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, project + "\ndebug\n done\n after run\n");
    ASSERT_TRUE(waitUntil([&] { return readIfThere(clientLog).find("disconnected") != std::string::npos; },
                          std::chrono::milliseconds(20000)))
        << readIfThere(clientLog);
    std::string log = readIfThere(clientLog);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m,
                                  std::regex("url devtools://devtools/bundled/js_app\\.html\\?v8only=true&"
                                             "ws=127\\.0\\.0\\.1:[0-9]+/[0-9a-f]{8}-00[0-9a-f]{2}-40[0-9a-f]{2}-"
                                             "80[0-9a-f]{2}-[0-9a-f]{12}\n")))
        << log;
    std::string afterUrl = m.suffix();
    EXPECT_EQ(afterUrl,
              "paused Break on start zvjs.js 0\n"
              "step var total = add(2, 3);\n"
              "breakpoint 1\n"
              "hit true true\n"
              "evaluated 50\n"
              "console log total 5\n"
              "disconnected\n");
    EXPECT_NE(r.err.find("v8inspector: Debugger attached.\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("v8inspector: Debugger disconnected.\n"), std::string::npos) << r.err;
    // The protocol traffic is a developer trace, shown only under CORVEX_TRACE.
    EXPECT_EQ(r.err.find("Dispatching message"), std::string::npos) << r.err;
    EXPECT_TRUE(browsersEnded(dir));
}

TEST(DebugRun, RawClientSeesEndpointsFilterAndClose) {
    TempDir dir;
    UrlOnlyDebugRun run(dir);
    ASSERT_TRUE(run.pageOpened());
    Process& corvex = run.corvex;
    std::smatch m;
    std::string url = readIfThere(run.urlFile);
    ASSERT_TRUE(std::regex_match(url, m, std::regex(".*ws=127\\.0\\.0\\.1:([0-9]+)/(.*)"))) << url;
    int port = std::stoi(m[1]);
    std::string id = m[2];

    // Discovery answers while the runtime waits for its front end.
    {
        RawClient client(port);
        ASSERT_TRUE(client.send("GET /json/list HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n"));
        std::string reply = client.readUntil("]\n\n");
        EXPECT_NE(reply.find("\"id\": \"" + id + "\""), std::string::npos) << reply;
        EXPECT_NE(reply.find("\"url\": \"file://\""), std::string::npos) << reply;
        EXPECT_NE(reply.find("\"webSocketDebuggerUrl\": \"ws://127.0.0.1:" + std::to_string(port) + "/" + id),
                  std::string::npos)
            << reply;
        RawClient evil(port);
        ASSERT_TRUE(evil.send("GET /json/list HTTP/1.1\r\nHost: evil.example\r\n\r\n"));
        std::string refused = evil.readAll();
        EXPECT_EQ(refused.find(id), std::string::npos);
        EXPECT_EQ(refused.rfind("HTTP/1.0 400 Bad Request\r\n", 0), 0u) << refused;
    }
    // A connection that never sends anything must not keep the runtime alive.
    RawClient idle(port);
    RawClient ws(port);
    ASSERT_TRUE(ws.upgrade("/" + id));
    ASSERT_TRUE(ws.send(clientFrame(R"({"id":1,"method":"Debugger.enable"})") +
                        clientFrame(R"({"id":2,"method":"Runtime.runIfWaitingForDebugger"})")));
    // Read until the first pause; answers and notifications come in between.
    std::string message;
    std::string pause;
    for (int i = 0; i < 50 && pause.empty(); ++i) {
        bool ok = false;
        message = ws.readMessage(&ok, 10000);
        ASSERT_TRUE(ok);
        if (message.find("\"Debugger.paused\"") != std::string::npos) pause = message;
    }
    EXPECT_NE(pause.find("\"reason\":\"Break on start\""), std::string::npos) << pause;
    std::smatch objectId;
    ASSERT_TRUE(std::regex_search(pause, objectId, std::regex("\"objectId\":\"([^\"]+)\""))) << pause;
    std::string object = objectId[1];
    // A request asking for own properties is not served, but answered; with a space it is dispatched.
    ASSERT_TRUE(ws.send(clientFrame(R"({"id":3,"method":"Runtime.getProperties","params":{"objectId":")" + object +
                                    R"(","ownProperties":true}})")));
    bool ok = false;
    message = ws.readMessage(&ok);
    EXPECT_EQ(message.rfind(R"({"id":3,"error":)", 0), 0u) << message;
    ASSERT_TRUE(ws.send(clientFrame(R"({"id":4,"method":"Runtime.getProperties","params":{"objectId":")" + object +
                                    R"(","ownProperties": true}})")));
    message = ws.readMessage(&ok);
    EXPECT_EQ(message.rfind(R"({"id":4,"result":)", 0), 0u) << message;
    ASSERT_TRUE(ws.send(clientFrame(R"({"id":5,"method":"Debugger.resume"})")));

    ProcessResult r = corvex.wait();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("v8inspector: SKIPPING message: {\"id\":3,"), std::string::npos) << r.err;
    // Everything left ends with our close frame, then the connection closes.
    std::string rest = ws.readAll();
    EXPECT_TRUE(ws.closed());
    ASSERT_GE(rest.size(), 2u);
    EXPECT_EQ(rest.substr(rest.size() - 2), std::string("\x88\x00", 2));
    EXPECT_EQ(idle.readAll(), "");
    EXPECT_TRUE(idle.closed());
    EXPECT_TRUE(browsersEnded(dir));
}

TEST(DebugRun, SyntaxErrorEndsTheRunAndDropsTheFrontEnd) {
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, "log('x';\n");
    std::string clientLog = dir.str() + "/client.log";
    ProcessOptions options = fakeBrowserOptions(dir);
    options.env["DEVTOOLS_CLIENT_LOG"] = clientLog;
    options.env["FAKE_BROWSER_CLIENT"] = DEVTOOLS_CLIENT_JS;
    ProcessResult r = runCorvex({project, "debug"}, options);
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, project + "\ndebug\n");
    // Reported like a plain run's failure.
    EXPECT_NE(r.err.find("SyntaxError"), std::string::npos) << r.err;
    // The client never pauses; it loses its connection when the run ends.
    ASSERT_TRUE(waitUntil([&] { return readIfThere(clientLog).find("disconnected") != std::string::npos; },
                          std::chrono::milliseconds(20000)))
        << readIfThere(clientLog);
    EXPECT_TRUE(browsersEnded(dir));
}

TEST(DebugRun, BrowserThatEndsOrCannotStartBeforeAttachingEndsTheRun) {
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, kGameScript);
    struct Case {
        const char* what;
        std::string browser;
        const char* problem;
    } cases[] = {
        {"ends at once", writeLauncher(dir, "exit 3"), "ended with status 3"},
        {"not executable", dir.write("chrome", "not a program").string(), "cannot be started"},
    };
    for (const Case& c : cases) {
        ProcessResult r = runCorvex({project, "debug"}, debugOptions(dir, c.browser));
        EXPECT_FALSE(r.timedOut) << c.what;
        EXPECT_EQ(r.exitCode, 2) << c.what << r.err;
        // The game never ran.
        EXPECT_EQ(r.out, project + "\ndebug\n") << c.what;
        EXPECT_NE(r.err.find(c.problem), std::string::npos) << c.what << r.err;
        EXPECT_NE(r.err.find("No debugger front end attached; the debug run ends."), std::string::npos) << r.err;
        EXPECT_EQ(profilesLeft(dir), 0) << c.what;
    }
}

TEST(DebugRun, WaitingForTheFrontEndEndsOnInterruptAndTheBrowserFollows) {
    TempDir dir;
    UrlOnlyDebugRun run(dir);
    ASSERT_TRUE(run.pageOpened());
    Process& corvex = run.corvex;
    EXPECT_EQ(profilesLeft(dir), 1);
    corvex.kill(SIGINT);
    ProcessResult r = corvex.wait();
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, SIGINT);
    // The browser ends with its pipe, and its profile goes with it.
    EXPECT_TRUE(browsersEnded(dir));
}

namespace {

// The shell that runs a debug run's browser and removes its profile after it: the child of the run that is /bin/sh.
pid_t browserShellOf(pid_t run) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = readIfThere(entry.path().string() + "/stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        pid_t parent = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) != 2 || parent != run) continue;
        if (readIfThere(entry.path().string() + "/cmdline").rfind(std::string("/bin/sh\0-c", 10), 0) == 0)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// "<pid>-<start>" of a live process, as /proc gives it.
std::string stampOf(pid_t pid) {
    const std::string stat = readIfThere("/proc/" + std::to_string(pid) + "/stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    return std::to_string(pid) + "-" + field;
}

}  // namespace

// A run killed together with the shell that would remove its browser's profile leaves the profile; the next run
// removes it, and with it every profile of this user whose run is gone, but nothing else.
TEST(DebugRun, NextRunRemovesTheProfilesOfRunsThatAreGone) {
    TempDir dir;
    namespace fs = std::filesystem;
    UrlOnlyDebugRun killed(dir);
    ASSERT_TRUE(killed.pageOpened());
    const pid_t shell = browserShellOf(killed.corvex.pid());
    ASSERT_GT(shell, 0);
    ::kill(-shell, SIGKILL);  // the shell leads the browser's session
    killed.corvex.kill(SIGKILL);
    EXPECT_EQ(killed.corvex.wait().signal, SIGKILL);
    ASSERT_EQ(profilesLeft(dir), 1);
    fs::path left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("corvex-devtools-", 0) == 0) left = entry.path();

    // Beside it: a profile of a live run (this test), one of a gone run whose id a newer process has, holding a link
    // out of it, a link named like a gone run's profile, and a profile of another user.
    const std::string self = stampOf(::getpid());
    const fs::path live = dir.path() / ("corvex-devtools-" + self + "-AAAAAA");
    const fs::path reused = dir.path() / ("corvex-devtools-" + std::to_string(::getpid()) + "-1-BBBBBB");
    const fs::path link = dir.path() / ("corvex-devtools-" + std::to_string(::getpid()) + "-2-CCCCCC");
    const fs::path foreign = dir.path() / ("corvex-devtools-" + std::to_string(::getpid()) + "-3-DDDDDD");
    const fs::path outside = dir.path() / "outside";
    for (const fs::path& folder : {live, reused / "Default", outside, foreign}) fs::create_directories(folder);
    dir.write("outside/keep.txt", "keep");
    fs::create_directory_symlink(outside, reused / "Default/out");
    fs::create_directory_symlink(outside, link);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(foreign.c_str(), 4321, 4321), 0);
    }

    fs::remove(killed.urlFile);
    UrlOnlyDebugRun next(dir);
    ASSERT_TRUE(next.pageOpened());
    EXPECT_FALSE(fs::exists(left)) << left;
    EXPECT_FALSE(fs::exists(reused));
    EXPECT_TRUE(fs::is_directory(live));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readIfThere(outside.string() + "/keep.txt"), "keep");
    EXPECT_EQ(fs::exists(foreign), asRoot);  // not root: it was this user's, of a gone run
    // The running one's own profile, besides the two left alone.
    EXPECT_EQ(profilesLeft(dir), 3 + (asRoot ? 1 : 0));
    next.corvex.kill(SIGINT);
    next.corvex.wait();
    EXPECT_TRUE(browsersEnded(dir, 2 + (asRoot ? 1 : 0)));  // the live one, the link and another user's
}

TEST(DebugRun, RealChromiumShowsTheDevToolsFrontEnd) {
    if (platform::findOnPath("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, kGameScript);

    // Which script id zvjs.js gets, as a protocol client sees it (ids repeat from run to run).
    std::string idFile = dir.str() + "/script-id";
    {
        ProcessOptions options = fakeBrowserOptions(dir);
        options.env["DEVTOOLS_CLIENT_LOG"] = dir.str() + "/client.log";
        options.env["FAKE_BROWSER_CLIENT"] = DEVTOOLS_CLIENT_JS;
        options.env["DEVTOOLS_CLIENT_SCRIPT_ID_FILE"] = idFile;
        ProcessResult r = runCorvex({project, "debug"}, options);
        ASSERT_EQ(r.exitCode, 1) << r.err;
    }
    std::string scriptId = readIfThere(idFile);
    ASSERT_FALSE(scriptId.empty());

    ProcessOptions options = debugOptions(dir, "chromium");
    options.env["CORVEX_CHROME_FLAGS"] = "--headless=new --disable-gpu";
    options.env["HOME"] = dir.str();
    options.env["CORVEX_TRACE"] = "1";  // the dispatched messages show what the front end asked
    Process corvex({corvexBinary(), project, "debug"}, options);
    // The front end attaches, sends the run request and, paused on the first statement, asks for the
    // source of the game's script.
    const std::string sourceRequest =
        R"("method":"Debugger.getScriptSource","params":{"scriptId":")" + scriptId + "\"}";
    std::string err;
    bool shown = waitUntil(
        [&] {
            err = corvex.errSoFar();
            return err.find(sourceRequest) != std::string::npos;
        },
        std::chrono::milliseconds(60000));
    ASSERT_TRUE(shown) << err;
    EXPECT_NE(err.find("v8inspector: Debugger attached.\n"), std::string::npos) << err;
    EXPECT_LT(err.find("\"Runtime.runIfWaitingForDebugger\""), err.find(sourceRequest)) << err;
    // Still paused before the first statement.
    EXPECT_EQ(corvex.outSoFar(), project + "\ndebug\n");

    // Ended like the IDE's stop; the browser ends with its pipe and leaves no profile behind.
    corvex.kill(SIGTERM);
    ProcessResult r = corvex.wait();
    EXPECT_FALSE(r.timedOut);
    EXPECT_TRUE(browsersEnded(dir));
}
