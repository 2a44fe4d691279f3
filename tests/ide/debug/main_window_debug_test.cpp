// The main window's run and debug entry points: breakpoint files of the open project, deleting all breakpoints, the
// watch table and the end of a game, and the local socket feeding the output panel.
#include <gtest/gtest.h>
#include <sys/sem.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QStyle>
#include <QTableView>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <memory>

#include "ide/debug/SocketThread.h"
#include "ide/debug/debug_mark_files.h"
#include "ide/debug/game_output.h"
#include "ide/debug/thread_start.h"
#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

using idedebugtest::processEventsUntil;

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

// Mark files of 100,000 lines for a script of 30: the tab shows the script's own lines, each once and in file order,
// and the first toggle writes the file back with those alone.
TEST_F(MainWindowDebugTest, LargeMarkFilesKeepOnlyTheScriptsLines) {
    const int scriptLines = 30, marks = 100000;
    std::string script;
    for (int i = 0; i < scriptLines; ++i) script += (i > 0 ? "\nlog(" : "log(") + std::to_string(i) + ");";
    std::string breakpoints, bookmarks = ",", entries;
    for (int i = 1; i <= marks; ++i) {
        breakpoints += std::to_string(i) + ",";
        bookmarks += std::to_string(marks + 1 - i) + (i < marks ? "," : "");
        entries += (i > 1 ? ",\"main.js," : "\"main.js,") + std::to_string(marks + 1 - i) + "\"";
    }
    breakpoints += "2,1,,x";  // repeats, an empty part and no number (line 0)
    dir.write("games/demo/main.js", script);
    dir.write("games/demo/debug", "{\"main.js\":\"" + breakpoints + "\"}");
    dir.write("games/demo/bookmark", "{\"arr\":[" + entries + "],\"data\":{\"main.js\":\"" + bookmarks + "\"}}");
    window->openPro(root + "/games/demo/demo.gmp");
    MycodeEdit* main = window->editorTabs().currentEdit;
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(main->fileName, "demo/main.js");
    QVector<int> ascending, descending;
    for (int i = 1; i <= scriptLines; ++i) ascending << i;
    for (int i = scriptLines; i >= 1; --i) descending << i;
    ASSERT_EQ(main->debugLines.toVector().size(), scriptLines);
    ASSERT_EQ(main->bookMarkLines.toVector().size(), scriptLines);
    EXPECT_EQ(main->debugLines.toVector(), ascending);
    EXPECT_EQ(main->bookMarkLines.toVector(), descending);

    main->setTextCursor(QTextCursor(main->document()->findBlockByNumber(2)));
    main->setDebugFlag();
    ascending.removeOne(3);
    EXPECT_EQ(main->debugLines.toVector(), ascending);
    QStringList numbers;
    for (int line : ascending) numbers << QString::number(line);
    const QString written = window->marks().debugJson.value("main.js").toString();
    EXPECT_TRUE(written == numbers.join(',')) << written.left(200).toStdString();
    EXPECT_EQ(window->marks().debugJson.size(), 1);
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

// Short values show whole, however wide the window leaves the table: the names take what they need, the values the
// rest.
TEST_F(MainWindowDebugTest, ShortValuesShowWhole) {
    auto* table = window->findChild<QTableView*>("tableView");
    window->resize(1280, 800);
    window->show();
    table->show();
    const QString dt = "0.016666666666666666";
    const QString pos = "Vec2 {x: 120, y: 340}";
    window->debugInfo(QJsonArray{QJsonObject{{"dt", dt}}, QJsonObject{{"pos", pos}}});
    QCoreApplication::processEvents();
    const QFontMetrics metrics(table->font());
    for (int row = 0; row < 2; ++row) {
        const QModelIndex value = table->model()->index(row, 1);
        const QString text = value.data().toString();
        // The cell's text area: its rectangle less the style's margins on both sides.
        const int margin = table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1;
        EXPECT_GE(table->visualRect(value).width() - 2 * margin, metrics.horizontalAdvance(text))
            << text.toStdString() << " in a column of " << table->columnWidth(1) << " pixels, table " << table->width();
    }
}

// The window listens in its private channel folder: whatever holds the bare name in the temporary folder is no
// obstacle.
TEST_F(MainWindowDebugTest, LocalSocketTextBecomesAnOutputLine) {
    window.reset();
    QDir().mkpath(root + "/tmp/trenviosocket/taken");
    window = std::make_unique<MainWindow>();
    QLocalSocket client;
    client.connectToServer(SocketThread::userSocketName());
    ASSERT_TRUE(client.waitForConnected(5000)) << client.errorString().toStdString();
    client.write("\xe6\xb5\x8b\xe8\xaf\x95");
    client.flush();
    QDeadlineTimer deadline(10000);
    while (!window->outputView()->toPlainText().contains("测试") && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(window->outputView()->toPlainText().contains("测试"))
        << window->outputView()->toPlainText().toStdString();
}

TEST_F(MainWindowDebugTest, RunStopsWithARedLineWhenAModifiedTabCannotBeSaved) {
    dir.write("games/demo/util.js", "var a = 1;\n");
    window->openFileTab("demo/util.js");
    window->editorTabs().currentEdit->setText(QString(4096, QChar('x')));
    // As on a full disk, the save fails.
    testsupport::onFullDisk([this] { window->on_btStar_clicked(); });
    const QString text = window->outputView()->toPlainText();
    const QString line = "错误：保存失败，游戏未启动：" + root + "/games/demo/util.js";
    EXPECT_TRUE(text.contains(line)) << text.toStdString();
    EXPECT_FALSE(text.contains("开始运行")) << text.toStdString();
    EXPECT_EQ(testsupport::readFile((root + "/games/demo/util.js").toStdString()), "var a = 1;\n");
}

// A socket that cannot listen leaves the window working, with a line saying so; its thread is never started.
TEST_F(MainWindowDebugTest, UnavailableLocalSocketIsReportedInTheOutputPanel) {
    window.reset();
    QDir().mkpath(SocketThread::userSocketName() + "/taken");
    threadstart::setHook([] { QThread::msleep(200); });  // time for a listener that ends at once to go
    window = std::make_unique<MainWindow>();
    threadstart::setHook({});
    const QString text = window->outputView()->toPlainText();
    EXPECT_TRUE(text.contains("警告：本地套接字 " + SocketThread::userSocketName() + " 不可用"))
        << text.toStdString() << SocketThread::userSocketName().toStdString();
    EXPECT_TRUE(window->outputView()->isVisibleTo(window.get())) << "the line opens the panel on its own page";
    window->logInfo("still here");
    EXPECT_TRUE(window->outputView()->toPlainText().contains("still here"));
}

namespace {

// Counts the style changes of a widget.
struct StyleChanges : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange) ++count;
        return false;
    }
};

}  // namespace

// A game that floods its output (tens of megabytes of lines, then one line of megabytes) never keeps the window
// from its events: between two turns of the event loop only a small piece of output reaches the panel. The long line
// is cut between whole characters with a note of how much was cut, the end of the output arrives, and the panel's
// button is not restyled for every line.
TEST_F(MainWindowDebugTest, OutputFloodIsShownPieceByPieceAndLongLinesAreCut) {
    QDir().mkpath(root + "/app");
    testsupport::writeFile(dir.path() / "app/Corvex",
                           "#!/bin/sh\n"
                           "yes 'flood 0123456789 0123456789 0123456789 0123456789 0123456789 0123456789' |"
                           " head -n 400000\n"
                           "yes 中 | head -n 2000000 | tr -d '\\n'\n"
                           "printf '\\nlast line\\n'\n");
    std::filesystem::permissions(dir.path() / "app/Corvex", std::filesystem::perms::owner_all);
    appfolder::setPath(root + "/app");
    QPlainTextEdit* panel = window->outputView();
    StyleChanges styles;
    window->findChild<QPushButton*>("btInfo")->installEventFilter(&styles);

    qint64 addedSinceTick = 0, mostBetweenTicks = 0;
    QObject::connect(panel->document(), &QTextDocument::contentsChange, panel,
                     [&](int, int, int added) { addedSinceTick += added; });
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        mostBetweenTicks = qMax(mostBetweenTicks, addedSinceTick);
        addedSinceTick = 0;
    });
    tick.start();
    window->on_btStar_clicked();
    const bool ended = processEventsUntil([&] { return panel->toPlainText().endsWith("last line\n"); }, 120000);
    tick.stop();
    appfolder::setPath(QString());
    ASSERT_TRUE(ended) << panel->toPlainText().right(300).toStdString();

    EXPECT_LE(mostBetweenTicks, 128 * 1024) << "characters added to the panel in one turn of the event loop";
    EXPECT_LE(styles.count, 1);
    const int shown = GameOutput::kShownLineBytes / 3;  // whole 3-byte characters
    const QString cut =
        QString(shown, QChar(0x4E2D)) + QStringLiteral(" …［此行过长，已截去 %1 字节］").arg(2000000 * 3 - shown * 3);
    EXPECT_TRUE(panel->toPlainText().contains("\n" + cut + "\nlast line\n"));
}

namespace {

// The lock semaphores of the shared blocks below `folder`: their key files, and the ids of the semaphore sets.
std::vector<std::string> lockKeyFiles(const std::filesystem::path& folder) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename().string().rfind("qipc_systemsem_", 0) == 0) files.push_back(entry.path().string());
    return files;
}

// Starts a debug run of "games/demo" below folder, writes the ids of the blocks' lock semaphores to idsFile and
// presses the close button, which ends the process.
void closeDuringADebugRun(const std::filesystem::path& folder, const std::string& idsFile) {
    QSharedMemory game, debug;
    if (!ideplatform::createSharedBlock(game, "game_corvex", 4096) ||
        !ideplatform::createSharedBlock(debug, "game_debug", 4096))
        std::exit(3);
    MainWindow window;
    window.setSharedMemory(&game, &debug);
    window.openPro(QString::fromStdString((folder / "games/demo/demo.gmp").string()));
    window.on_btDebug_clicked();  // the game ends at once; its poller goes on polling
    FILE* ids = std::fopen(idsFile.c_str(), "w");
    if (!ids) std::exit(4);
    for (const std::string& file : lockKeyFiles(folder))
        std::fprintf(ids, "%d\n", ::semget(::ftok(file.c_str(), 'Q'), 1, 0));
    std::fclose(ids);
    window.on_btclose_clicked();
}

}  // namespace

// The title bar's close button ends the process with exit() while a debug run's poller is polling: the blocks and
// their locks (System V semaphores and their key files) are all released.
TEST(CloseButton, ReleasesTheBlocksAndTheirLocks) {
    testsupport::TempDir own;
    // The death test's child runs this body again: it takes the parent's folder from the environment.
    const QByteArray handed = qgetenv("IDEDEBUG_CLOSE_FOLDER");
    const std::filesystem::path folder = handed.isEmpty() ? own.path() : std::filesystem::path(handed.toStdString());
    qputenv("IDEDEBUG_CLOSE_FOLDER", QByteArray::fromStdString(folder.string()));
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(folder.string()));
    const std::string idsFile = (folder / "semaphores").string();
    testsupport::writeFile(folder / "games/demo/demo.gmp", R"({"proName":"demo","file":{"n":["main.js"]},"scene":{}})");
    testsupport::writeFile(folder / "games/demo/main.js", "log(1);\n");
    testsupport::writeFile(folder / "app/Corvex", "#!/bin/sh\n");
    std::filesystem::permissions(folder / "app/Corvex", std::filesystem::perms::owner_all);
    appfolder::setPath(QString::fromStdString((folder / "app").string()));
    // Re-run in a fresh process: a fork of this one would inherit locks of threads that earlier tests started.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(closeDuringADebugRun(folder, idsFile), ::testing::ExitedWithCode(1), "");
    qputenv("TMPDIR", saved);
    qunsetenv("IDEDEBUG_CLOSE_FOLDER");
    appfolder::setPath(QString());
    EXPECT_TRUE(lockKeyFiles(folder).empty());
    std::ifstream ids(idsFile);
    int id = 0, count = 0;
    while (ids >> id) {
        ++count;
        EXPECT_NE(id, -1);
        EXPECT_EQ(::semctl(id, 0, GETVAL), -1) << "semaphore set " << id << " is left";
    }
    EXPECT_EQ(count, 2);
}
