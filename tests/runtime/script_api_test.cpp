// The script API as a game sees it at start-up: globals, the Game class and
// the binding framework's checks, exercised by scripts that log what they see.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/script_globals.h"

#include "tests/support/corvex_runner.h"

using namespace testsupport;

TEST(ScriptApi, GlobalsAndGameObject) {
    EXPECT_EQ(scriptLogs("log(typeof log + ' ' + typeof Game + ' ' + (game instanceof Game));\n"
                         "log(String(Game()));\n"
                         "var g = new Game(1, 2); log(g.getOS() + ' ' + g.getDeviceType() + ' ' + g.getSystemName());\n"
                         "log(String(g.getDpr()) + ' ' + typeof g.getDpr());\n"),
              " function function true\n null\n WINDOWS WINDOWS WINDOWS\n 1 number\n");
}

TEST(ScriptApi, LogOutputAndErrors) {
    EXPECT_EQ(scriptLogs(std::string(kShowFunction) + "log('中文 ünï');\n"
                                                      "log(show(function () { log(); }));\n"
                                                      "log(show(function () { log(5); }));\n"
                                                      "log(show(function () { log('x', 1); }));\n"),
              " 中文 ünï\n string:错误：需要字符串参数\n string:错误：需要字符串参数\n x\n ok\n");
}

TEST(ScriptApi, ArgumentAndReceiverChecks) {
    expectShowCases({
        {"game.setFPS('x')", "TypeError:Invalid argument type"},
        {"game.setFPS()", "TypeError:Invalid argument type"},
        {"(game.setFPS(0), game.setFPS(NaN), game.setFPS(-1), game.setFPS(30))", "ok"},
        {"game.setKeyCallBack(1)", "TypeError:registerCallback"},
        {"game.setKeyCallBack()", "TypeError:registerCallback"},
        {"game.setKeyCallBack(function () {})", "ok"},
        {"(game.popScene(), game.popScene())", "ok"},
        {"game.init.call({})", "TypeError:Invalid argument type"},
        {"game.getOS.call(5)", "TypeError:Invalid argument type"},
        {"Game.prototype.run()", "TypeError:Invalid argument type"},
        {"game.run()", "ok"},  // no window yet: returns at once
    });
}

TEST(ScriptApi, GamePrototypeMethodsInOrder) {
    EXPECT_EQ(scriptLogs("log(Object.getOwnPropertyNames(Game.prototype).filter(function (n) {"
                         " return n !== 'constructor'; }).join(','));"),
              " init,initSize,run,setFPS,getWindow,getResource,pushScene,popScene,replaceScene,setKeyCallBack,"
              "getSystemName,getOS,"
              "getDeviceType,getDpr\n");
}

// The IDE refuses project names that a game script finds defined; the list it checks must be exactly what the real
// runtime's scripts find, after the prelude.
TEST(ScriptApi, GlobalNameListIsWhatAGameScriptFindsDefined) {
    const std::string logged = scriptLogs("log(Object.getOwnPropertyNames(globalThis).join(' '));\n");
    std::set<std::string> found;
    for (size_t start = 0; start < logged.size();) {
        const size_t end = std::min(logged.find_first_of(" \n", start), logged.size());
        if (end > start) found.insert(logged.substr(start, end - start));
        start = end + 1;
    }
    std::set<std::string> listed;
    for (const scriptglobals::GlobalName& global : scriptglobals::kNames) listed.insert(global.name);
    EXPECT_EQ(found, listed);
}
