// The real Corvex on the IDE's debug channel: a peer makes the blocks with QSharedMemory exactly as the IDE does and
// answers the runtime's stops; both run in private IPC namespaces with a private TMPDIR, so a developer's own IDE is
// never touched. The fixture joins two scripts: util.js, then main.js.
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/ide_channel.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/debug_stop.h"
#include "tests/support/namespaces.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

const char kUtil[] =
    "function addScore(base, bonus) {\n"                                     // 1
    "    var total = base + bonus;\n"                                        // 2
    "    return total;\n"                                                    // 3
    "}\n"                                                                    // 4
    "function fetchThenFail(port) {\n"                                       // 5
    "    new Http().get('http://127.0.0.1:' + port + '/x', function () {\n"  // 6
    "        throw new Error('boom');\n"                                     // 7
    "    });\n"                                                              // 8
    "}\n";                                                                   // 9

const char kMain[] =
    "log('start');\n"                                   // 1
    "function play(rounds) {\n"                         // 2
    "    var score = addScore(rounds, 2);\n"            // 3
    "    var name = 'ship';\n"                          // 4
    "    var items = [1, 2, 3];\n"                      // 5
    "    var pos = {x: 1, y: 'a'};\n"                   // 6
    "    var nothing = null;\n"                         // 7
    "    var step = function step(n) { return n; };\n"  // 8
    "    log('score ' + score);\n"                      // 9
    "    return score;\n"                               // 10
    "}\n"                                               // 11
    "play(4);\n"                                        // 12
    "log('done');\n";                                   // 13

// A project "Demo" in the temporary folder: util.js and main.js, joined in that order.
std::string writeDemo(const testsupport::TempDir& dir, const std::string& main) {
    dir.write("Demo/util.js", kUtil);
    dir.write("Demo/main.js", main);
    return dir.write("Demo/Demo.gmp", "{\"proName\":\"Demo\",\"file\":{\"n\":[\"util.js\",\"main.js\"]}}").string();
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class RuntimeChannel : public ::testing::Test {
protected:
    testsupport::ProcessOptions options() const {
        testsupport::ProcessOptions options;
        options.env = {{"TMPDIR", tmp.str()}, {"LC_ALL", "C.UTF-8"}, {"CORVEX_CHROME", tmp.str() + "/no-browser"}};
        options.namespacesOf = namespaces.holder();
        options.timeout = std::chrono::milliseconds(60000);
        return options;
    }

    // Starts the peer with the breakpoint text and replies, runs Corvex with args once the blocks exist, and returns
    // what the peer saw (one message a line) after both have ended; corvexErr gets the runtime's standard error.
    std::vector<std::string> run(const std::vector<std::string>& corvexArgs, const std::string& breakpoints,
                                 const std::vector<std::string>& replies, std::string* corvexErr = nullptr) {
        std::vector<std::string> peerArgs{IDE_PEER, breakpoints};
        peerArgs.insert(peerArgs.end(), replies.begin(), replies.end());
        testsupport::Process peer(peerArgs, options());
        EXPECT_TRUE(testsupport::waitUntil([&] {
            peer.pollOutput(50);
            return peer.outSoFar().find("ready ") != std::string::npos || !peer.running();
        })) << peer.errSoFar();
        std::vector<std::string> argv{testsupport::corvexBinary()};
        argv.insert(argv.end(), corvexArgs.begin(), corvexArgs.end());
        // The game joins the channel of the IDE that the peer stands for: it names the peer's pid and folder.
        testsupport::ProcessOptions corvexOptions = options();
        std::istringstream ready(peer.outSoFar().substr(peer.outSoFar().find("ready ") + 6));
        ready >> corvexOptions.env["CORVEX_IDE"] >> corvexOptions.env["CORVEX_IDE_FOLDER"];
        const testsupport::ProcessResult corvex = testsupport::runProcess(argv, corvexOptions);
        if (corvexErr) *corvexErr = corvex.err;
        const testsupport::ProcessResult seen = peer.wait();
        EXPECT_EQ(seen.exitCode, 0) << seen.err << "\nCorvex:\n" << corvex.out << corvex.err;
        std::vector<std::string> messages = lines(seen.out);
        if (!messages.empty() && messages.front().rfind("ready ", 0) == 0) messages.erase(messages.begin());
        return messages;
    }

    testsupport::TempDir tmp;
    testsupport::IsolatedNamespaces namespaces;
};

TEST_F(RuntimeChannel, DebugRunStopsAtBreakpointsStepsAcrossFilesTakesNewBreakpointsAndRunsToTheEnd) {
    const std::string project = writeDemo(tmp, kMain);
    // Stop at main.js:3; step into addScore (util.js:2); there, breakpoints change to main.js:9 and the game goes
    // on to it; step over to line 10; continue to the end.
    const std::vector<std::string> seen = run({project, "debug"}, "{\n    \"main.js\": \"3\"\n}\n",
                                              {".s", "debug={\"main.js\": \"9\"} + .c", ".n", ".c"});
    ASSERT_EQ(seen.size(), 5u) << ::testing::PrintToString(seen);

    const testsupport::DebugStop first = testsupport::parseDebugStop(seen[0]);
    EXPECT_EQ(first.fileName, "Demo/main.js");
    EXPECT_EQ(first.num, 3);
    EXPECT_EQ(first.str, "    var score = addScore(rounds, 2);");
    EXPECT_EQ(first.variables.at("rounds"), "4");
    EXPECT_EQ(first.variables.at("score"), "undefined");

    const testsupport::DebugStop inside = testsupport::parseDebugStop(seen[1]);
    EXPECT_EQ(inside.fileName, "Demo/util.js");
    EXPECT_EQ(inside.num, 2);
    EXPECT_EQ(inside.str, "    var total = base + bonus;");
    const std::map<std::string, std::string> arguments{{"base", "4"}, {"bonus", "2"}, {"total", "undefined"}};
    EXPECT_EQ(inside.variables, arguments);

    // Each kind of value as the watch table shows it (undefined: score and total above).
    const testsupport::DebugStop atLog = testsupport::parseDebugStop(seen[2]);
    EXPECT_EQ(atLog.fileName, "Demo/main.js");
    EXPECT_EQ(atLog.num, 9);
    EXPECT_EQ(atLog.str, "    log('score ' + score);");
    const std::map<std::string, std::string> locals{{"rounds", "4"},
                                                    {"score", "6"},
                                                    {"name", "\"ship\""},
                                                    {"items", "[1, 2, 3]"},
                                                    {"pos", "{x: 1, y: \"a\"}"},
                                                    {"nothing", "null"},
                                                    {"step", "function step(n)"}};
    EXPECT_EQ(atLog.variables, locals);

    const testsupport::DebugStop next = testsupport::parseDebugStop(seen[3]);
    EXPECT_EQ(next.fileName, "Demo/main.js");
    EXPECT_EQ(next.num, 10);
    EXPECT_EQ(next.str, "    return score;");

    EXPECT_EQ(seen[4], "{\"type\":\"runend\"}");
}

// An error that ends the game is the one "err"; one in a callback ends nothing: it goes to standard error (the
// output panel) and the game runs on to its normal end.
TEST_F(RuntimeChannel, ScriptErrorOfAPlainRunIsOneErrNamingTheFileAndItsLine) {
    struct Case {
        const char* what;
        std::string main;
        std::string message;  // what the IDE receives
        std::string errText;  // printed on standard error
    };
    const std::vector<Case> cases{
        {"top level", "log('start');\nvar s = addScore(1, 2);\nlog(bonus);\n",
         "{\"type\":\"err\",\"info\":\"Demo/main.js:3: ReferenceError: bonus is not defined\"}",
         "    at Demo/main.js:3:5"},
        {"callback",
         "log('start');\nfetchThenFail(" + std::to_string(testsupport::closedPort()) + ");\nlog('after');\n",
         "{\"type\":\"runend\"}", "回调异常: Demo/util.js:7: Error: boom\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string project = writeDemo(tmp, c.main);
        std::string err;
        const std::vector<std::string> seen = run({project}, "", {}, &err);
        ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
        EXPECT_EQ(seen[0], c.message);
        EXPECT_EQ(err.find("Uncaught"), std::string::npos) << err;  // the IDE shows that line already
        EXPECT_NE(err.find(c.errText), std::string::npos) << err;
    }
}

TEST(RuntimeErrors, ErrorsOnStandardErrorNameTheProjectFileAndItsLine) {
    testsupport::TempDir dir;
    // Thrown inside go(), called from the top level: the message and both frames name main.js and their lines.
    const std::string project =
        writeDemo(dir, "log('start');\nfunction go() {\n  return addScore(1, missing);\n}\ngo();\n");
    const testsupport::ProcessResult result = testsupport::runCorvex({project});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Demo/main.js:3: Uncaught ReferenceError: missing is not defined\n"
                              "  return addScore(1, missing);\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("    at go (Demo/main.js:3:"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("    at Demo/main.js:5:1"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("zvjs.js"), std::string::npos) << result.err;
}

// An error made inside a built-in (JSON.parse) or in code made at run time names the innermost project line that
// called it, with that line as the source line, at the top level and in a callback alike.
TEST(RuntimeErrors, ErrorsInsideBuiltInsNameTheProjectLineThatCalledThem) {
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/x";
    const struct {
        const char* what;
        std::string main;
        std::string expected;  // on standard error
    } cases[] = {
        {"top level", "log('start');\nvar data = JSON.parse('{bad');\n",
         "Demo/main.js:2: Uncaught SyntaxError: Unexpected token b in JSON at position 1\n"
         "var data = JSON.parse('{bad');\n"
         "                ^\n"},
        {"callback", "new Http().get('" + url + "', function () {\n    JSON.parse('{bad');\n});\nlog('after');\n",
         "回调异常: Demo/main.js:2: SyntaxError: Unexpected token b in JSON at position 1\n"},
        {"code made at run time", "function run() {\n  eval('missing();');\n}\nrun();\n",
         "Demo/main.js:2: Uncaught ReferenceError: missing is not defined\n  eval('missing();');\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const testsupport::ProcessResult result = testsupport::runCorvex({writeDemo(dir, c.main)});
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("undefined:"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("{bad\n"), std::string::npos) << result.err;
    }
}

// The breakpoint block is written by another process: any text gives breakpoints or none, never a crash. Deep
// nesting must not exhaust the stack.
TEST(BreakpointText, AnyTextGivesTheValidLinesOrNothing) {
    const std::string deep(1000000, '[');
    const std::string balanced = deep + std::string(1000000, ']');
    const struct {
        const char* what;
        std::string text;
        std::map<std::string, std::vector<int>> expected;
    } cases[] = {
        {"lines", "{\"main.js\": \"3,x,0,12\", \"a/b.js\": \"\", \"n\": 5}", {{"main.js", {3, 12}}, {"a/b.js", {}}}},
        {"not JSON", "{\"main.js\": \"3\"", {}},
        {"unclosed nesting", deep, {}},
        {"deep value beside lines", "{\"main.js\": \"7\", \"x\": " + balanced + "}", {{"main.js", {7}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseBreakpoints(c.text), c.expected);
    }
}

// The tests' runtimes find no IDE's blocks but their own: a child that runs Corvex gets a private TMPDIR unless the
// test names one, so a developer's running IDE (its blocks under the outer TMPDIR) is never joined.
TEST(RuntimeTestsTmpdir, CorvexOfTheTestsNeverSharesTheOuterTmpdir) {
    testsupport::TempDir outer;
    testsupport::privateTempFolder();  // made under the real TMPDIR, as it is for the rest of this process
    const char* saved = std::getenv("TMPDIR");
    const std::string savedText = saved ? saved : "";
    ::setenv("TMPDIR", outer.str().c_str(), 1);
    // The shell stands in for the runtime: it prints the TMPDIR the runtime would get.
    const std::vector<std::string> printTmpdir{"/bin/sh", "-c", "printf %s \"$TMPDIR\"", testsupport::corvexBinary()};
    const std::string inherited = testsupport::runProcess(printTmpdir).out;
    testsupport::ProcessOptions named;
    named.env["TMPDIR"] = outer.str();
    const std::string chosen = testsupport::runProcess(printTmpdir, named).out;
    const std::string other = testsupport::runProcess({"/bin/sh", "-c", "printf %s \"$TMPDIR\""}).out;
    if (saved)
        ::setenv("TMPDIR", savedText.c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    EXPECT_NE(inherited, outer.str());
    EXPECT_TRUE(std::filesystem::is_directory(inherited)) << inherited;
    EXPECT_EQ(chosen, outer.str()) << "a TMPDIR the test names is kept";
    EXPECT_EQ(other, outer.str()) << "other programs inherit it";
}

}  // namespace
