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

// A long script is read in pieces cut between its top-level statements; what it declares is still what its whole
// compile declares, also where a piece alone would compile but the whole does not.
TEST(TopLevelNames, ALongScriptDeclaresWhatItsWholeCompileDoes) {
    std::string filler;
    for (int i = 0; filler.size() < 100000; ++i)
        filler += "var filler" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    const struct {
        std::string script;
        QStringList declared;
    } cases[] = {
        {filler + "class Player {}\n" + filler + "var PlayerUI;\n", {"Player", "PlayerUI"}},
        {"function Player() {}\n" + filler + "var Player = 1;\n", {"Player"}},
        // The whole refuses a lexical name declared again further on.
        {"let Player = 1;\n" + filler + "var Player;\n", {}},
        // The whole compile takes this pair (the clash shows when the game runs): so does the check.
        {"class Player {}\n" + filler + "function Player() {}\n", {"Player"}},
        // Strict code refuses what sloppy code takes, in every piece.
        {"'use strict';\n" + filler + "with (a) { var Player; }\n", {}},
        // A cut the scan cannot tell apart (a template across lines) leaves the decision to the whole.
        {filler + "var t = `\n;\n" + filler + "`;\nclass Player {}\n", {"Player"}},
        {filler + "class Player {\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script.substr(0, 40));
        EXPECT_EQ(declaredAtTopLevel(QString::fromStdString(c.script), {"Player", "PlayerUI"}), c.declared);
    }
}

// A script that names none of the names asked is not parsed at all; one that may write a name with an escape is.
TEST(TopLevelNames, AScriptWithoutTheNamesAskedIsNotParsed) {
    const quint64 before = scriptParses();
    EXPECT_EQ(declaredAtTopLevel("var PlayerX = 1; class Hud {}", {"Player"}), QStringList());
    EXPECT_EQ(scriptParses(), before);
    EXPECT_EQ(declaredAtTopLevel("var Pl\\u0061yer = 1;", {"Player"}), QStringList({"Player"}));
    EXPECT_EQ(scriptParses(), before + 1);
    EXPECT_EQ(declaredAtTopLevel("var 名字 = 1;", {"名字"}), QStringList({"名字"}));
}

}  // namespace

// Only the top-level statements that name one of the classes are compiled: a large script whose first line names a
// scene class costs what those statements cost, whatever else it holds (its other statements may not even compile).
TEST(TopLevelNames, OnlyTheStatementsNamingAClassAreCompiled) {
    std::string body;
    for (int i = 0; body.size() < 1000000; ++i) {
        const std::string n = std::to_string(i);
        body += "function f" + n + "(dt) {\n    return dt * " + n + ";\n}\nclass C" + n + " { go() { return " + n +
                "; } }\nvar v" + n + " = f" + n + "(1);\n";
    }
    // The same in the style whose top-level statements all end in `}`, the class named inside a function.
    std::string braces;
    for (int i = 0; braces.size() < 1000000; ++i) {
        const std::string n = std::to_string(i);
        braces +=
            "function f" + n + "(dt) {\n    return dt * " + n + "\n}\nclass C" + n + " { go() { return " + n + " } }\n";
    }
    const std::string namer = "function scenes() {\n    return typeof S0UI\n}\n";
    const struct {
        std::string script;
        QStringList declared;
    } cases[] = {
        {namer + braces + "class S0UI {}\n", {"S0UI"}},
        {namer + braces, {}},
        {"var scenes = typeof S0UI;\n" + body + "class S0UI {}\nvar after = 1;\n", {"S0UI"}},
        {"var scenes = typeof S0UI;\n" + body, {}},
        {"var scenes = typeof S0UI;\n" + body + "var broken = ;\nlet S0 = 2;\n", {"S0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.declared.join(',').toStdString());
        const quint64 before = scriptBytesParsed();
        EXPECT_EQ(declaredAtTopLevel(QString::fromStdString(c.script), {"S0", "S0UI"}), c.declared);
        EXPECT_LT(scriptBytesParsed() - before, 1000u);
    }
}
