// A project made with 新建工程 and copied with `cp -a` beside itself (Ms/ -> Ms2/Ms.gmp) and into a folder of another
// name ("mate game/"), in the IDE's window with the real runtime under Xvfb: each copy opens, edits, saves, runs and
// stops at its breakpoints in its own files, and no byte or time of the original changes. A project file that cannot
// be opened is refused before the open project is closed.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeView>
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
#include "ide/projects/project_session.h"
#include "ide/search/problems_panel.h"
#include "ide/shell/mainwindow.h"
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

// Every entry below folder: its bytes (files) and its modification time, by path relative to folder.
using Snapshot = std::map<std::string, std::pair<std::string, fs::file_time_type>>;
Snapshot snapshot(const fs::path& folder) {
    Snapshot entries;
    entries["."] = {std::string(), fs::last_write_time(folder)};
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string bytes = entry.is_regular_file() ? testsupport::readFile(entry.path()) : std::string();
        entries[fs::relative(entry.path(), folder).string()] = {bytes, fs::last_write_time(entry.path())};
    }
    return entries;
}

class CopiedProjectWindowTest : public idedebugtest::WindowWithRuntime {
protected:
    QStringList boxes;

    void SetUp() override {
        WindowWithRuntime::SetUp();
        if (HasFatalFailure()) return;
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + "/" + text; });
        window->show();
        // Ms made with 新建工程 as a user fills it in; its script and a resource written as the user would.
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText("Ms");
        form->findChild<QTextEdit*>("editPath")->setPlainText(root + "/games");
        form->findChild<QPushButton*>("btOk")->click();
        ASSERT_TRUE(fs::exists(dir.path() / "games/Ms/Ms.gmp"));
        dir.write("games/Ms/main.js", "log('original Ms');\n");
        dir.write("games/Ms/resource/who.txt", "Ms");
    }
    void TearDown() override {
        dialogs::setInformationHandler({});
        dialogs::setOpenFileHandler({});
        dialogs::setQuestionHandler({});
        WindowWithRuntime::TearDown();
    }

    // The window closed and a new one shown, active, with the project at gmp open: its run control has started no
    // game yet.
    void freshWindow(const QString& gmp) {
        RunControl(nullptr).killGame();
        window = std::make_unique<MainWindow>();
        window->setSharedMemory(game.get(), debug.get());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        openProject(gmp);
    }
    // `cp -a games/Ms games/<to>`.
    void copyProject(const std::string& to) {
        const auto copied = testsupport::runProcess(
            {"cp", "-a", (dir.path() / "games/Ms").string(), (dir.path() / "games" / to).string()});
        ASSERT_EQ(copied.exitCode, 0) << copied.err;
    }
    // 打开工程 with the file chosen in its dialog.
    void openProject(const QString& gmp) {
        dialogs::setOpenFileHandler([gmp](QWidget*, const QString&, const QString&) { return gmp; });
        window->onOpenProAction();
        dialogs::setOpenFileHandler({});
    }
    // 打开文件 with the file chosen in its dialog.
    void openFile(const QString& path) {
        dialogs::setOpenFileHandler([path](QWidget*, const QString&, const QString&) { return path; });
        window->onOpenFileAction();
        dialogs::setOpenFileHandler({});
    }
    QTreeView* tree() { return window->findChild<QTreeView*>("treeViewGc"); }
    // A double click on a row of the project tree.
    void doubleClickTree(const QString& path) {
        const QModelIndex index = projecttest::treeRow(tree()->model(), path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        window->on_treeViewGc_doubleClicked(index);
    }
    MycodeEdit* editor() { return window->editorTabs().currentEdit; }
    const TabInfo* frontTab() {
        const EditorTabs& tabs = window->editorTabs();
        const int index = tabs.codeTabWidget->currentIndex();
        return index >= 0 && index < tabs.tabList.size() ? &tabs.tabList.at(index) : nullptr;
    }
    QString output() { return window->outputView()->toPlainText(); }
    QString gamesPath(const std::string& relative) { return root + "/games/" + QString::fromStdString(relative); }
    bool stoppedAt(const QString& name, int line) {
        return editor() && editor()->fileName == name && editor()->debugLine == line;
    }
};

}  // namespace

TEST_F(CopiedProjectWindowTest, CopiesOpenEditRunAndStopInTheirOwnFilesOnly) {
    copyProject("Ms2");
    copyProject("mate game");
    const Snapshot original = snapshot(dir.path() / "games/Ms");
    ASSERT_TRUE(window->isVisible());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    for (const std::string folder : {"Ms2", "mate game"}) {
        SCOPED_TRACE(folder);
        const QString name = QString::fromStdString(folder);
        dir.write("games/" + folder + "/main.js", "var mine = '" + folder + "';\nlog('mine ' + mine);\n");
        dir.write("games/" + folder + "/resource/who.txt", folder);
        boxes.clear();
        openProject(gamesPath(folder + "/Ms.gmp"));
        EXPECT_EQ(boxes, QStringList());
        EXPECT_EQ(window->session().proName, "Ms");
        EXPECT_EQ(window->session().folder(), gamesPath(folder));
        EXPECT_EQ(tree()->model()->index(0, 0).data().toString(), name);
        ASSERT_NE(frontTab(), nullptr);
        EXPECT_EQ(frontTab()->shownFile, gamesPath(folder + "/main.js"));
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->getText(), QString::fromStdString("var mine = '" + folder + "';\nlog('mine ' + mine);\n"));

        // A typed line and Ctrl+S write the copy's script.
        editor()->setFocus();
        editor()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor(), "var typed = 7;");
        QTest::keyClick(editor(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(testsupport::readFile(dir.path() / "games" / folder / "main.js"),
                  "var mine = '" + folder + "';\nlog('mine ' + mine);\nvar typed = 7;");

        // Debug, as the first game this window starts, stops in the copy's script, shown from the copy.
        if (folder == "Ms2") {
            editor()->setTextCursor(QTextCursor(editor()->document()->findBlockByNumber(1)));
            editor()->setDebugFlag();
            const std::string marks = "{\n    \"main.js\": \"2\"\n}\n\n";
            ASSERT_TRUE(processEventsUntil(
                [&] { return testsupport::readFile(dir.path() / "games" / folder / "debug") == marks; }, 10000));
            window->findChild<QPushButton*>("btDebug")->click();
            ASSERT_TRUE(processEventsUntil([&] { return stoppedAt(name + "/main.js", 2); }, 30000))
                << output().toStdString() << "\nfront: " << (editor() ? editor()->fileName.toStdString() : "")
                << " line " << (editor() ? editor()->debugLine : -2);
            EXPECT_EQ(frontTab()->shownFile, gamesPath(folder + "/main.js"));
            EXPECT_EQ(window->editorTabs().tabList.size(), 1);
            window->findChild<QPushButton*>("btEnd")->click();
            EXPECT_EQ(testsupport::readFile(dir.path() / "games" / folder / "debug"), marks);
        }

        // Run, in a window of its own, runs the copy's scripts with the copy's resources.
        freshWindow(gamesPath(folder + "/Ms.gmp"));
        window->findChild<QPushButton*>("btStar")->click();
        ASSERT_TRUE(processEventsUntil([&] { return output().contains("\n mine " + name + "\n"); }, 30000))
            << output().toStdString();
        EXPECT_EQ(testsupport::readFile(dir.path() / "app/Data/who.txt"), folder);
        EXPECT_FALSE(output().contains("original Ms")) << output().toStdString();
        window->findChild<QPushButton*>("btEnd")->click();
    }
    EXPECT_EQ(snapshot(dir.path() / "games/Ms"), original);
}

// After 打开文件 put another file into the main.js tab, the tree's main.js opens the project's own main.js.
TEST_F(CopiedProjectWindowTest, TreeOpensTheFileNotTheTabThatHoldsAnother) {
    copyProject("Ms2");
    dir.write("games/Ms2/main.js", "log('copy');\n");
    dir.write("notes.js", "log('notes');\n");
    openProject(gamesPath("Ms2/Ms.gmp"));
    openFile(root + "/notes.js");
    ASSERT_EQ(window->editorTabs().tabList.size(), 1);
    EXPECT_EQ(frontTab()->shownFile, root + "/notes.js");

    doubleClickTree("Ms2/main.js");
    ASSERT_EQ(window->editorTabs().tabList.size(), 2);
    EXPECT_EQ(frontTab()->shownFile, gamesPath("Ms2/main.js"));
    EXPECT_EQ(editor()->getText(), "log('copy');\n");
    // Asked again, the tab that holds it comes to the front.
    window->editorTabs().codeTabWidget->setCurrentIndex(0);
    doubleClickTree("Ms2/main.js");
    EXPECT_EQ(window->editorTabs().codeTabWidget->currentIndex(), 1);
}

// A project file that cannot be opened is refused with its reason while the open project, its tab, its title and its
// problems stay; one that fails while loading leaves nothing of either project.
TEST_F(CopiedProjectWindowTest, RefusedProjectLeavesTheOpenOneAsItWas) {
    dir.write("games/Ms/main.js", "var broken = (;\n");
    openProject(gamesPath("Ms/Ms.gmp"));
    ASSERT_TRUE(processEventsUntil([&] { return window->problemsPanel().errorCount == 1; }, 30000));
    dir.write("bad/broken/Ms.gmp", "{\"proName\": \"Ms\", ");
    dir.write("bad/notes/notes.txt", R"({"proName":"notes","file":{"n":[]},"scene":{}})");
    dir.write("bad/hello/Ms.gmp", R"({"hello":"world"})");
    fs::create_directories(dir.path() / "bad/folder/folder.gmp");
    const Snapshot original = snapshot(dir.path() / "games/Ms");
    const Snapshot bad = snapshot(dir.path() / "bad");
    const QString title = window->windowTitle();
    const struct {
        const char* path;
        const char* reason;
    } cases[] = {
        {"bad/gone/Ms.gmp", "工程文件不存在："},
        {"bad/folder/folder.gmp", "不是工程文件（这是一个文件夹）："},
        {"bad/notes/notes.txt", "不是工程文件（文件名须以 .gmp 结尾）："},
        {"bad/broken/Ms.gmp", "工程文件不是有效的 JSON 对象："},
        {"bad/hello/Ms.gmp", "不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）："},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        boxes.clear();
        openProject(root + "/" + c.path);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.at(0).startsWith(QStringLiteral("警告/打开工程失败！") + c.reason + root + "/" + c.path))
            << boxes.at(0).toStdString();
        EXPECT_EQ(window->session().folder(), gamesPath("Ms"));
        ASSERT_EQ(window->editorTabs().tabList.size(), 1);
        EXPECT_EQ(frontTab()->shownFile, gamesPath("Ms/main.js"));
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_EQ(window->problemsPanel().errorCount, 1);
    }
    EXPECT_EQ(snapshot(dir.path() / "bad"), bad);

    // "scene" is a file in the copy: it reads as a project, the open one closes, and the load fails.
    copyProject("Blocked");
    fs::remove_all(dir.path() / "games/Blocked/scene");
    dir.write("games/Blocked/scene", "");
    boxes.clear();
    openProject(gamesPath("Blocked/Ms.gmp"));
    EXPECT_EQ(boxes, QStringList({"警告/无法创建scene文件夹"}));
    EXPECT_FALSE(window->session().isOpen());
    EXPECT_TRUE(window->editorTabs().tabList.isEmpty());
    EXPECT_EQ(window->windowTitle(), "Plarnix游戏引擎");
    EXPECT_EQ(window->problemsPanel().errorCount, 0);
    EXPECT_EQ(snapshot(dir.path() / "games/Ms"), original);
}
