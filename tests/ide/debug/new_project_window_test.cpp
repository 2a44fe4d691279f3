// A project made with 新建工程 in the IDE's window, with the real runtime under Xvfb: its breakpoints and bookmarks go
// to its own files (never to the project open before), Debug stops at them, a reopen shows them again, and Continue
// only continues the paused game. Edits made while paused move neither the saved marks nor the game's breakpoints,
// and scripts that are not UTF-8 keep every byte.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

#include "ide/debug/run_control.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/top_level_names.h"
#include "ide/scene/game_scene.h"
#include "ide/search/search_panel.h"
#include "ide/shell/mainwindow.h"
#include "platform/browser.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/debug/window_with_runtime.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/project_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

using idedebugtest::processEventsUntil;

namespace {

const char kOldMarks[] = "{\n    \"main.js\": \"1\"\n}\n";

class NewProjectWindowTest : public idedebugtest::WindowWithRuntime {
protected:
    void SetUp() override {
        WindowWithRuntime::SetUp();
        if (HasFatalFailure()) return;
        // Another project with marks of its own is open when the new one is made.
        dir.write("games/Old/Old.gmp", R"({"proName":"Old","file":{"n":["main.js"]},"scene":{}})");
        dir.write("games/Old/main.js", "log('old');\n");
        dir.write("games/Old/debug", kOldMarks);
        window->openPro(root + "/games/Old/Old.gmp");
    }
    void TearDown() override {
        dialogs::setTextHandler({});
        dialogs::setInformationHandler({});
        dialogs::setQuestionHandler({});
        WindowWithRuntime::TearDown();
    }

    // 新建工程 as a user fills it in.
    void createProject(const QString& name) {
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText(name);
        form->findChild<QTextEdit*>("editPath")->setPlainText(root + "/games");
        form->findChild<QPushButton*>("btOk")->click();
    }
    // Puts the cursor on a line of the script in front and toggles a mark there as the menu and F9 do.
    void toggleAt(int line, void (MycodeEdit::*toggle)()) {
        MycodeEdit* edit = editor();
        QTextCursor cursor(edit->document()->findBlockByNumber(line - 1));
        edit->setTextCursor(cursor);
        (edit->*toggle)();
    }
    // A new scene made with the explorer's command, holding one Label renamed in the panel as a user types; null when
    // the editor did not open.
    GameScene* sceneWithLabel(const QString& sceneName, const QString& labelName) {
        dialogs::setTextHandler([sceneName](QWidget*, const QString&, const QString&) { return sceneName; });
        window->onNewSceneFile();
        afterScriptsParsed();
        // The tab shows the editor's page; the editor itself is a window of its own that is never shown.
        GameScene* scene = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<GameScene*>(top)) scene = editor;
        if (!scene || !scene->selectPath("scene")) return nullptr;
        scene->newLabel();
        for (const QString& key : scene->elementIndex.keys())
            if (key.startsWith("scene/") && !scene->selectPath(key)) return nullptr;
        typeInto(scene->nameEdit, labelName);
        return scene;
    }
    // The text as typed, then the end of the edit (Enter), which names, numbers and colours wait for.
    static void typeInto(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->textEdited(text);
        emit edit->editingFinished();
    }
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }
    MycodeEdit* editor() { return window->editorTabs().currentEdit; }
    QString output() { return window->outputView()->toPlainText(); }
    QString file(const char* path) { return QString::fromStdString(testsupport::readFile(dir.path() / path)); }
    std::string bytes(const char* path) { return testsupport::readFile(dir.path() / path); }
    QString tabText(int index) { return window->editorTabs().codeTabWidget->tabText(index); }
    // The colour of the output panel's line that contains text; invalid when there is none.
    QColor lineColor(const QString& text) {
        for (QTextBlock block = window->outputView()->document()->begin(); block.isValid(); block = block.next())
            if (block.text().contains(text)) return block.begin().fragment().charFormat().foreground().color();
        return QColor();
    }
    bool stoppedAt(const QString& name, int line) {
        return editor() && editor()->fileName == name && editor()->debugLine == line;
    }
    // Waits until what waited for the project's scripts to be parsed has run: they are parsed in order.
    void afterScriptsParsed() {
        bool parsed = false;
        window->whenScriptsParsed([&] { parsed = true; });
        ASSERT_TRUE(processEventsUntil([&] { return parsed; }, 30000));
    }
    // The script's 删除文件或文件夹 in the tree's menu.
    void deleteInTree(const QString& path) {
        auto* tree = window->findChild<QTreeView*>("treeViewGc");
        const QModelIndex index = projecttest::treeRow(tree->model(), path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        tree->scrollTo(index);
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                if (action->text() == QStringLiteral("删除文件或文件夹")) action->trigger();
            menu->close();
        });
        window->showTreeContextMenu(tree->visualRect(index).center());
    }
};

}  // namespace

TEST_F(NewProjectWindowTest, NewProjectKeepsItsOwnMarksStopsAtThemAndContinueOnlyContinues) {
    createProject("Fresh");
    ASSERT_NE(editor(), nullptr);
    ASSERT_EQ(editor()->fileName, "Fresh/main.js");
    editor()->setText("var n = 1;\nn++;\nlog('n ' + n);\nn++;\nlog('end ' + n);\n");
    window->onSaveFileAction();
    toggleAt(2, &MycodeEdit::setDebugFlag);
    toggleAt(4, &MycodeEdit::setDebugFlag);
    toggleAt(3, &MycodeEdit::setBookMark);

    EXPECT_EQ(file("games/Fresh/debug").toStdString(), "{\n    \"main.js\": \"2,4\"\n}\n\n");
    EXPECT_TRUE(file("games/Fresh/bookmark").contains("\"main.js,3\"")) << file("games/Fresh/bookmark").toStdString();
    EXPECT_EQ(file("games/Old/debug"), kOldMarks);
    EXPECT_FALSE(fs::exists(dir.path() / "games/debug"));

    button("btDebug")->click();
    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Fresh/main.js", 2); }, 30000)) << output().toStdString();

    // Continue while paused: no second staging, "Data" stays as the game found it, and the game goes on to the
    // next breakpoint.
    const QString data = root + "/app/Data/";
    dir.write("app/Data/still-here", "x");
    const int stagings = output().count("正在整理资源文件");
    const int starts = output().count("开始调试");
    button("btDebug")->click();
    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Fresh/main.js", 4); }, 30000)) << output().toStdString();
    EXPECT_TRUE(QFileInfo::exists(data + "still-here"));
    EXPECT_EQ(output().count("正在整理资源文件"), stagings) << output().toStdString();
    EXPECT_EQ(output().count("开始调试"), starts) << output().toStdString();
    EXPECT_TRUE(output().contains("\n n 2\n")) << output().toStdString();
    button("btEnd")->click();

    // After a reopen the marks are where they were.
    window->openPro(root + "/games/Old/Old.gmp");
    window->openRecentProject(root + "/games/Fresh/Fresh.gmp");
    ASSERT_NE(editor(), nullptr);
    ASSERT_EQ(editor()->fileName, "Fresh/main.js");
    EXPECT_EQ(editor()->debugLines.toVector(), QVector<int>({2, 4}));
    EXPECT_EQ(editor()->bookMarkLines.toVector(), QVector<int>({3}));
    EXPECT_EQ(window->windowTitle(), "main.js");
}

// Scene names whose classes a game script finds defined (the engine's, the language's, another scene's) are refused;
// a stored project holding such scenes stops at each with a red line naming the script whose deletion in the tree
// removes the scene, and runs once those scripts are deleted.
TEST_F(NewProjectWindowTest, SceneNamesTheGameDefinesAreRefusedAndAStoredOneGoesWithItsScript) {
    createProject("Fresh");
    QStringList boxes, questions;
    QString typed;
    dialogs::setTextHandler([&](QWidget*, const QString&, const QString&) { return typed; });
    dialogs::setInformationHandler([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    dialogs::setQuestionHandler([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return QMessageBox::Yes;
    });
    for (const char* name : {"game", "math", "level", "Level"}) {
        typed = name;
        window->onNewSceneFile();
        afterScriptsParsed();
    }
    EXPECT_EQ(boxes, QStringList({"场景名称不可用：类 Game 与引擎定义的 Game 同名",
                                  "场景名称不可用：类 Math 与 JavaScript 定义的 Math 同名",
                                  "场景名称不可用：场景 level.scene 已声明类 Level"}));
    for (const char* refused : {"games/Fresh/game.js", "games/Fresh/math.js", "games/Fresh/Level.js"})
        EXPECT_FALSE(fs::exists(dir.path() / refused)) << refused;
    EXPECT_EQ(QJsonDocument::fromJson(file("games/Fresh/Fresh.gmp").toUtf8())["scene"]["name"].toArray(),
              QJsonArray({"level.scene"}));

    // A project stored with such scenes (made before the rules) does not start.
    const char* const scene = "<UI><element type=\"Scene\" name=\"scene\"/></UI>";
    dir.write(
        "games/Stored/Stored.gmp",
        R"({"proName":"Stored","file":{"n":["src","level.js","Level.js","main.js"],"c":{"src":{"n":["math.js"]}}},)"
        R"("scene":{"name":["math.scene","level.scene","Level.scene"],)"
        R"("path":{"math.scene":"src/math.js","level.scene":"level.js","Level.scene":"Level.js"}}})");
    const struct {
        const char* scene;
        const char* script;
        const char* className;
    } storedScenes[] = {
        {"math", "src/math.js", "Math"}, {"level", "level.js", "Level"}, {"Level", "Level.js", "Level"}};
    for (const auto& c : storedScenes) {
        dir.write(std::string("games/Stored/scene/") + c.scene + ".scene", scene);
        dir.write(std::string("games/Stored/") + c.script,
                  std::string("class ") + c.className + " extends " + c.className + "UI {}\n");
    }
    dir.write("games/Stored/main.js", "log('ran ' + Math.max(1, 2));\n");
    window->openPro(root + "/games/Stored/Stored.gmp");
    const auto runStopsWith = [&](const QString& line) {
        button("btStar")->click();
        ASSERT_TRUE(processEventsUntil([&] { return output().contains(line); }, 30000)) << output().toStdString();
        for (QTextBlock block = window->outputView()->document()->begin(); block.isValid(); block = block.next()) {
            if (block.text() != line) continue;
            EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), QColor(244, 71, 71));
        }
        EXPECT_TRUE(RunControl(nullptr).gameProcesses().isEmpty());
        EXPECT_FALSE(output().contains("开始运行")) << output().toStdString();
    };
    // The way the red line names: the script's 删除文件或文件夹 in the tree's menu, which says what goes with it.
    runStopsWith(
        "错误：场景文件 scene/math.scene 不可用：类 Math 与 JavaScript 定义的 Math 同名，"
        "请在工程树中删除脚本 src/math.js，该场景随之移除");
    deleteInTree("Stored/src/math.js");
    runStopsWith(
        "错误：场景文件 scene/level.scene 与 scene/Level.scene 都声明类 Level，"
        "请在工程树中删除其中一个场景的脚本（level.js 或 Level.js），该场景随之移除");
    deleteInTree("Stored/Level.js");
    EXPECT_EQ(
        questions,
        QStringList({"确定删除文件吗？\n删除后，场景 math.scene 也将从工程中移除，并删除文件 scene/math.scene。",
                     "确定删除文件吗？\n删除后，场景 Level.scene 也将从工程中移除，并删除文件 scene/Level.scene。"}));
    const QJsonObject stored = QJsonDocument::fromJson(file("games/Stored/Stored.gmp").toUtf8()).object();
    EXPECT_EQ(stored["scene"]["name"].toArray(), QJsonArray({"level.scene"}));
    EXPECT_EQ(stored["scene"]["path"].toObject(), QJsonObject({{"level.scene", "level.js"}}));
    for (const char* gone : {"src/math.js", "scene/math.scene", "Level.js", "scene/Level.scene", "scene/Level.js"})
        EXPECT_FALSE(fs::exists(dir.path() / "games/Stored" / gone)) << gone;

    button("btStar")->click();
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(" ran 2\n"); }, 30000)) << output().toStdString();
}

// Deleting a scene's own script asks first, naming every file that goes with the scene: the scene file and the script
// compiled from it at the last run.
TEST_F(NewProjectWindowTest, TheSceneDeleteQuestionNamesEveryFileThatGoes) {
    createProject("Fresh");
    editor()->setText("log('ran');\n");
    window->onSaveFileAction();
    dialogs::setTextHandler([](QWidget*, const QString&, const QString&) { return QStringLiteral("level"); });
    window->onNewSceneFile();
    afterScriptsParsed();
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(dir.path() / "games/Fresh/scene/level.scene"); }, 30000));
    button("btStar")->click();
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(" ran\n"); }, 30000)) << output().toStdString();
    button("btEnd")->click();
    ASSERT_TRUE(fs::exists(dir.path() / "games/Fresh/scene/level.js"));

    // The real box, answered as a user does.
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        poll.stop();
        texts << box->text();
        box->button(QMessageBox::Yes)->click();
    });
    poll.start(10);
    deleteInTree("Fresh/level.js");
    poll.stop();
    EXPECT_EQ(texts, QStringList({"确定删除文件吗？\n删除后，场景 level.scene 也将从工程中移除，"
                                  "并删除文件 scene/level.scene、scene/level.js。"}));
    for (const char* gone : {"level.js", "scene/level.scene", "scene/level.js"})
        EXPECT_FALSE(fs::exists(dir.path() / "games/Fresh" / gone)) << gone;
}

// Run of a project with 500 scenes, a large main.js and 20 MB of resources compiles every scene, and a second Run with
// nothing changed writes no compiled scene script again. Before that, the project without scenes runs without its
// scripts ever being parsed. How long such a Run holds the window's thread is run_window_bench's figure.
TEST_F(NewProjectWindowTest, RunOfManyScenesLeavesTheirScriptsAlone) {
    createProject("Fresh");
    editor()->setText("log('plain');\n");
    window->onSaveFileAction();
    const quint64 parses = scriptParses();
    button("btStar")->click();
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(" plain\n"); }, 60000)) << output().toStdString();
    EXPECT_EQ(scriptParses(), parses);
    button("btEnd")->click();

    QJsonArray scenes;
    for (int i = 0; i < 500; ++i) {
        scenes.append(QStringLiteral("s%1.scene").arg(i));
        dir.write("games/Fresh/scene/s" + std::to_string(i) + ".scene",
                  "<UI><element type=\"Scene\" name=\"scene\"><element type=\"Label\" name=\"title\">"
                  "<attribute name=\"Text\" value=\"" +
                      std::to_string(i) + "\"/></element></element></UI>");
    }
    QJsonObject project = QJsonDocument::fromJson(file("games/Fresh/Fresh.gmp").toUtf8()).object();
    project["scene"] = QJsonObject{{"name", scenes}};
    dir.write("games/Fresh/Fresh.gmp", QJsonDocument(project).toJson().toStdString());
    // main.js names a scene class, so the check parses it.
    std::string main = "var scenes = typeof S7UI;\n";
    for (int i = 0; i < 20000; ++i) main += "function g" + std::to_string(i) + "(t) {\n  return t * 3 + 1;\n}\n";
    dir.write("games/Fresh/main.js", main + "log('ran ' + scenes);\n");
    const std::string block(1 << 20, 'r');
    for (int i = 0; i < 20; ++i) dir.write("games/Fresh/resource/r" + std::to_string(i) + ".png", block);
    window->openPro(root + "/games/Fresh/Fresh.gmp");

    // Run, until the game's line shows.
    const auto run = [&](const QString& line) {
        const int before = output().count(line);
        button("btStar")->click();
        EXPECT_TRUE(processEventsUntil([&] { return output().count(line) > before; }, 60000))
            << output().right(2000).toStdString();
    };
    // What opening asked for (the tree, the tab of main.js, the problems check) is done before the Run.
    ASSERT_TRUE(testsupport::processEventsUntilQuiet(60000));
    run(" ran function\n");
    EXPECT_EQ(output().count("正在解析s"), 500);
    button("btEnd")->click();

    // Nothing changed: every compiled script keeps its bytes and its time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    std::map<std::string, std::string> compiled;
    for (int i = 0; i < 500; ++i) {
        const fs::path script = dir.path() / ("games/Fresh/scene/s" + std::to_string(i) + ".js");
        ASSERT_TRUE(fs::exists(script));
        compiled[script.string()] = testsupport::readFile(script);
        fs::last_write_time(script, old);
    }
    run(" ran function\n");
    for (const auto& [script, text] : compiled) {
        EXPECT_EQ(fs::last_write_time(script), old) << script;
        EXPECT_EQ(testsupport::readFile(script), text) << script;
    }
    button("btEnd")->click();
}

// A scene class that a script declares at its top level is taken wherever the declaration stands on its line: the
// new-scene command refuses the name, naming the script. A stored scene whose class a script declares since then stops
// Run with a red line naming the scene, the class and both scripts, instead of the game's redeclaration error.
TEST_F(NewProjectWindowTest, SceneClassesAScriptDeclaresAnywhereOnALineAreTaken) {
    createProject("Fresh");
    QStringList boxes;
    QString typed;
    dialogs::setTextHandler([&](QWidget*, const QString&, const QString&) { return typed; });
    dialogs::setInformationHandler([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    editor()->setText("log(1); class Player {}\n  class Hud {}\n{ class Free {} }\n");
    window->onSaveFileAction();
    for (const char* name : {"player", "hud", "free"}) {
        typed = name;
        window->onNewSceneFile();
        afterScriptsParsed();
    }
    EXPECT_EQ(boxes,
              QStringList({"场景名称不可用：脚本 main.js 已声明 Player", "场景名称不可用：脚本 main.js 已声明 Hud"}));
    EXPECT_EQ(QJsonDocument::fromJson(file("games/Fresh/Fresh.gmp").toUtf8())["scene"]["name"].toArray(),
              QJsonArray({"free.scene"}));

    ASSERT_TRUE(window->selectOpenTab("Fresh/main.js"));
    ASSERT_EQ(editor()->fileName, "Fresh/main.js");
    editor()->setText("log('main'); class FreeUI {}\n");
    window->onSaveFileAction();
    button("btStar")->click();
    const QString line =
        "错误：场景文件 scene/free.scene 的类 FreeUI 已在脚本 main.js 中声明，请改掉脚本 main.js 中的这个名称，"
        "或在工程树中删除脚本 free.js，该场景随之移除";
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(line); }, 30000)) << output().toStdString();
    EXPECT_EQ(lineColor(line), QColor(244, 71, 71));
    EXPECT_FALSE(output().contains("开始运行")) << output().toStdString();
    EXPECT_TRUE(RunControl(nullptr).gameProcesses().isEmpty());

    editor()->setText("log('main'); { class FreeUI {} }\n");
    window->onSaveFileAction();
    button("btStar")->click();
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(" main\n"); }, 30000)) << output().toStdString();
    button("btEnd")->click();
}

// A script the project file lists but a teammate deleted: Run shows the runtime's line naming it and why, in red.
TEST_F(NewProjectWindowTest, RunNamesAListedScriptThatIsMissingInRed) {
    createProject("Fresh");
    ASSERT_NE(editor(), nullptr);
    editor()->setText("log('main');\n");
    window->onSaveFileAction();
    QJsonObject project = QJsonDocument::fromJson(file("games/Fresh/Fresh.gmp").toUtf8()).object();
    QJsonObject tree = project["file"].toObject();
    QJsonArray names = tree["n"].toArray();
    names.prepend("util.js");
    tree["n"] = names;
    project["file"] = tree;
    dir.write("games/Fresh/Fresh.gmp", QJsonDocument(project).toJson().toStdString());
    window->openPro(root + "/games/Fresh/Fresh.gmp");
    button("btStar")->click();
    const QString line = "Failed to open file! " + root + "/games/Fresh/util.js: No such file or directory";
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(line); }, 30000)) << output().toStdString();
    EXPECT_EQ(lineColor(line), QColor(244, 71, 71));
    button("btEnd")->click();
}

// The tool row follows the live game: a paused debug run offers Continue beside Stop and the steps, and Run's tip says
// that it restarts without the debugger; a plain run offers Stop; Stop leaves only Run.
TEST_F(NewProjectWindowTest, ToolRowOffersContinueWhilePausedAndStopDuringAPlainRun) {
    createProject("Fresh");
    ASSERT_NE(editor(), nullptr);
    editor()->setText("var n = 1;\nn++;\nlog('n ' + n);\ngame.init();\ngame.run();\n");
    toggleAt(2, &MycodeEdit::setDebugFlag);
    const QStringList debugRow{"btDebug", "btEnd", "btStepover", "btStepinto", "btStepout", "btStar"};
    auto shown = [&] {
        QStringList names;
        for (const QString& name : debugRow)
            if (!button(name.toUtf8().constData())->isHidden()) names << name;
        return names;
    };
    EXPECT_EQ(shown(), QStringList({"btStar"}));

    button("btDebug")->click();
    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Fresh/main.js", 2); }, 30000)) << output().toStdString();
    EXPECT_EQ(shown(), debugRow);
    EXPECT_EQ(button("btDebug")->toolTip(), "继续 (F5)");
    EXPECT_TRUE(button("btStar")->toolTip().contains("不带调试器")) << button("btStar")->toolTip().toStdString();

    // The Continue on screen goes on with the same game, which stays in its loop, still debugged.
    button("btDebug")->click();
    ASSERT_TRUE(processEventsUntil([&] { return output().contains("\n n 2\n"); }, 30000)) << output().toStdString();
    EXPECT_EQ(editor()->debugLine, -1);
    EXPECT_EQ(output().count("开始调试"), 1) << output().toStdString();
    EXPECT_EQ(shown(), debugRow);

    // Run starts the game again without the debugger: Stop stays, the debugger's buttons go.
    button("btStar")->click();
    ASSERT_TRUE(processEventsUntil([&] { return output().count("\n n 2\n") == 2; }, 30000)) << output().toStdString();
    EXPECT_EQ(shown(), QStringList({"btEnd", "btStar"}));
    EXPECT_EQ(button("btStar")->toolTip(), "开始执行");
    EXPECT_EQ(RunControl(nullptr).gameProcesses().size(), 1);

    button("btEnd")->click();
    EXPECT_EQ(shown(), QStringList({"btStar"}));
    EXPECT_TRUE(processEventsUntil([&] { return RunControl(nullptr).gameProcesses().isEmpty(); }));
}

TEST_F(NewProjectWindowTest, EditsWhilePausedMoveNeitherTheSavedMarksNorTheGamesBreakpoints) {
    createProject("Fresh");
    ASSERT_NE(editor(), nullptr);
    editor()->setText("var n = 1;\nn++;\nlog('n ' + n);\nn++;\nlog('end ' + n);\n");
    window->onSaveFileAction();
    toggleAt(2, &MycodeEdit::setDebugFlag);
    toggleAt(4, &MycodeEdit::setDebugFlag);
    const QString saved = file("games/Fresh/debug");
    ASSERT_EQ(saved.toStdString(), "{\n    \"main.js\": \"2,4\"\n}\n\n");
    button("btDebug")->click();
    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Fresh/main.js", 2); }, 30000)) << output().toStdString();

    // Two lines typed at the top, not saved: the marks shown move with their statements.
    editor()->moveCursor(QTextCursor::Start);
    for (const char* text : {"// a", "// b"}) {
        QTest::keyClicks(editor(), text);
        QTest::keyClick(editor(), Qt::Key_Return);
    }
    EXPECT_EQ(editor()->debugLines.toVector(), QVector<int>({4, 6}));
    EXPECT_EQ(file("games/Fresh/debug"), saved);
    // Breakpoints on lines the running code lacks wait for the next run; each is said once.
    toggleAt(1, &MycodeEdit::setDebugFlag);
    toggleAt(2, &MycodeEdit::setDebugFlag);
    EXPECT_EQ(file("games/Fresh/debug"), saved);
    const QString missing = "main.js 第 1 行的断点在运行中的游戏代码里没有对应的行，下次运行时生效";
    EXPECT_EQ(output().count(missing), 1) << output().toStdString();
    EXPECT_EQ(lineColor(missing), QColor(204, 204, 0));

    // Continue: the game stops at the statement marked in the code it runs, shown on that statement's line here.
    button("btDebug")->click();
    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Fresh/main.js", 6); }, 30000)) << output().toStdString();
    EXPECT_TRUE(output().contains("\n n 2\n")) << output().toStdString();
    EXPECT_FALSE(output().contains("end ")) << output().toStdString();
    EXPECT_EQ(output().count(missing), 1) << output().toStdString();
    button("btEnd")->click();

    // The edit thrown away: the marks are where the saved text has them.
    dialogs::setQuestionHandler([](QWidget*, const QString&, const QString&) { return QMessageBox::Yes; });
    window->tabCloseRequested(window->editorTabs().codeTabWidget->currentIndex());
    window->openFileTab("Fresh/main.js");
    ASSERT_EQ(editor()->fileName, "Fresh/main.js");
    EXPECT_EQ(editor()->debugLines.toVector(), QVector<int>({2, 4}));
    EXPECT_EQ(file("games/Fresh/debug"), saved);
}

TEST_F(NewProjectWindowTest, ScriptsThatAreNotUtf8KeepEveryByte) {
    createProject("Fresh");
    QStringList boxes;
    dialogs::setInformationHandler([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    // The new project's tab has no edits: it takes what is written under it, and reopening asks nothing.
    QStringList questions;
    dialogs::setQuestionHandler([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return QMessageBox::No;
    });
    const std::string gbk = "// \xD6\xD0\xCE\xC4\xD7\xA2\xCA\xCD\nlog('a');\n";  // a comment in GBK
    const std::string raw = "log('\xFF\xFE');\n";                                // neither UTF-8 nor GBK
    dir.write("games/Fresh/main.js", gbk);
    dir.write("games/Fresh/raw.js", raw);
    dir.write("games/Fresh/Fresh.gmp", R"({"proName":"Fresh","file":{"n":["main.js","raw.js"]},"scene":{}})");
    window->openPro(root + "/games/Fresh/Fresh.gmp");
    ASSERT_EQ(editor()->fileName, "Fresh/main.js");
    const QString text = QStringLiteral("// 中文注释\nlog('a');\n");
    EXPECT_EQ(editor()->getText(), text);
    EXPECT_TRUE(questions.isEmpty());
    // A guess: the tab is not modified by it, and nothing writes it.
    EXPECT_EQ(tabText(0), " main.js  ");
    const QString asGbk = root + "/games/Fresh/main.js 不是 UTF-8 文本，已按 GBK 读入。这只是猜测，可能猜错";
    EXPECT_EQ(output().count(asGbk), 1) << output().toStdString();
    EXPECT_EQ(lineColor(asGbk), QColor(204, 204, 0));

    // A typed character, undone, and a save: no edit, the file keeps its bytes.
    editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor(), "x");
    editor()->undo();
    window->onSaveFileAction();
    EXPECT_EQ(bytes("games/Fresh/main.js"), gbk);
    // An edit and a save write the text shown, in UTF-8.
    QTest::keyClicks(editor(), "x");
    window->onSaveFileAction();
    EXPECT_EQ(bytes("games/Fresh/main.js"), (text + "x").toStdString());
    EXPECT_EQ(tabText(0), " main.js  ");

    // Neither encoding: read-only, and nothing writes it.
    window->openFileTab("Fresh/raw.js");
    ASSERT_EQ(editor()->fileName, "Fresh/raw.js");
    EXPECT_TRUE(editor()->isReadOnly());
    const QString readOnly = root + "/games/Fresh/raw.js 既不是 UTF-8 也不是 GBK 文本，已只读打开";
    EXPECT_EQ(output().count(readOnly), 1) << output().toStdString();
    EXPECT_EQ(lineColor(readOnly), QColor(204, 204, 0));
    const QString shown = editor()->getText();
    QTest::keyClicks(editor(), "x");
    QTest::keyClick(editor(), Qt::Key_Return);
    editor()->zhushi();
    EXPECT_EQ(editor()->getText(), shown);
    EXPECT_FALSE(tabText(1).contains('*'));
    window->onSaveFileAction();
    EXPECT_EQ(
        boxes,
        QStringList({"无法保存 " + root +
                     "/games/Fresh/raw.js：文件既不是 UTF-8 也不是 GBK 文本，只读打开，以免保存时改动其中的字节"}));

    // Replacing over the project: GBK is read as such and written as UTF-8, the other file is left alone.
    dir.write("games/Fresh/main.js", gbk);
    window->searchPanel().searchEdit()->setText("log");
    window->searchPanel().replaceEdit()->setText("print");
    window->replaceAllInProject();
    EXPECT_EQ(bytes("games/Fresh/main.js"), QStringLiteral("// 中文注释\nprint('a');\n").toStdString());
    EXPECT_EQ(bytes("games/Fresh/raw.js"), raw);
    EXPECT_EQ(editor()->getText(), shown);
    EXPECT_TRUE(output().contains(root + "/games/Fresh/main.js 不是 UTF-8 文本，已按 GBK 读入，替换后写成 UTF-8"))
        << output().toStdString();
    EXPECT_TRUE(output().contains(root + "/games/Fresh/raw.js 既不是 UTF-8 也不是 GBK 文本，未替换其中的内容"))
        << output().toStdString();
}

// A Label made in a new project's scene: without a font and a size the game draws no text, so neither does the
// preview, and the panel says what is needed; run, the game's FreeType line names the Label and what it lacks.
TEST_F(NewProjectWindowTest, LabelWithoutAFontShowsNoTextAndTheGameNamesIt) {
    createProject("Fresh");
    editor()->setText("game.init();\nvar hud = new Hud();\ngame.pushScene(hud.scene);\ngame.run();\n");
    GameScene* scene = sceneWithLabel("hud", "title");
    ASSERT_NE(scene, nullptr);
    typeInto(scene->textEdit, "Hi");
    auto* preview = qobject_cast<QLabel*>(scene->elementIndex.value("scene/title").preview);
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->text(), "");
    EXPECT_FALSE(scene->fontNote->isHidden());

    button("btStar")->click();
    const QString line =
        R"(ERROR::FREETYPE: Failed to load font: Label "title" has no font; setFont(file, size) needs a font file )"
        R"(and a size)";
    EXPECT_TRUE(processEventsUntil([&] { return output().contains(line); }, 30000)) << output().toStdString();
    button("btEnd")->click();

    // With a font and a size the preview shows the text and the note goes.
    QDir().mkpath(root + "/games/Fresh/resource");
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root + "/games/Fresh/resource/f.ttf"));
    typeInto(scene->fontEdit, "f.ttf");
    EXPECT_EQ(preview->text(), "");
    typeInto(scene->fontSizeEdit, "20");
    EXPECT_EQ(preview->text(), "Hi");
    EXPECT_TRUE(scene->fontNote->isHidden());
}

// The reference's way to use a scene made in the scene editor runs as it stands in a new project: its main.js makes
// the scene script's class and reaches the scene and a node by its name.
TEST_F(NewProjectWindowTest, TheReferenceWayToUseAnEditorSceneRuns) {
    const std::string doc = testsupport::readFile(AI_KNOWLEDGE_BASE);
    const std::string lead = "main.js 中这样使用：\n\n```javascript\n";
    const size_t from = doc.find(lead);
    ASSERT_NE(from, std::string::npos);
    const size_t to = doc.find("\n```", from + lead.size());
    const QString example = QString::fromStdString(doc.substr(from + lead.size(), to - from - lead.size()));

    createProject("Fresh");
    editor()->setText(example + "\n");
    ASSERT_NE(sceneWithLabel("level", "title"), nullptr);

    button("btStar")->click();
    EXPECT_TRUE(processEventsUntil([&] { return output().contains("场景节点: title"); }, 30000))
        << output().toStdString();
    EXPECT_FALSE(output().contains("Uncaught")) << output().toStdString();
    button("btEnd")->click();
}

namespace {

// A core's worth of busy work beside the test, as on a loaded machine.
std::unique_ptr<testsupport::Process> busyLoop() {
    return std::make_unique<testsupport::Process>(
        std::vector<std::string>{"sh", "-c", "while :; do :; done"});
}

// Whether the browsers the games opened have ended (none runs on a profile in TMPDIR any more); then the profiles they
// left go too (a killed game's browser leaves its profile to the next debug run), before the test's folders go.
bool browsersEnded() {
    const QString tmp = QString::fromLocal8Bit(qgetenv("TMPDIR"));
    if (tmp.isEmpty()) return true;
    const QByteArray profile = (tmp + "/corvex-devtools-").toLocal8Bit();
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(profile)) return false;
    }
    for (const QString& left : QDir(tmp).entryList({"corvex-devtools-*"}, QDir::Dirs | QDir::Hidden))
        QDir(tmp + "/" + left).removeRecursively();
    return true;
}

}  // namespace

// Debug with the browser installed, so that the run also opens DevTools, which attaches while the game stops again
// and again at a breakpoint: every Continue continues, before, while and after DevTools attaches, the game goes on to
// its next stop, and once the breakpoint is gone the run reaches its end.
TEST_F(NewProjectWindowTest, EveryContinueContinuesWhileDevToolsAttaches) {
    if (platform::findOnPath("chromium").empty()) GTEST_SKIP() << "chromium is not installed";
    qunsetenv("CORVEX_CHROME");
    const auto load = busyLoop();
    createProject("Fresh");
    editor()->setText("function step(n) {\n    log('step ' + n);\n}\nfor (var k = 0; k < 3000; k++) step(k);\n"
                      "log('all steps');\n");
    window->onSaveFileAction();
    window->debugChange("Fresh/main.js", {2});
    const auto watch = [&](const QString& name) {
        QAbstractItemModel* model = window->findChild<QTableView*>("tableView")->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString() == name) return model->index(row, 1).data().toString();
        return QString();
    };
    button("btDebug")->click();
    // Continue at every stop, until DevTools has been attached for a few stops (or gave no sign for two minutes).
    int afterAttach = -1;
    QDeadlineTimer deadline(120000);
    for (int k = 0; afterAttach < 10 && !deadline.hasExpired(); ++k) {
        ASSERT_TRUE(processEventsUntil(
            [&] { return stoppedAt("Fresh/main.js", 2) && watch("n") == QString::number(k); }, 60000))
            << "stop " << k << "\n"
            << output().toStdString();
        if (afterAttach >= 0 || output().contains("Debugger attached.")) ++afterAttach;
        button("btDebug")->click();
    }
    EXPECT_GE(afterAttach, 0) << "DevTools never attached\n" << output().toStdString();
    window->debugChange("Fresh/main.js", {});
    button("btDebug")->click();
    EXPECT_TRUE(processEventsUntil([&] { return output().contains(" all steps\n"); }, 60000)) << output().toStdString();
    button("btEnd")->click();
    EXPECT_TRUE(processEventsUntil(browsersEnded, 30000));
}

// The project open before has breakpoints; the new one has none, and its games get none of the old ones.
TEST_F(NewProjectWindowTest, ANewProjectsGamesGetNoneOfThePreviousProjectsBreakpoints) {
    createProject("Fresh");
    editor()->setText("log('game line');\n");
    window->onSaveFileAction();
    button("btStar")->click();
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(" game line\n"); }, 60000)) << output().toStdString();
    EXPECT_EQ(idedebugtest::lockedText(*debug), "");
}

// Run and Debug, each pressed as soon as the game before has printed its line (its end report may still be on its
// way): every start is said once, for a game that started, and every game prints; an earlier game's end ends none of
// the later ones.
TEST_F(NewProjectWindowTest, EveryStartRunsItsGameAndAnEarlierEndEndsNoLaterOne) {
    qunsetenv("CORVEX_CHROME");
    const auto load = busyLoop();
    createProject("Fresh");
    editor()->setText("log('game line');\n");
    window->onSaveFileAction();
    const int starts = 8;
    for (int k = 1; k <= starts; ++k) {
        button(k % 2 ? "btStar" : "btDebug")->click();
        ASSERT_TRUE(processEventsUntil([&] { return output().count(" game line") == k; }, 60000))
            << "start " << k << "\n"
            << output().toStdString();
    }
    EXPECT_EQ(output().count("开始运行") + output().count("开始调试"), starts) << output().toStdString();
    EXPECT_FALSE(output().contains("错误")) << output().toStdString();
    button("btEnd")->click();
    EXPECT_TRUE(processEventsUntil(browsersEnded, 30000));
}
