// The names a script declares at its top level, as QuickJS's parser reads the script.
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "ide/projects/top_level_names.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(TopLevelNames, EveryFormOfATopLevelDeclarationAndNothingElse) {
    const struct {
        const char* script;
        bool declares;  // Player
    } cases[] = {
        {"  class Player {}", true},
        {"log(1); class Player {}", true},
        {"class Player extends PlayerUI {\n}\n", true},
        {"var a = 1, Player = 2;", true},
        {"if (a) {\n    var Player;\n}", true},
        {"let { x: Player } = {};", true},
        {"async function Player() {}", true},
        {"const Player = 1 // trailing comment", true},
        {"\"use strict\";\r\nfunction f() {}\r\nlet Player;", true},
        {"function f() { class Player {} }", false},
        {"{ class Player {} }", false},
        {"/* class Player {} */\n// let Player\nvar s = 'class Player {}';", false},
        {"Player = 1;", false},
        {"var o = { Player: 1 }; class A { Player() {} }", false},
        // A script that does not compile declares nothing the parser could tell.
        {"class Player {\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(declaredAtTopLevel(QString::fromUtf8(c.script), {"Player", "PlayerUI"}),
                  c.declares ? QStringList{"Player"} : QStringList{});
    }
    // Names that cannot be declared are never found.
    EXPECT_EQ(declaredAtTopLevel("var a; class B {}", {"a;b", "let", "", "B", "a"}), QStringList({"B", "a"}));
}

TEST(TopLevelNames, ScriptsOfTheProjectTreeInTheirOrder) {
    testsupport::TempDir dir;
    dir.write("main.js", "log(1); var Hud = 1;\n");
    dir.write("src/a.js", "  class Hud {}\nconst HudUI = 1;\n");
    dir.write("src/b.js", "function f() { class Level {} }\n");
    dir.write("unlisted.js", "class Level {}\n");
    const QJsonObject node =
        QJsonDocument::fromJson(R"({"n":["src","main.js"],"c":{"src":{"n":["a.js","b.js"]}}})").object();
    const ScriptDeclarations found =
        scriptsDeclaring(QString::fromStdString(dir.str()), node, {"Hud", "HudUI", "Level", "LevelUI"});
    EXPECT_EQ(found.scripts.keys(), QStringList({"Hud", "HudUI"}));
    EXPECT_EQ(found.scripts.value("Hud"), QStringList({"src/a.js", "main.js"}));
    EXPECT_EQ(found.scripts.value("HudUI"), QStringList({"src/a.js"}));
    EXPECT_EQ(found.lexical.value("Hud"), QStringList({"src/a.js"}));
    EXPECT_EQ(found.lexical.value("HudUI"), QStringList({"src/a.js"}));
    EXPECT_EQ(found.read, QStringList({"src/a.js", "src/b.js", "main.js"}));
}

// A project asks for every scene's two classes at every run: each script text is parsed once for all of them, and
// again only when it changes.
TEST(TopLevelNames, EachScriptTextIsParsedOnceForAllNames) {
    testsupport::TempDir dir;
    std::string main = "var S0 = 1;\n";
    for (int i = 0; i < 2000; ++i) main += "function g" + std::to_string(i) + "(t) { return t * 3 + 1; }\n";
    dir.write("main.js", main);
    dir.write("lib.js", "class S7UI {}\n");
    QStringList names;
    for (int i = 0; i < 500; ++i) names << QStringLiteral("S%1").arg(i) << QStringLiteral("S%1UI").arg(i);
    const QString folder = QString::fromStdString(dir.str());
    const QJsonObject node = QJsonDocument::fromJson(R"({"n":["lib.js","main.js"]})").object();

    const quint64 before = scriptParses();
    const QMap<QString, QStringList> found = scriptsDeclaring(folder, node, names).scripts;
    EXPECT_EQ(found.keys(), QStringList({"S0", "S7UI"}));
    EXPECT_EQ(scriptParses() - before, 2u);
    EXPECT_EQ(scriptsDeclaring(folder, node, names).scripts, found);
    EXPECT_EQ(scriptParses() - before, 2u);
    dir.write("lib.js", "class S8UI {}\n");
    EXPECT_EQ(scriptsDeclaring(folder, node, names).scripts.keys(), QStringList({"S0", "S8UI"}));
    EXPECT_EQ(scriptParses() - before, 3u);
}

}  // namespace
