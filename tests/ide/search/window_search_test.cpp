// The main window's find, replace-all and problems entry points on the fixture project.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/explorer_commands.h"
#include "ide/projects/project_session.h"
#include "ide/search/problems_panel.h"
#include "ide/search/search_panel.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"

namespace {

// Each test gets a fresh copy of the editor_project fixture in a temporary folder and a main
// window with Demo.gmp open. Information boxes are collected as "title|text" instead of being
// shown.
class WindowSearch : public ::testing::Test {
protected:
    // The copy is made before openPro, since the window reads the project from it. The handler is
    // set before the window exists, so boxes raised while opening are collected too.
    void SetUp() override {
        std::filesystem::copy(std::string(FIXTURES_DIR) + "/editor_project", dir.str(),
                              std::filesystem::copy_options::recursive);
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + "|" + text; });
        window = std::make_unique<MainWindow>();
        window->openPro(QString::fromStdString(dir.str()) + "/Demo/Demo.gmp");
    }
    // The window goes first, so any box it raises while closing still reaches the collecting
    // handler and not a real dialog.
    void TearDown() override {
        window.reset();
        dialogs::setInformationHandler({});
    }
    // Gives top-level rows and their children as text, with each child prefixed by two blanks. A
    // tree with no model gives an empty list.
    QStringList rows(QTreeView* tree) {
        QStringList texts;
        auto* model = tree->model();
        for (int i = 0; model && i < model->rowCount(); ++i) {
            texts << model->index(i, 0).data().toString();
            for (int j = 0; j < model->rowCount(model->index(i, 0)); ++j)
                texts << "  " + model->index(j, 0, model->index(i, 0)).data().toString();
        }
        return texts;
    }
    // The current code tab's editor, or null when no tab is current (index -1).
    MycodeEdit* currentEditor() {
        const int index = window->editorTabs().codeTabWidget->currentIndex();
        return index < 0 ? nullptr : window->editorTabs().tabList[index].editor;
    }
    // Members are destroyed in reverse order, so the window goes before the folder it read from.
    testsupport::TempDir dir;
    std::unique_ptr<MainWindow> window;
    QStringList boxes;
};

TEST_F(WindowSearch, ProblemsUseUnsavedTabTextAndOpenAtTheLine) {
    window->openFileTab("Demo/main.js");
    MycodeEdit* main = currentEditor();
    ASSERT_NE(main, nullptr);
    // The text changes only in the editor; main.js on disk still has its error.
    main->setText("var fixed = 1;\n");  // not saved
    window->showErrorTreeView(QString());
    QElapsedTimer timer;
    timer.start();
    while (rows(window->problemsPanel().tree()).size() != 3 && timer.elapsed() < 10000) QApplication::processEvents();
    const QString root = QString::fromStdString(dir.str()) + "/Demo";
    // main.js is clean because its unsaved tab text was checked, so only menu.js's error remains.
    EXPECT_EQ(rows(window->problemsPanel().tree()),
              QStringList({root + "/ui/menu.js", "      2:     [语法错误]: 缺少右中括号 ']'", "共有1处错误"}));
    EXPECT_EQ(window->problemsPanel().errorCount, 1);
    auto* model = window->problemsPanel().tree()->model();
    window->on_treeViewError_doubleClicked(model->index(0, 0, model->index(0, 0)));
    MycodeEdit* menu = currentEditor();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->fileName, "Demo/ui/menu.js");
    EXPECT_EQ(menu->textCursor().blockNumber(), 1);
}

// The check that typing schedules compiles the edited script alone; the others keep their results.
TEST_F(WindowSearch, TheCheckAfterAnEditCompilesTheEditedScriptAlone) {
    window->openFileTab("Demo/main.js");
    MycodeEdit* main = currentEditor();
    ASSERT_NE(main, nullptr);
    // receiver is the connection's context, so the lambda is disconnected before shown goes out of
    // scope.
    int shown = 0;
    QObject receiver;
    QObject::connect(&window->problemsPanel(), &ProblemsPanel::rowsShown, &receiver, [&] { ++shown; });
    // Runs the event loop until count reports have arrived, for at most ten seconds.
    const auto waitForReport = [&](int count) {
        QElapsedTimer timer;
        timer.start();
        while (shown < count && timer.elapsed() < 10000) QApplication::processEvents();
        return shown >= count;
    };
    // With the timer stopped, the explicit check is the only report before the keystroke.
    window->lintTimer()->stop();
    window->showErrorTreeView(QString());
    ASSERT_TRUE(waitForReport(1));
    main->moveCursor(QTextCursor::End);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    // Typing x at the end of main.js starts the lint timer, and its check gives the second report.
    QApplication::sendEvent(main, &key);
    EXPECT_TRUE(window->lintTimer()->isActive());
    ASSERT_TRUE(waitForReport(2));
    // The check after typing compiles main.js alone; menu.js's error still counts from its kept
    // result.
    EXPECT_EQ(window->problemsPanel().check().compiledScripts(), 1);
    EXPECT_EQ(window->problemsPanel().errorCount, 2);
}

TEST_F(WindowSearch, SearchListsHitsOpensOneAndReplaceAllRewritesFilesAndTabs) {
    window->showSeachAllView();
    window->showSeachTreeView("score");
    QStringList shown = rows(window->searchPanel().resultTree());
    // Nine rows: two file rows, four hit rows for main.js, two for util.js, and the summary.
    ASSERT_EQ(shown.size(), 9);
    EXPECT_EQ(shown.last(), "共搜索到6处");
    auto* model = window->searchPanel().resultTree()->model();
    // The search edit holds the same text the results were found with.
    window->searchPanel().searchEdit()->setText("score");
    // The second hit row of main.js: the first occurrence on line 2.
    window->on_treeViewSeach_doubleClicked(model->index(1, 0, model->index(0, 0)));
    MycodeEdit* main = currentEditor();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->fileName, "Demo/main.js");
    // Not shown yet, so the hit is off the painted lines: the cursor goes to the end of the hit's word.
    QTextCursor at = main->textCursor();
    EXPECT_EQ(at.blockNumber(), 1);
    // In 'var label = "score: " + score;' the first score spans columns 13 to 18, so the cursor
    // sits at 18 or later.
    EXPECT_GE(at.positionInBlock(), 18);

    window->searchPanel().replaceEdit()->setText("points");
    const QString before = main->getText();
    // Rewrites the listed files on disk and the open tab's text, then raises one information box.
    window->replaceAllInProject();
    EXPECT_EQ(boxes, QStringList({"完成|替换完成"}));
    EXPECT_FALSE(main->getText().contains("score"));
    main->undo();  // the open tab's replacement is one edit
    EXPECT_EQ(main->getText(), before);
    main->redo();
    // util.js held scorescore, and both occurrences are replaced; unlisted.js is not in the
    // project, so it stays.
    EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/util.js"), "var pointspoints = 1;\n");
    EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/unlisted.js"), "var score = 1;\n");
}

// A listed script larger than the editor opens (sparse, 1.2 GB) is read by none of the IDE's readers: the problems
// check, find, replace and Run's scene check each name it and go on with the other scripts.
TEST_F(WindowSearch, AScriptTooLargeToEditIsNamedAndSkippedByEveryReader) {
    const QString root = QString::fromStdString(dir.str());
    // Lists big.js next to the fixture scripts and adds a scene, so Run's scene check also meets
    // it.
    dir.write("Demo/Demo.gmp",
              R"({"proName":"Demo","file":{"n":["ui","main.js","util.js","big.js"],"c":{"ui":{"n":["menu.js"]}}},)"
              R"("scene":{"name":["Main.scene"]}})");
    std::filesystem::create_directories(dir.path() / "Demo/scene");
    std::filesystem::copy_file(std::string(FIXTURES_DIR) + "/idescene/worked/scene/Main.scene",
                               dir.path() / "Demo/scene/Main.scene");
    dir.write("Demo/big.js", "");
    // Grows the empty file to 1200 << 20 bytes without writing data; the messages show this as
    // 1200.0 MB.
    std::filesystem::resize_file(dir.path() / "Demo/big.js", 1200ull << 20);
    // The app folder points inside the temporary folder and is cleared at the end of the test.
    appfolder::setPath(root + "/app");
    // Reopens the project so the window reads the rewritten project file.
    window->openPro(root + "/Demo/Demo.gmp");
    const QString big = root + "/Demo/big.js 有 1200.0 MB，超过编辑器能打开的 32 MB";
    const auto output = [this] { return window->outputView()->toPlainText(); };

    window->showErrorTreeView(QString());
    QElapsedTimer timer;
    timer.start();
    // Polls the problems tree until the row that names big.js as not checked appears.
    while (!rows(window->problemsPanel().tree()).contains("  未检查：" + big) && timer.elapsed() < 10000)
        QApplication::processEvents();
    EXPECT_TRUE(rows(window->problemsPanel().tree()).contains("  未检查：" + big))
        << rows(window->problemsPanel().tree()).join("\n").toStdString();
    // The other scripts are still checked: menu.js's error is listed.
    EXPECT_TRUE(rows(window->problemsPanel().tree()).contains(root + "/Demo/ui/menu.js"));

    window->showSeachAllView();
    window->showSeachTreeView("score");
    // The six hits in the other files are still found, and the skipped file is named in the output
    // once.
    EXPECT_EQ(rows(window->searchPanel().resultTree()).last(), "共搜索到6处");
    EXPECT_EQ(output().count("警告：" + big + "，未搜索"), 1) << output().toStdString();

    window->searchPanel().searchEdit()->setText("score");
    window->searchPanel().replaceEdit()->setText("points");
    window->replaceAllInProject();
    EXPECT_EQ(output().count("警告：" + big + "，未替换"), 1) << output().toStdString();
    // Replacing goes on past big.js, and util.js is still rewritten.
    EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/util.js"), "var pointspoints = 1;\n");

    // A run refuses it as an export does, naming it the same way.
    EXPECT_FALSE(window->stageResources());
    // Running uses the 512 MB limit, not the editor's 32 MB, and refuses the file with an error.
    EXPECT_EQ(output().count("错误：Demo/big.js 有 1200.0 MB，超过游戏能运行的 512 MB，游戏无法运行"), 1)
        << output().toStdString();
    // 新建 scene reads the scripts for its class names too, once they are parsed off the window's thread.
    window->explorerCommands().currentTreeIndex = window->findChild<QTreeView*>("treeViewGc")->model()->index(0, 0);
    // The name prompt answers hud, so the new file is scene/hud.scene.
    dialogs::setTextHandler([](QWidget*, const QString&, const QString&) { return QStringLiteral("hud"); });
    window->onNewSceneFile();
    bool parsed = false;
    // Parsing happens off the window's thread, so the loop runs until the callback fires.
    window->whenScriptsParsed([&] { parsed = true; });
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return parsed; }));
    dialogs::setTextHandler({});
    EXPECT_TRUE(QFileInfo::exists(root + "/Demo/scene/hud.scene"));
    EXPECT_EQ(output().count("警告：" + big + "，未检查其中的声明"), 1) << output().toStdString();
    // The file keeps its full size, so no reader wrote to it.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "Demo/big.js"), 1200ull << 20);
    // Nothing held the file: the process never grew near its size.
    rusage usage{};
    ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
    // ru_maxrss is counted in kilobytes, so the bound is 600 MB, half the file's 1200 MB.
    EXPECT_LT(usage.ru_maxrss, 600L * 1024) << "kB";
    appfolder::setPath(QString());
}

// The first Esc hides the tab's find bar and its search marks; the second closes the panel and
// leaves the error count label as three blanks.
TEST_F(WindowSearch, EscClosesTheFindBarFirstThenThePanel) {
    window->openFileTab("Demo/main.js");
    window->showSeachView();
    const TabInfo& tab = window->editorTabs().tabList[window->editorTabs().codeTabWidget->currentIndex()];
    // The window is shown so the find bar can report itself as visible.
    window->show();
    QApplication::processEvents();
    ASSERT_TRUE(tab.findBar->isVisible());
    window->on_xyc_clicked();
    EXPECT_FALSE(tab.findBar->isVisible());
    EXPECT_FALSE(currentEditor()->searchMarksShown);
    window->on_xyc_clicked();
    EXPECT_EQ(window->findChild<QLabel*>("lblErrorCount")->text(), "   ");
}

TEST_F(WindowSearch, FunctionTreeAndErrorTable) {
    auto* tree = window->findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    auto* model = tree->model();
    // Eleven categories. Only the first, 常用函数 with 17 entries, starts expanded, and there are 140
    // entries in all.
    ASSERT_EQ(model->rowCount(), 11);
    EXPECT_EQ(model->index(0, 0).data().toString(), "常用函数");
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 17);
    EXPECT_TRUE(tree->isExpanded(model->index(0, 0)));
    EXPECT_FALSE(tree->isExpanded(model->index(1, 0)));
    int entries = 0;
    for (int i = 0; i < 11; ++i) entries += model->rowCount(model->index(i, 0));
    EXPECT_EQ(entries, 140);
    // Maps the parser's message to the Chinese text that problem rows show.
    EXPECT_EQ(window->errorMessages().value("expecting ')'"), "缺少右括号 ')'");
}

}  // namespace
