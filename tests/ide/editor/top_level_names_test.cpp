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
    dir.write("main.js", "log(1); class Hud {}\n");
    dir.write("src/a.js", "  class Hud {}\nconst HudUI = 1;\n");
    dir.write("src/b.js", "function f() { class Level {} }\n");
    dir.write("unlisted.js", "class Level {}\n");
    const QJsonObject node =
        QJsonDocument::fromJson(R"({"n":["src","main.js"],"c":{"src":{"n":["a.js","b.js"]}}})").object();
    const QMap<QString, QStringList> found =
        scriptsDeclaring(QString::fromStdString(dir.str()), node, {"Hud", "HudUI", "Level", "LevelUI"});
    EXPECT_EQ(found.keys(), QStringList({"Hud", "HudUI"}));
    EXPECT_EQ(found.value("Hud"), QStringList({"src/a.js", "main.js"}));
    EXPECT_EQ(found.value("HudUI"), QStringList({"src/a.js"}));
}

}  // namespace
