// A project made with 新建工程 in the IDE's window, with the real runtime under Xvfb: its breakpoints and bookmarks go
// to its own files (never to the project open before), Debug stops at them, a reopen shows them again, and Continue
// only continues the paused game.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "ide/debug/run_control.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/CreatPro.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/project_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

using idedebugtest::processEventsUntil;

namespace {

const char kOldMarks[] = "{\n    \"main.js\": \"1\"\n}\n";

class NewProjectWindowTest : public ::testing::Test {
protected:
    testsupport::XvfbServer xvfb;
    testsupport::TempDir dir;
    QString root = QString::fromStdString(dir.str());
    std::unique_ptr<QSharedMemory> game, debug;
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        ASSERT_TRUE(xvfb.ok());
        fs::create_directories(dir.path() / "app");
        fs::create_directories(dir.path() / "games");
        fs::copy_file(testsupport::corvexBinary(), dir.path() / "app/Corvex");
        appfolder::setPath(root + "/app");
        qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
        qputenv("CORVEX_CHROME", (root + "/no-browser").toLocal8Bit());
        // Another project with marks of its own is open when the new one is made.
        dir.write("games/Old/Old.gmp", R"({"proName":"Old","file":{"n":["main.js"]},"scene":{}})");
        dir.write("games/Old/main.js", "log('old');\n");
        dir.write("games/Old/debug", kOldMarks);
        game = std::make_unique<QSharedMemory>();
        debug = std::make_unique<QSharedMemory>();
        ASSERT_TRUE(ideplatform::createSharedBlock(*game, "game_corvex", 4096));
        ASSERT_TRUE(ideplatform::createSharedBlock(*debug, "game_debug", 4096));
        window = std::make_unique<MainWindow>();
        window->setSharedMemory(game.get(), debug.get());
        window->openPro(root + "/games/Old/Old.gmp");
    }
    void TearDown() override {
        dialogs::setTextHandler({});
        dialogs::setInformationHandler({});
        RunControl(nullptr).killGame();
        window.reset();
        appfolder::setPath(QString());
        qunsetenv("CORVEX_CHROME");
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
    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }
    MycodeEdit* editor() { return window->editorTabs().currentEdit; }
    QString output() { return window->outputView()->toPlainText(); }
    QString file(const char* path) { return QString::fromStdString(testsupport::readFile(dir.path() / path)); }
    bool stoppedAt(const QString& name, int line) {
        return editor() && editor()->fileName == name && editor()->debugLine == line;
    }
};

}  // namespace

TEST_F(NewProjectWindowTest, NewProjectKeepsItsOwnMarksStopsAtThemAndContinueOnlyContinues) {
    createProject("Fresh");
    ASSERT_NE(editor(), nullptr);
    ASSERT_EQ(editor()->fileName, "Fresh/main.js");
    editor()->setText("var n = 1;\nn++;\nlog('n ' + n);\nn++;\nlog('end ' + n);\n");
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
    const auto deleteInTree = [&](const QString& path) {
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
    };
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
