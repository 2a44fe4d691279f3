// The script API as a game sees it at start-up: globals, the Game class and
// the binding framework's checks, exercised by scripts that log what they see.
#include <gtest/gtest.h>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

namespace {

// Runs the script as main.js and returns what it logged (without the leading argument line).
std::string logsOf(const std::string& script, int expectedExit = 1) {
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, script);
    ProcessResult r = runCorvex({project});
    EXPECT_EQ(r.exitCode, expectedExit) << r.err;
    EXPECT_EQ(r.out.rfind(project + "\n", 0), 0u);
    return r.out.substr(project.size() + 1);
}

// A script helper that logs the TypeError message a call throws, or "ok".
const char kProbe[] =
    "function probe(f) { try { f(); return 'ok'; } catch (e) {"
    " return (e instanceof TypeError ? 'TypeError:' : typeof e + ':') + (e.message !== undefined ? e.message : e); } "
    "}\n";

}  // namespace

TEST(ScriptApi, GlobalsAndGameObject) {
    EXPECT_EQ(logsOf("log(typeof log + ' ' + typeof Game + ' ' + (game instanceof Game));\n"
                     "log(String(Game()));\n"
                     "var g = new Game(1, 2); log(g.getOS() + ' ' + g.getDeviceType() + ' ' + g.getSystemName());\n"
                     "log(String(g.getDpr()) + ' ' + typeof g.getDpr());\n"),
              " function function true\n null\n WINDOWS WINDOWS WINDOWS\n 1 number\n");
}

TEST(ScriptApi, LogOutputAndErrors) {
    EXPECT_EQ(logsOf(std::string(kProbe) + "log('中文 ünï');\n"
                                           "log(probe(function () { log(); }));\n"
                                           "log(probe(function () { log(5); }));\n"
                                           "log(probe(function () { log('x', 1); }));\n"),
              " 中文 ünï\n string:错误：需要字符串参数\n string:错误：需要字符串参数\n x\n ok\n");
}

TEST(ScriptApi, ArgumentAndReceiverChecks) {
    struct Case {
        const char* call;
        const char* expected;
    } cases[] = {
        {"game.setFPS('x')", "TypeError:Invalid argument type"},
        {"game.setFPS()", "TypeError:Invalid argument type"},
        {"game.setFPS(0); game.setFPS(NaN); game.setFPS(-1); game.setFPS(30)", "ok"},
        {"game.setKeyCallBack(1)", "TypeError:registerCallback"},
        {"game.setKeyCallBack()", "TypeError:registerCallback"},
        {"game.setKeyCallBack(function () {})", "ok"},
        {"game.popScene(); game.popScene()", "ok"},
        {"game.init.call({})", "TypeError:Invalid argument type"},
        {"game.getOS.call(5)", "TypeError:Invalid argument type"},
        {"Game.prototype.run()", "TypeError:Invalid argument type"},
        {"game.run()", "ok"},  // no window yet: returns at once
    };
    std::string script = kProbe;
    std::string expected;
    for (const auto& c : cases) {
        script += std::string("log(probe(function () { ") + c.call + "; }));\n";
        expected += std::string(" ") + c.expected + "\n";
    }
    EXPECT_EQ(logsOf(script), expected);
}

TEST(ScriptApi, GamePrototypeMethodsInOrder) {
    EXPECT_EQ(logsOf("log(Object.getOwnPropertyNames(Game.prototype).filter(function (n) {"
                     " return n !== 'constructor'; }).join(','));"),
              " init,initSize,run,setFPS,getWindow,getResource,popScene,setKeyCallBack,getSystemName,getOS,"
              "getDeviceType,getDpr\n");
}
