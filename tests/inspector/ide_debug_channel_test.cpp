// The real Corvex debugged through the IDE's channel, against a stand-in IDE that makes the blocks as the IDE does and
// answers each stop. Both run in private namespaces with a private TMPDIR, so a developer's own IDE is never touched.
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <signal.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/ide_channel.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/debug_stop.h"
#include "tests/support/namespaces.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using testsupport::Process;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;

// The lines of the stops, in order; "runend" for the end.
std::vector<std::string> stopLines(const std::vector<std::string>& messages) {
    std::vector<std::string> out;
    for (const std::string& message : messages) {
        if (message == "{\"type\":\"runend\"}") {
            out.push_back("runend");
            continue;
        }
        const testsupport::DebugStop stop = testsupport::parseDebugStop(message);
        out.push_back(stop.fileName + ":" + std::to_string(stop.num));
    }
    return out;
}

// The first top-level window that names a process (_NET_WM_PID); the game's, on a display of its own.
unsigned long gameWindow(const std::string& displayName) {
    Display* display = XOpenDisplay(displayName.c_str());
    if (!display) return 0;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (pidAtom != None && XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !found; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &after, &data) == Success &&
                data) {
                if (items == 1) found = children[i];
                XFree(data);
            }
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

class IdeDebugChannel : public ::testing::Test {
protected:
    struct Run {
        std::vector<std::string> messages;  // what the stand-in IDE was sent, one message a line
        ProcessResult corvex;
    };

    ProcessOptions options() const {
        ProcessOptions options;
        options.env = {{"TMPDIR", tmp.str()}, {"LC_ALL", "C.UTF-8"}, {"CORVEX_CHROME", tmp.str() + "/no-browser"}};
        options.namespacesOf = namespaces.holder();
        options.timeout = std::chrono::milliseconds(30000);
        return options;
    }

    // Writes the project "Demo" holding main.js only.
    std::string project(const std::string& main) const {
        tmp.write("Demo/main.js", main);
        return tmp.write("Demo/Demo.gmp", "{\"proName\":\"Demo\",\"file\":{\"n\":[\"main.js\"]}}").string();
    }

    // A debug run of main.js started by the stand-in IDE (CORVEX_IDE and CORVEX_IDE_FOLDER name it); `during` runs
    // while both do.
    Run debugRun(const std::string& main, const std::string& breakpoints, const std::vector<std::string>& replies,
                 const std::map<std::string, std::string>& env = {},
                 const std::function<void(Process& ide, Process& corvex)>& during = {}) {
        std::vector<std::string> ideArgs{IDE_STAND_IN, breakpoints};
        ideArgs.insert(ideArgs.end(), replies.begin(), replies.end());
        Process ide(ideArgs, options());
        std::string pid, folder;
        EXPECT_TRUE(testsupport::waitUntil([&] {
            ide.pollOutput(50);
            const std::string out = ide.outSoFar();
            const size_t ready = out.find("ready ");
            const size_t end = ready == std::string::npos ? ready : out.find('\n', ready);
            if (end != std::string::npos) std::istringstream(out.substr(ready + 6, end - ready - 6)) >> pid >> folder;
            return !pid.empty() || !ide.running();
        })) << ide.errSoFar();
        ProcessOptions corvexOptions = options();
        corvexOptions.env["CORVEX_IDE"] = pid;
        corvexOptions.env["CORVEX_IDE_FOLDER"] = folder;
        for (const auto& [name, value] : env) corvexOptions.env[name] = value;
        Process corvex({testsupport::corvexBinary(), project(main), "debug"}, corvexOptions);
        if (during) during(ide, corvex);
        Run run;
        const ProcessResult seen = ide.wait();
        run.corvex = corvex.wait();
        EXPECT_FALSE(run.corvex.timedOut) << run.corvex.out << run.corvex.err;
        std::istringstream in(seen.out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("ready ", 0) != 0) run.messages.push_back(line);
        return run;
    }

    testsupport::TempDir tmp;
    testsupport::IsolatedNamespaces namespaces;
};

// The IDE ends while the game sits at a breakpoint: the game resumes on its own, leaves the channel and goes on as a
// plain run, so its later error is printed the plain way.
TEST_F(IdeDebugChannel, GameWhoseIdeIsGoneResumesAndRunsOnAsAPlainRun) {
    const Run run = debugRun(
        "log('start');\n"
        "var lives = 3;\n"
        "log('lives ' + lives);\n"
        "missing();\n",
        "{\"main.js\": \"3\"}", {"exit"});
    ASSERT_EQ(stopLines(run.messages), std::vector<std::string>{"Demo/main.js:3"});
    EXPECT_NE(run.corvex.out.find(" lives 3\n"), std::string::npos) << run.corvex.out;
    EXPECT_NE(run.corvex.err.find("Demo/main.js:4: Uncaught ReferenceError: missing is not defined"), std::string::npos)
        << run.corvex.err;
}

// The IDE ends while the game sits at a breakpoint, and another process has its pid before the game looks again: the
// game still sees that its IDE is gone (the process at that pid started later), resumes and runs on as a plain run.
TEST_F(IdeDebugChannel, GameNoticesItsIdeGoneWhenAnotherProcessTakesItsPid) {
    ASSERT_TRUE(namespaces.ok()) << namespaces.error();
    std::unique_ptr<Process> taker;
    const Run run = debugRun(
        "log('start');\n"
        "var lives = 3;\n"
        "log('lives ' + lives);\n"
        "missing();\n",
        "{\"main.js\": \"3\"}", {"wait=3000 + exit"}, {}, [&](Process& ide, Process& corvex) {
            ASSERT_TRUE(testsupport::waitUntil([&] {
                ide.pollOutput(50);
                return ide.outSoFar().find("\"type\":\"data\"") != std::string::npos;
            })) << ide.outSoFar();
            // Frozen at the breakpoint until the pid is another process's.
            ::kill(corvex.pid(), SIGSTOP);
            const long idePid = std::stol(ide.outSoFar().substr(ide.outSoFar().find("ready ") + 6));
            ASSERT_TRUE(testsupport::waitUntil([&] { return !ide.running(); }));
            // In the private pid namespace the next pid is ours to choose.
            const std::string script = "echo " + std::to_string(idePid - 1) +
                                       " > /proc/sys/kernel/ns_last_pid && { sleep 60 & echo $!; wait; }";
            taker = std::make_unique<Process>(std::vector<std::string>{"/bin/sh", "-c", script}, options());
            std::string taken;
            ASSERT_TRUE(testsupport::waitUntil([&] {
                taker->pollOutput(50);
                taken = taker->outSoFar();
                return taken.find('\n') != std::string::npos || !taker->running();
            }));
            ::kill(corvex.pid(), SIGCONT);
            ASSERT_EQ(std::stol(taken), idePid) << taken << taker->errSoFar();
        });
    ASSERT_EQ(stopLines(run.messages), std::vector<std::string>{"Demo/main.js:3"});
    EXPECT_NE(run.corvex.err.find("Demo/main.js:4: Uncaught ReferenceError: missing is not defined"), std::string::npos)
        << run.corvex.err;
}

// A game with a window, paused at a breakpoint of its update: the window's events are served, so closing it ends the
// game; and the time the game sat paused is not the next update's frame time.
TEST_F(IdeDebugChannel, PausedGameServesItsWindowAndPausedTimeIsNoGameTime) {
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    const std::string game =
        "game.init();\n"                                               // 1
        "var s = new Scene();\n"                                       // 2
        "var frames = 0;\n"                                            // 3
        "s.upDate(function (dt) {\n"                                   // 4
        "    frames++;\n"                                              // 5
        "    if (frames === 5) {\n"                                    // 6
        "        log('pausing');\n"                                    // 7
        "    }\n"                                                      // 8
        "    if (frames === 6) log('next frame ' + dt.toFixed(3));\n"  // 9
        "});\n"                                                        // 10
        "game.pushScene(s);\n"                                         // 11
        "game.run();\n"                                                // 12
        "log('after run');\n";                                         // 13
    auto closeWhen = [&](const std::string& seenBy, bool ideOutput) {
        return [&, seenBy, ideOutput](Process& ide, Process& corvex) {
            std::string out;
            ASSERT_TRUE(testsupport::waitUntil(
                [&] {
                    (ideOutput ? ide : corvex).pollOutput(50);
                    out = ideOutput ? ide.outSoFar() : corvex.outSoFar();
                    return out.find(seenBy) != std::string::npos;
                },
                std::chrono::milliseconds(20000)))
                << out;
            unsigned long window = 0;
            ASSERT_TRUE(testsupport::waitUntil([&] { return (window = gameWindow(xvfb.display())) != 0; }));
            testsupport::X11Client x11(xvfb.display());
            EXPECT_TRUE(x11.requestClose(window));
        };
    };

    {
        SCOPED_TRACE("closed while paused");
        const Run run = debugRun(game, "{\"main.js\": \"7\"}", {}, {{"DISPLAY", xvfb.display()}},
                                 closeWhen("\"type\":\"data\"", true));
        EXPECT_EQ(stopLines(run.messages), (std::vector<std::string>{"Demo/main.js:7", "runend"}));
        EXPECT_NE(run.corvex.out.find(" after run\n"), std::string::npos) << run.corvex.out << run.corvex.err;
    }
    {
        SCOPED_TRACE("paused for 1.5 s");
        const Run run = debugRun(game, "{\"main.js\": \"7\"}", {"wait=1500 + .c"}, {{"DISPLAY", xvfb.display()}},
                                 closeWhen(" next frame ", false));
        EXPECT_EQ(stopLines(run.messages), (std::vector<std::string>{"Demo/main.js:7", "runend"}));
        const size_t at = run.corvex.out.find(" next frame ");
        ASSERT_NE(at, std::string::npos) << run.corvex.out;
        EXPECT_LT(std::stod(run.corvex.out.substr(at + 12)), 1.0) << run.corvex.out;
    }
}

// A string holding half of a surrogate pair is shown with U+FFFD, beside the other locals; a stop whose return value
// is such a string is still reported.
TEST_F(IdeDebugChannel, LoneSurrogateStringsGiveValidStops) {
    const Run run = debugRun(
        "function pick() {\n"
        "    var odd = '\\ud83d';\n"
        "    var count = 1;\n"
        "    return odd;\n"
        "}\n"
        "var got = pick();\n"
        "log('length ' + got.length);\n",
        "{\"main.js\": \"4\"}", {".n", ".c"});
    ASSERT_EQ(run.messages.size(), 3u) << ::testing::PrintToString(run.messages);
    const testsupport::DebugStop atReturn = testsupport::parseDebugStop(run.messages[0]);
    EXPECT_EQ(atReturn.num, 4);
    const std::map<std::string, std::string> locals{{"odd", "\"\xEF\xBF\xBD\""}, {"count", "1"}};
    EXPECT_EQ(atReturn.variables, locals);
    EXPECT_EQ(testsupport::parseDebugStop(run.messages[1]).fileName, "Demo/main.js") << run.messages[1];
    EXPECT_EQ(run.messages[2], "{\"type\":\"runend\"}");
    EXPECT_NE(run.corvex.out.find(" length 1\n"), std::string::npos) << run.corvex.out;
}

// A stop on a line saved in GBK: the message is valid UTF-8, the line decoded as the IDE's editor decodes the file
// (as GBK), so the IDE shows the stop and finds the line.
TEST_F(IdeDebugChannel, StopOnALineThatIsNotUtf8IsValidUtf8) {
    const Run run = debugRun(
        "var n = 0;\n"
        "n++; // \xCD\xE6\xBC\xD2\xBC\xC6\xCA\xFD\n"  // a comment in GBK
        "log('n ' + n);\n",
        "{\"main.js\": \"2\"}", {".c"});
    ASSERT_EQ(run.messages.size(), 2u) << ::testing::PrintToString(run.messages);
    rapidjson::Document strict;
    strict.Parse<rapidjson::kParseValidateEncodingFlag>(run.messages[0].c_str());
    EXPECT_FALSE(strict.HasParseError()) << run.messages[0];
    const testsupport::DebugStop stop = testsupport::parseDebugStop(run.messages[0]);
    EXPECT_EQ(stop.num, 2);
    EXPECT_EQ(stop.str, "n++; // \xE7\x8E\xA9\xE5\xAE\xB6\xE8\xAE\xA1\xE6\x95\xB0");  // 玩家计数
    EXPECT_EQ(run.messages[1], "{\"type\":\"runend\"}");
}

// The engine's objects show the values of their accessors; a script's own getter is not called.
TEST_F(IdeDebugChannel, EngineObjectsShowTheirValues) {
    const Run run = debugRun(
        "function show() {\n"
        "    var p = new Vec2();\n"
        "    p.x = 3;\n"
        "    p.y = 4;\n"
        "    var c = new Vec4();\n"
        "    c.x = 0.5;\n"
        "    c.y = c.z = 0;\n"
        "    c.w = 1;\n"
        "    var lazy = {get later() { log('getter ran'); return 1; }, n: 2};\n"
        "    var dt = 1 / 60;\n"
        "    return p;\n"
        "}\n"
        "show();\n",
        "{\"main.js\": \"11\"}", {".c"});
    ASSERT_EQ(run.messages.size(), 2u) << ::testing::PrintToString(run.messages);
    const std::map<std::string, std::string> locals{{"p", "Vec2 {x: 3, y: 4}"},
                                                    {"c", "Vec4 {x: 0.5, y: 0, z: 0, w: 1}"},
                                                    {"lazy", "{later: (...), n: 2}"},
                                                    {"dt", "0.016666666666666666"}};
    EXPECT_EQ(testsupport::parseDebugStop(run.messages[0]).variables, locals);
    EXPECT_EQ(run.corvex.out.find("getter ran"), std::string::npos) << run.corvex.out;
}

// Clicks on a game paused in its press handler are not played after it resumes: no second stop, one press.
TEST_F(IdeDebugChannel, ClicksOnAPausedGameAreNotPlayedAfterItResumes) {
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    const std::string resume = "resume";  // made in tmp when the stand-in IDE may go on
    const std::string game =
        "game.init();\n"                                                // 1
        "var s = new Scene();\n"                                        // 2
        "var presses = 0, frames = 0;\n"                                // 3
        "s.onPress(function (x, y) {\n"                                 // 4
        "    presses++;\n"                                              // 5
        "});\n"                                                         // 6
        "s.upDate(function (dt) {\n"                                    // 7
        "    if (presses > 0 && ++frames === 30) log('running on');\n"  // 8
        "});\n"                                                         // 9
        "game.pushScene(s);\n"                                          // 10
        "log('ready');\n"                                               // 11
        "game.run();\n"                                                 // 12
        "log('presses ' + presses);\n";                                 // 13
    auto xdotool = [&](std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        options.timeout = std::chrono::milliseconds(10000);
        return testsupport::runProcess(args, options).exitCode;
    };
    const Run run =
        debugRun(game, "{\"main.js\": \"5\"}", {"until=" + tmp.str() + "/" + resume + " + .c"},
                 {{"DISPLAY", xvfb.display()}}, [&](Process& ide, Process& corvex) {
                     auto seen = [](Process& process, const std::string& text) {
                         return testsupport::waitUntil(
                                    [&] {
                                        process.pollOutput(50);
                                        return process.outSoFar().find(text) != std::string::npos || !process.running();
                                    },
                                    std::chrono::milliseconds(20000)) &&
                                process.outSoFar().find(text) != std::string::npos;
                     };
                     ASSERT_TRUE(seen(corvex, " ready\n")) << corvex.errSoFar();
                     unsigned long window = 0;
                     ASSERT_TRUE(testsupport::waitUntil([&] { return (window = gameWindow(xvfb.display())) != 0; }));
                     const std::string id = std::to_string(window);
                     ASSERT_EQ(xdotool({"mousemove", "--window", id, "40", "40", "click", "1"}), 0);
                     ASSERT_TRUE(seen(ide, "\"type\":\"data\"")) << ide.outSoFar();
                     ASSERT_EQ(xdotool({"click", "--repeat", "3", "--delay", "30", "1"}), 0);
                     testsupport::X11Client x11(xvfb.display());
                     // The paused game has read the three clicks before it is told to go on.
                     ASSERT_TRUE(x11.ping(window));
                     tmp.write(resume, "");
                     EXPECT_TRUE(seen(corvex, " running on\n")) << corvex.outSoFar();
                     EXPECT_TRUE(x11.requestClose(window));
                 });
    EXPECT_EQ(stopLines(run.messages), (std::vector<std::string>{"Demo/main.js:5", "runend"}));
    EXPECT_NE(run.corvex.out.find(" presses 1\n"), std::string::npos) << run.corvex.out;
}

// Stops outside the project's files are never reported: a step goes on to the next project line, anything else runs on.
TEST_F(IdeDebugChannel, StopsOutsideTheProjectFilesAreNotReported) {
    const struct {
        const char* what;
        std::string main;
        std::string breakpoints;
        std::vector<std::string> replies;
        std::vector<std::string> stops;
    } cases[] = {
        {"step past the last line",
         "log('a');\nlog('b');\n",
         "{\"main.js\": \"2\"}",
         {".n", ".c"},
         {"Demo/main.js:2", "runend"}},
        {"debugger statement in code made at run time",
         "log('a');\neval('debugger;');\nlog('b');\n",
         "",
         {".c"},
         {"runend"}},
        {"step into code made at run time",
         "var f = new Function('a', 'return a + 1;');\nvar x = f(1);\nlog('x ' + x);\n",
         "{\"main.js\": \"2\"}",
         {".s", ".c"},
         {"Demo/main.js:2", "Demo/main.js:3", "runend"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Run run = debugRun(c.main, c.breakpoints, c.replies);
        EXPECT_EQ(stopLines(run.messages), c.stops) << ::testing::PrintToString(run.messages);
    }
}

// A large string local is cut inside the script: no protocol reply of the stop comes near its size.
TEST_F(IdeDebugChannel, LargeValuesAreCutBeforeTheyAreCopied) {
    const Run run = debugRun(
        "function hold() {\n"
        "    var big = 'x'.repeat(20 * 1024 * 1024);\n"
        "    var small = 'y';\n"
        "    return big.length + small.length;\n"
        "}\n"
        "log('total ' + hold());\n",
        "{\"main.js\": \"4\"}", {".c"}, {{"CORVEX_TRACE", "1"}});
    ASSERT_EQ(run.messages.size(), 2u) << ::testing::PrintToString(run.messages);
    testsupport::DebugStop stop = testsupport::parseDebugStop(run.messages[0]);
    EXPECT_EQ(stop.variables["small"], "\"y\"");
    const std::string& big = stop.variables["big"];
    EXPECT_EQ(big.rfind("\"xxxx", 0), 0u);
    EXPECT_LE(big.size(), 4096u + 3);
    EXPECT_EQ(big.substr(big.size() - 3), "…");
    const std::string trace = "v8inspector: stop reported; longest reply so far ";
    const size_t at = run.corvex.err.find(trace);
    ASSERT_NE(at, std::string::npos) << run.corvex.err.substr(0, 2000);
    EXPECT_LT(std::stoul(run.corvex.err.substr(at + trace.size())), 65536u);
}

// Changed breakpoints cost only their difference; more than the cap are refused with a line on standard error.
TEST_F(IdeDebugChannel, BreakpointChangesApplyOnlyTheDifferenceUpToTheCap) {
    {
        SCOPED_TRACE("difference");
        // 3 and 4 at first; at the first stop they become 4 and 5, so the loop's second round skips line 3.
        const Run run = debugRun(
            "var n = 0;\n"
            "for (var i = 0; i < 2; i++) {\n"
            "    n += 1;\n"
            "    n += 2;\n"
            "    n += 3;\n"
            "}\n"
            "log('n ' + n);\n",
            "{\"main.js\": \"3,4\"}", {"debug={\"main.js\": \"4,5\"} + .c", ".c", ".c", ".c", ".c"},
            {{"CORVEX_TRACE", "1"}});
        EXPECT_EQ(stopLines(run.messages),
                  (std::vector<std::string>{"Demo/main.js:3", "Demo/main.js:4", "Demo/main.js:5", "Demo/main.js:4",
                                            "Demo/main.js:5", "runend"}));
        const size_t first = run.corvex.err.find("v8inspector: breakpoints: 2 set, 0 removed, 2 in use\n");
        EXPECT_NE(first, std::string::npos) << run.corvex.err;
        EXPECT_NE(run.corvex.err.find("v8inspector: breakpoints: 1 set, 1 removed, 2 in use\n", first),
                  std::string::npos)
            << run.corvex.err;
    }
    {
        SCOPED_TRACE("cap");
        std::string main, lines;
        for (int i = 1; i <= 150; ++i) {
            main += "log('" + std::to_string(i) + "');\n";
            lines += (i > 1 ? "," : "") + std::to_string(i);
        }
        // Stopped at line 1, the IDE clears every breakpoint.
        const Run run = debugRun(main, "{\"main.js\": \"" + lines + "\"}", {"debug={} + .c"}, {{"CORVEX_TRACE", "1"}});
        EXPECT_EQ(stopLines(run.messages), (std::vector<std::string>{"Demo/main.js:1", "runend"}));
        EXPECT_NE(run.corvex.err.find("Corvex: 150 breakpoints are set; only the first 100 are used\n"),
                  std::string::npos)
            << run.corvex.err;
        const size_t first = run.corvex.err.find("v8inspector: breakpoints: 100 set, 0 removed, 100 in use\n");
        EXPECT_NE(first, std::string::npos) << run.corvex.err;
        EXPECT_NE(run.corvex.err.find("v8inspector: breakpoints: 0 set, 100 removed, 0 in use\n", first),
                  std::string::npos)
            << run.corvex.err;
    }
}

}  // namespace
