// The main window's run and debug entry points: breakpoint files of the open project, deleting all breakpoints, the
// watch table and the end of a game, and the local socket feeding the output panel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTableView>
#include <memory>

#include "ide/platform/dialogs.h"
#include "ide/debug/debug_mark_files.h"
#include "ide/editor/editor_tabs.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/temp_dir.h"
#include "ide/platform/ide_platform.h"

namespace {

class MainWindowDebugTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString root = QString::fromStdString(dir.str());
    QByteArray savedTmp = qgetenv("TMPDIR");
    std::unique_ptr<QSharedMemory> game, debug;
    std::unique_ptr<MainWindow> window;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QStringList questions;

    void SetUp() override {
        // The window's local socket and the blocks live in this test's own temporary folder.
        QDir().mkpath(root + "/tmp");
        qputenv("TMPDIR", (root + "/tmp").toLocal8Bit());
        game = std::make_unique<QSharedMemory>("game_corvex");
        debug = std::make_unique<QSharedMemory>("game_debug");
        ASSERT_TRUE(ideplatform::createSharedBlock(*game, game->key(), 4096));
        ASSERT_TRUE(ideplatform::createSharedBlock(*debug, debug->key(), 4096));
        dialogs::setQuestionHandler([this](QWidget*, const QString&, const QString& text) {
            questions << text;
            return answer;
        });
        dir.write("games/demo/demo.gmp", R"({"proName":"demo","file":{"n":["main.js"]},"scene":{}})");
        dir.write("games/demo/main.js", "log(1);\n");
        window = std::make_unique<MainWindow>();
        window->setSharedMemory(game.get(), debug.get());
        window->openPro(root + "/games/demo/demo.gmp");
    }
    void TearDown() override {
        window.reset();
        dialogs::setQuestionHandler({});
        qputenv("TMPDIR", savedTmp);
    }
    QByteArray debugBlock() { return idedebugtest::lockedText(*debug); }
};

}  // namespace

TEST_F(MainWindowDebugTest, BreakpointsOfTheOpenProjectAndDeletingThemAll) {
    QSignalSpy cleared(&window->marks(), &DebugMarkFiles::breakpointsCleared);
    window->debugChange("demo/main.js", {2, 9});
    const std::string file = "{\n    \"main.js\": \"2,9\"\n}\n\n";
    EXPECT_EQ(testsupport::readFile(dir.path() / "games/demo/debug"), file);
    EXPECT_EQ(debugBlock().toStdString(), file);

    window->on_btDelDebug();  // answered No: nothing changes
    EXPECT_EQ(questions, QStringList({"删除所有断点？"}));
    EXPECT_EQ(testsupport::readFile(dir.path() / "games/demo/debug"), file);
    EXPECT_EQ(cleared.count(), 0);

    answer = QMessageBox::Yes;
    window->on_btDelDebug();
    EXPECT_EQ(testsupport::readFile(dir.path() / "games/demo/debug"), "\n");
    EXPECT_EQ(debugBlock(), "");
    EXPECT_TRUE(window->marks().debugJson.isEmpty());
    EXPECT_EQ(cleared.count(), 1);

    // Opening the project again reads its files anew.
    window->debugChange("demo/main.js", {4});
    window->bookMarkChange("demo/main.js", 7, true);
    window->openPro(root + "/games/demo/demo.gmp");
    EXPECT_EQ(window->marks().debugJson.value("main.js").toString(), "4");
    EXPECT_EQ(window->marks().bookMarkJson.value("arr").toArray().at(0).toString(), "main.js,7");
}

TEST_F(MainWindowDebugTest, WatchRowsThenTheEndOfTheGame) {
    auto* table = window->findChild<QTableView*>("tableView");
    table->show();
    window->debugInfo(QJsonArray{QJsonObject{{"a", "1"}}, QJsonObject{{"b", "2"}}});
    ASSERT_NE(table->model(), nullptr);
    EXPECT_EQ(table->model()->rowCount(), 2);
    EXPECT_EQ(table->model()->index(1, 1).data().toString(), "2");
    EXPECT_EQ(table->minimumWidth(), 330);
    window->deBugRunNum(":", 3, "");
    EXPECT_FALSE(table->isHidden()) << "only the end with line -1 hides the table";
    window->deBugRunNum(":", -1, "");
    EXPECT_TRUE(table->isHidden());
}

TEST_F(MainWindowDebugTest, LocalSocketTextBecomesAnOutputLine) {
    QLocalSocket client;
    client.connectToServer("trenviosocket");
    ASSERT_TRUE(client.waitForConnected(5000)) << client.errorString().toStdString();
    client.write("\xe6\xb5\x8b\xe8\xaf\x95");
    client.flush();
    QDeadlineTimer deadline(10000);
    while (!window->outputView()->toPlainText().contains("测试") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(window->outputView()->toPlainText().contains("测试")) << window->outputView()->toPlainText().toStdString();
}

TEST_F(MainWindowDebugTest, RunStopsWithARedLineWhenAModifiedTabCannotBeSaved) {
    dir.write("games/demo/util.js", "var a = 1;\n");
    window->openFileTab("demo/util.js");
    window->editorTabs().currentEdit->setText("var a = 2;\n");
    // A folder where the script must go: the save fails.
    QFile::remove(root + "/games/demo/util.js");
    QDir().mkpath(root + "/games/demo/util.js/x");
    window->on_btStar_clicked();
    const QString text = window->outputView()->toPlainText();
    const QString line = "错误：保存失败，游戏未启动：" + root + "/games/demo/util.js";
    EXPECT_TRUE(text.contains(line)) << text.toStdString();
    EXPECT_FALSE(text.contains("开始运行")) << text.toStdString();
    EXPECT_TRUE(QFileInfo(root + "/games/demo/util.js/x").isDir());
}
