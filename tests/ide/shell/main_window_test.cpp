/*
 * Drives a real MainWindow in this process. The fixture builds a window for each test, looks up
 * child widgets by object name, and sends synthetic mouse events for the frameless title-bar drag,
 * corner resize and maximise. Other tests check the start-up widget state, the bottom panel's
 * tabs, log colouring, the line cap and logging from another thread. Save questions on close are
 * answered either by dialogs handlers, which TearDown clears, or by BoxAnswer, which clicks the
 * real modal box from a timer. A death test runs the close button in a child process and then
 * checks the shared block is gone.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QElapsedTimer>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSharedMemory>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/project_session.h"
#include "ide/search/problems_panel.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/output_log.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { window = std::make_unique<MainWindow>(); }
    void TearDown() override {
        // The handlers are cleared before the window goes, so a lambda capturing one test's locals
        // is never left installed to answer a later test's dialog.
        dialogs::setQuestionHandler({});
        dialogs::setInformationHandler({});
        window.reset();
    }
    // A new window on project Demo in dir with tabs a.js and b.js, each saved as "old" and edited to "new".
    void freshWindowWithModifiedTabs(testsupport::TempDir& dir) {
        // Replaces the window from SetUp. The later checks read dir/Demo/a.js, so the relative tab
        // names are placed under proPath. Each file ends up "old" on disk and "new" in its editor:
        // the modified state that makes closing ask.
        window = std::make_unique<MainWindow>();
        window->session().proPath = QString::fromStdString(dir.str());
        window->session().proName = "Demo";
        window->session().folderName = "Demo";
        for (const char* name : {"Demo/a.js", "Demo/b.js"}) {
            dir.write(name, "old");
            window->openFileTab(name);
            // currentEdit is the editor of the tab just opened, so each file gets its own edit.
            window->editorTabs().currentEdit->setPlainText("new");
        }
    }
    template <class T>
    T* child(const char* name) {
        // A missing name records a failure but still returns null to the caller.
        T* found = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QWidget* bottomPanel() { return child<QWidget>("widget"); }
    QTabWidget* bottomTabs() { return child<QTabWidget>("tabWidget"); }

    // The geometry is set again after the first show's events have run. The tests then compare
    // against the rectangle they asked for, even if showing moved the window.
    void showAt(const QRect& geometry) {
        window->setGeometry(geometry);
        window->show();
        QApplication::processEvents();
        window->setGeometry(geometry);
        QApplication::processEvents();
    }
    void mouse(QEvent::Type type, QWidget* target, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
        const QPoint global = target->mapToGlobal(local);
        // The held-buttons state is the pressed button, except on release, where no button is
        // held. sendEvent delivers synchronously, so the effect is there when this returns.
        QMouseEvent event(type, local, local, global, button,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
    // A move of the mouse to a global position, delivered to the window as a drag with the left button held.
    void moveTo(QPoint global) {
        const QPoint local = window->mapFromGlobal(global);
        // The event's button is NoButton with LeftButton held, as a real drag move reports it.
        QMouseEvent event(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    }
    QPoint titleRowPoint() {
        auto* row = child<QHBoxLayout>("horizontalLayout");
        auto* bar = child<QWidget>("cdwidget");
        // 10 px right of the title row's left edge and halfway down it. The point is mapped from
        // cdwidget to window coordinates because presses go to the window.
        return bar->mapTo(window.get(), row->geometry().topLeft() + QPoint(10, row->geometry().height() / 2));
    }

    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsWithHiddenPanelsTheRunButtonAndTheWelcomePage) {
    // The window starts frameless at 1200 by 800, with the bottom panel, table and tree hidden.
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), QSize(1200, 800));
    EXPECT_TRUE(bottomPanel()->isHidden());
    EXPECT_TRUE(child<QWidget>("tableView")->isHidden());
    EXPECT_TRUE(child<QWidget>("treeView")->isHidden());
    EXPECT_EQ(child<QLabel>("lblErrorCount")->text(), "   ");

    const char* toolButtons[] = {"btDebug", "btEnd",  "btStepover", "btStepinto", "btStepout",
                                 "btStar",  "btHelp", "btJieping",  "btJiankong", "btRpa"};
    for (const char* name : toolButtons) {
        SCOPED_TRACE(name);
        // Of the tool buttons, only btStar may be visible.
        EXPECT_EQ(!child<QWidget>(name)->isHidden(), QString(name) == "btStar");
    }
    EXPECT_TRUE(child<QWidget>("line")->isHidden());
    EXPECT_TRUE(child<QWidget>("line_2")->isHidden());

    auto* stack = child<QStackedWidget>("centerStack");
    // The centre stack holds the editor tabs at index 0 and the welcome page at index 1, and shows
    // the welcome page first.
    EXPECT_EQ(stack->currentWidget(), window->welcomeWidget());
    EXPECT_EQ(stack->indexOf(window->editorTabs().codeTabWidget), 0);
    EXPECT_EQ(stack->indexOf(window->welcomeWidget()), 1);
    QStringList texts;
    for (QLabel* label : window->welcomeWidget()->findChildren<QLabel*>()) texts << label->text();
    for (const char* hint : {"对话 AI 助手", "Ctrl + I", "新建工程文件", "Ctrl + N", "打开工程目录", "Ctrl + O"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(hint))) << hint;
    EXPECT_FALSE(window->findChild<QLabel*>("welcomeLogo")->pixmap(Qt::ReturnByValue).isNull());

    EXPECT_NE(window->editorTabs().currentEdit, nullptr);
    EXPECT_FALSE(window->isBatch());
}

TEST_F(MainWindowTest, HeaderRowIsBuiltOnceAndSwitchesTheBottomTabs) {
    auto* header = child<QWidget>("dbgjl");
    auto* row = qobject_cast<QHBoxLayout*>(header->layout());
    ASSERT_NE(row, nullptr);
    QList<QWidget*> order;
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget()) order << w;
    // The header row must hold exactly five widgets in this order: the three panel buttons, the
    // clear button and "xyc".
    ASSERT_EQ(order.size(), 5);
    EXPECT_EQ(order[0], window->problemsButton());
    EXPECT_EQ(order[1], window->outputButton());
    EXPECT_EQ(order[2], window->searchButton());
    EXPECT_EQ(order[3], window->clearButton());
    EXPECT_EQ(order[4]->objectName(), "xyc");
    EXPECT_EQ(window->problemsButton()->text(), "问题");
    EXPECT_TRUE(window->problemsButton()->isChecked());
    EXPECT_TRUE(bottomTabs()->tabBar()->isHidden());

    // The three buttons select bottom tabs 2, 1 and 0 in turn. The tab bar itself stays hidden, so
    // these buttons are the only way to switch.
    window->searchButton()->click();
    EXPECT_EQ(bottomTabs()->currentIndex(), 2);
    window->outputButton()->click();
    EXPECT_EQ(bottomTabs()->currentIndex(), 1);
    window->problemsButton()->click();
    EXPECT_EQ(bottomTabs()->currentIndex(), 0);
    int checked = 0;
    for (QPushButton* b : {window->problemsButton(), window->outputButton(), window->searchButton()})
        checked += b->isChecked();
    // Exactly one of the three stays checked after the clicks, the way an exclusive button group
    // behaves.
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(window->problemsButton()->isChecked());

    window->onChageViewModeAction();
    window->onChageViewModeAction();
    // Switching the view mode twice must not add a second set of header buttons.
    EXPECT_EQ(header->findChildren<QPushButton*>().size(), 5);
    // The setting is read back from ./config.ini in the working directory.
    QSettings settings("./config.ini", QSettings::IniFormat);
    EXPECT_TRUE(settings.value("view/isNightmode").toBool());
}

// One log line: the panel colour outputLineColor must give, and the exact bytes consoleLogLine
// must give.
struct LogCase {
    const char* text;
    QColor panel;
    const char* console;
};

const QColor kRed(244, 71, 71), kYellow(204, 204, 0), kGreen(117, 190, 117), kGrey(204, 204, 204);

// A line already carrying "[ERROR]" or "[WARN]" stays grey in the panel, and the console does not
// add a second tag. "Error:" and "Warning:" lines are coloured and tagged, the warning tag being
// followed by two spaces. "Success" is green but goes to the console untagged. Lower-case "error
// and warning" matches neither rule.
const LogCase kLogCases[] = {
    {"", kGrey, "\n"},
    {"打包失败", kRed, "\33[1;31m[ERROR] 打包失败\33[0m\n"},
    {"[ERROR] disk", kGrey, "\33[1;31m[ERROR] disk\33[0m\n"},
    {"Error: x", kRed, "\33[1;31m[ERROR] Error: x\33[0m\n"},
    {"错误 then 成功", kRed, "\33[1;31m[ERROR] 错误 then 成功\33[0m\n"},
    {"[WARN] low", kGrey, "\33[1;33m[WARN] low\33[0m\n"},
    {"Warning: y", kYellow, "\33[1;33m[WARN]  Warning: y\33[0m\n"},
    {"警告", kYellow, "\33[1;33m[WARN]  警告\33[0m\n"},
    {"Success", kGreen, "Success\n"},
    {"导出完成", kGreen, "\33[1;32m[SUCCESS] 导出完成\33[0m\n"},
    {"error and warning", kGrey, "error and warning\n"},
    {"回调异常: Demo/main.js:3: boom", kRed, "\33[1;31m[ERROR] 回调异常: Demo/main.js:3: boom\33[0m\n"},
};

TEST_F(MainWindowTest, LogLinesAreColouredInThePanelAndTaggedOnTheConsole) {
    // The count is set before logging so that the label shown when the panel opens carries it.
    window->problemsPanel().errorCount = 3;
    for (const LogCase& c : kLogCases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(outputLineColor(text), c.panel);
        EXPECT_EQ(consoleLogLine(text), QByteArray(c.console));
        window->logInfo(text);
        // Each logged line ends in a newline, so the document's last block is empty and the line
        // just logged is the one before it.
        const QTextBlock block = window->outputView()->document()->lastBlock().previous();
        EXPECT_EQ(block.text(), text);
        // An empty line has no text fragment, so its colour cannot be read.
        if (!text.isEmpty()) {
            EXPECT_EQ(block.begin().fragment().charFormat().foreground().color(), c.panel);
        }
    }
    EXPECT_FALSE(bottomPanel()->isHidden());
    EXPECT_EQ(child<QLabel>("lblErrorCount")->text(), "   ✖ 3 个错误");
    EXPECT_EQ(child<QLabel>("lblErrorCount")->styleSheet(), "color: #FF5555;");
    // The panel button's sheet is checked only after pending events have run.
    QApplication::processEvents();
    EXPECT_TRUE(child<QWidget>("btInfo")->styleSheet().contains("layout-panel.png"));
}

TEST_F(MainWindowTest, BatchModeLeavesThePanelAlone) {
    window->setBatch(true);
    window->logInfo("[WARN] quiet");
    // In batch mode logInfo writes nothing to the panel and does not open it.
    EXPECT_TRUE(window->outputView()->toPlainText().isEmpty());
    EXPECT_TRUE(bottomPanel()->isHidden());
}

// Typing schedules the workspace check in the IDE; a job's hidden window schedules none.
TEST_F(MainWindowTest, OnlyAShownOrInteractiveWindowSchedulesTheWorkspaceCheck) {
    window->textChaged();
    EXPECT_TRUE(window->lintTimer()->isActive());
    window->lintTimer()->stop();
    // Batch mode on a hidden window is what suppresses the check; the show below brings it back.
    window->setBatch(true);
    window->textChaged();
    EXPECT_FALSE(window->lintTimer()->isActive());
    window->show();  // the "/run" job shows its window for interactive use
    window->textChaged();
    EXPECT_TRUE(window->lintTimer()->isActive());
    window->lintTimer()->stop();
}

TEST_F(MainWindowTest, LinesFromAnotherThreadArriveInOrder) {
    const int count = 300;
    // Every logInfo call here runs off the GUI thread.
    QThread* worker = QThread::create([this] {
        for (int i = 0; i < count; ++i) window->logInfo(QString("line %1").arg(i));
    });
    worker->start();
    worker->wait();
    delete worker;
    EXPECT_TRUE(window->outputView()->toPlainText().isEmpty());  // nothing is touched off the GUI thread
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        // 300 lines plus the empty block after the last newline make 301 blocks.
        return window->outputView()->document()->blockCount() == count + 1;
    }));
    const QStringList lines = window->outputView()->toPlainText().split('\n');
    for (int i = 0; i < count; ++i) ASSERT_EQ(lines.at(i), QString("line %1").arg(i));
}

TEST_F(MainWindowTest, OutputKeepsTheNewestThousandLines) {
    for (int i = 0; i < 1100; ++i) window->logInfo(QString("line %1").arg(i));
    QTextDocument* document = window->outputView()->document();
    EXPECT_EQ(document->blockCount(), 1000);
    EXPECT_EQ(document->firstBlock().text(), "line 101");
    EXPECT_EQ(document->lastBlock().previous().text(), "line 1099");
}

// The theme's sheets are resources; a missing one would leave its widget unstyled without a word.
TEST_F(MainWindowTest, ThemeSheetsAreLoadedFromTheResources) {
    // Each sheet is recognised by one string that only its resource file holds.
    EXPECT_TRUE(window->styleSheet().contains("#373738"));
    EXPECT_TRUE(bottomTabs()->styleSheet().contains("QTabBar::tab:selected"));
    EXPECT_TRUE(window->editorTabs().codeTabWidget->styleSheet().contains("xyc18.png"));
    EXPECT_TRUE(child<QWidget>("treeViewGc")->styleSheet().contains("chevron-down.png"));
    auto* table = child<QTableView>("tableView");
    EXPECT_TRUE(table->styleSheet().contains("QTableView"));
    EXPECT_TRUE(table->horizontalHeader()->styleSheet().contains("QHeaderView::section"));
    EXPECT_TRUE(table->verticalHeader()->styleSheet().contains("::section"));
    EXPECT_TRUE(child<QWidget>("dbgjl")->styleSheet().contains("#373738"));
}

TEST_F(MainWindowTest, PanelButtonTogglesTheBottomPanel) {
    window->show();
    window->problemsPanel().errorCount = 2;
    auto* info = child<QPushButton>("btInfo");
    // Opening the panel turns the icon on and shows the error count. Closing it switches to the
    // "-off" icon and blanks the label back to three spaces.
    info->click();
    EXPECT_FALSE(bottomPanel()->isHidden());
    EXPECT_TRUE(info->styleSheet().contains("layout-panel.png"));
    EXPECT_EQ(child<QLabel>("lblErrorCount")->text(), "   ✖ 2 个错误");
    info->click();
    EXPECT_TRUE(bottomPanel()->isHidden());
    EXPECT_TRUE(info->styleSheet().contains("layout-panel-off.png"));
    EXPECT_EQ(child<QLabel>("lblErrorCount")->text(), "   ");
    // btJiankong shows the table view.
    child<QPushButton>("btJiankong")->click();
    EXPECT_FALSE(child<QWidget>("tableView")->isHidden());
}

TEST_F(MainWindowTest, MaximiseButtonFillsTheScreenAndRestores) {
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    const QRect normal(available.left() + 30, available.top() + 40, 1000, 520);
    showAt(normal);
    auto* maximise = child<QPushButton>("btfangda");
    // The first click fills the available geometry and remembers the normal rectangle; the second
    // click returns to it.
    maximise->click();
    EXPECT_EQ(window->geometry(), available);
    EXPECT_EQ(window->restoredGeometry(), normal);
    maximise->click();
    EXPECT_EQ(window->geometry(), normal);

    // Filling the screen without the button leaves no saved geometry: restore goes to 1200 by 800, centred.
    window->setRestoredGeometry(QRect());
    // A window 3 px short of the available area counts as filled, so the click restores. With no
    // saved rectangle it restores to 1200 by 800, centred. For example, an available area at (0,0)
    // of 1920 by 1040 gives (360, 120, 1200, 800).
    window->setGeometry(available.adjusted(3, 3, 0, 0));
    maximise->click();
    EXPECT_EQ(window->geometry(), QRect(available.left() + (available.width() - 1200) / 2,
                                        available.top() + (available.height() - 800) / 2, 1200, 800));
    // Filling the screen is done through geometry; Qt's maximised state is never set.
    EXPECT_EQ(window->windowState() & Qt::WindowMaximized, 0);
}

TEST_F(MainWindowTest, DoubleClickOnTheEmptyTitleBarMaximises) {
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    showAt(QRect(available.left() + 20, available.top() + 20, 1000, 520));
    auto* bar = child<QWidget>("cdwidget");
    auto* maximise = child<QWidget>("btfangda");
    // A double-click on the maximise button itself must leave the size alone.
    mouse(QEvent::MouseButtonDblClick, bar, maximise->mapTo(bar, maximise->rect().center()));
    EXPECT_EQ(window->size(), QSize(1000, 520));
    // Between the menu bar and the panel button.
    auto* panelButton = child<QWidget>("btInfo");
    // This point is 3 px left of btInfo at mid-height. The ASSERT makes sure it hits no child
    // widget.
    const QPoint empty(panelButton->mapTo(bar, QPoint(0, 0)).x() - 3, bar->height() / 2);
    ASSERT_EQ(bar->childAt(empty), nullptr);
    mouse(QEvent::MouseButtonDblClick, bar, empty);
    EXPECT_EQ(window->geometry(), available);
}

TEST_F(MainWindowTest, CornerDragResizesAboveTheMinimum) {
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    const QSize start(1000, 520);
    showAt(QRect(available.topLeft() + QPoint(10, 10), start));
    // The press lands 5 px inside the bottom-right corner of the 1000 by 520 window.
    mouse(QEvent::MouseButtonPress, window.get(), QPoint(995, 515));
    EXPECT_TRUE(resizing);
    const QPoint origin = window->pos();
    moveTo(origin + QPoint(400, 320));  // too narrow
    EXPECT_EQ(window->size(), start);
    moveTo(origin + QPoint(450, 300));  // too low
    EXPECT_EQ(window->size(), start);
    // Sizes of 400 wide or 300 high are refused and 401 by 301 is taken. So both limits are
    // strict, and the layout's minimum size can still enlarge the result.
    moveTo(origin + QPoint(401, 301));  // accepted; the layout's minimum size still applies
    EXPECT_EQ(window->size(), QSize(401, 301).expandedTo(window->minimumSize()));
    EXPECT_NE(window->size(), start);
    mouse(QEvent::MouseButtonRelease, window.get(), QPoint(400, 300));
    EXPECT_FALSE(resizing);
}

TEST_F(MainWindowTest, TitleRowDragMovesTheWindowAndOtherPressesDoNot) {
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    showAt(QRect(available.left() + 50, available.top() + 60, 1000, 520));
    const QPoint start = window->pos();

    // A press on the body starts no drag; only the title row does.
    mouse(QEvent::MouseButtonPress, window.get(), QPoint(250, 200));  // body, not the title row
    EXPECT_FALSE(window->isDragging());
    mouse(QEvent::MouseButtonRelease, window.get(), QPoint(250, 200));

    const QPoint grab = titleRowPoint();
    mouse(QEvent::MouseButtonPress, window.get(), grab);
    ASSERT_TRUE(window->isDragging());
    moveTo(window->mapToGlobal(grab) + QPoint(37, 21));
    // The window moves by exactly the cursor's offset.
    EXPECT_EQ(window->pos(), start + QPoint(37, 21));
    mouse(QEvent::MouseButtonRelease, window.get(), grab);
    EXPECT_FALSE(window->isDragging());
}

TEST_F(MainWindowTest, DraggingAFullScreenWindowRestoresItUnderTheCursor) {
    const QRect available = QApplication::primaryScreen()->availableGeometry();
    showAt(available);
    const QPoint grab = titleRowPoint();
    mouse(QEvent::MouseButtonPress, window.get(), grab);
    ASSERT_TRUE(window->isDragging());
    const QPoint cursor = window->mapToGlobal(grab) + QPoint(60, 40);
    moveTo(cursor);
    // Dragging a filled window restores it to 1200 by 800, placed with the cursor halfway across
    // (600 px) and 15 px below the top.
    EXPECT_EQ(window->geometry(), QRect(cursor.x() - 600, cursor.y() - 15, 1200, 800));

    mouse(QEvent::MouseButtonRelease, window.get(), grab);
    // With a saved 1000 by 560 rectangle, that size is used instead, and the cursor sits 500 px
    // from the left edge.
    window->setRestoredGeometry(QRect(0, 0, 1000, 560));
    showAt(available);
    mouse(QEvent::MouseButtonPress, window.get(), titleRowPoint());
    const QPoint second = window->mapToGlobal(titleRowPoint()) + QPoint(30, 30);
    moveTo(second);
    EXPECT_EQ(window->geometry(), QRect(second.x() - 500, second.y() - 15, 1000, 560));
}

// The explorer's delete forgets the script it removed.
TEST_F(MainWindowTest, RemovingAFolderForgetsTheCurrentFileInIt) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir.write("tree/sub/file.js", "x");
    window->editorTabs().currentFile = QString::fromStdString(file.string());
    // currentFile lies inside the deleted folder, so it is cleared as well.
    EXPECT_TRUE(window->removeDir(QString::fromStdString((dir.path() / "tree").string())));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "tree"));
    EXPECT_TRUE(window->editorTabs().currentFile.isEmpty());
}

TEST_F(MainWindowTest, ClosingWithModifiedTabsAsksOnceAndSavesOnYes) {
    // Runs "No" first and then "Yes", each on a fresh window and folder.
    for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        testsupport::TempDir dir;
        freshWindowWithModifiedTabs(dir);
        ASSERT_EQ(window->editorTabs().tabList.size(), 2);
        int asked = 0;
        dialogs::setQuestionHandler([&](QWidget*, const QString& title, const QString& text) {
            ++asked;
            EXPECT_EQ(title, "确认");
            EXPECT_EQ(text, "文件未保存，需要保存吗？");
            return answer;
        });
        EXPECT_TRUE(window->close());
        // With two modified tabs the question is asked once, and the answer applies to both files.
        EXPECT_EQ(asked, 1);
        const std::string expected = answer == QMessageBox::Yes ? "new" : "old";
        EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/a.js"), expected);
        EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/b.js"), expected);
        // The window is destroyed while its project folder still exists.
        window.reset();
    }
}

// Answers the next modal box the way a user does, from a timer while the box runs its own loop, and records its text.
class BoxAnswer : public QObject {
public:
    enum Action { Yes, No, Escape, CloseBox };
    // Polls every 10 ms for an active modal QMessageBox, answers the first one it finds and then
    // stops. If no box appears within 10 s of construction, it gives up. It must be constructed
    // before the call that opens the box, because the timer fires inside the box's own event loop.
    explicit BoxAnswer(Action action) : action(action) {
        timer.start();
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) {
                if (timer.elapsed() > 10000) poll.stop();
                return;
            }
            poll.stop();
            texts << box->text();
            switch (this->action) {
                case Yes:
                    box->button(QMessageBox::Yes)->click();
                    break;
                case No:
                    box->button(QMessageBox::No)->click();
                    break;
                case Escape:
                    QTest::keyClick(box, Qt::Key_Escape);
                    break;
                case CloseBox:
                    box->close();
                    break;
            }
            // If the action did not end the box, done(-1) ends its loop.
            if (QApplication::activeModalWidget() == box) box->done(-1);  // never leave the test hanging
        });
        poll.start();
    }
    Action action;
    QStringList texts;
    QTimer poll;
    QElapsedTimer timer;
};

// Two modified scripts, the real question box and every way to answer it. Escape and closing the box cancel: the
// window stays, nothing is written and the edits are still there. The title-bar button shares the question.
TEST_F(MainWindowTest, QuitQuestionSavesDiscardsOrCancelsWithTheRealBox) {
    const struct {
        const char* name;
        BoxAnswer::Action action;
        bool closes;
        const char* onDisk;
    } cases[] = {
        {"yes", BoxAnswer::Yes, true, "new"},
        {"no", BoxAnswer::No, true, "old"},
        {"escape", BoxAnswer::Escape, false, "old"},
        {"box closed", BoxAnswer::CloseBox, false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        freshWindowWithModifiedTabs(dir);
        window->show();
        BoxAnswer answer(c.action);
        // close() returns whether the window accepted closing: true for Yes and No, false for
        // Escape and for closing the box.
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_EQ(answer.texts, QStringList({"文件未保存，需要保存吗？"}));
        EXPECT_EQ(window->isVisible(), !c.closes);
        EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/a.js"), c.onDisk);
        EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/b.js"), c.onDisk);
        // Only the cancelled cases go on to check the edits and the title-bar button.
        if (c.closes) continue;
        ASSERT_EQ(window->editorTabs().tabList.size(), 2);
        for (const TabInfo& tab : window->editorTabs().tabList) EXPECT_EQ(tab.editor->getText(), "new");
        // The title bar's close button: a cancelled question returns instead of ending the process.
        BoxAnswer again(c.action);
        // The ShellExit test shows this button otherwise ends the process with exit code 1. A
        // cancelled question instead returns, leaving the window and tabs in place.
        window->on_btclose_clicked();
        EXPECT_EQ(again.texts.size(), 1);
        EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/a.js"), "old");
        EXPECT_EQ(window->editorTabs().tabList.size(), 2);
    }
}

// Closing a modified tab: only Yes closes it (without saving); No, Escape and closing the box keep it.
TEST_F(MainWindowTest, TabCloseQuestionKeepsTheTabUnlessYes) {
    const struct {
        const char* name;
        BoxAnswer::Action action;
        int tabsLeft;
    } cases[] = {
        {"yes", BoxAnswer::Yes, 0},
        {"no", BoxAnswer::No, 1},
        {"escape", BoxAnswer::Escape, 1},
        {"box closed", BoxAnswer::CloseBox, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window = std::make_unique<MainWindow>();
        testsupport::TempDir dir;
        window->session().proPath = QString::fromStdString(dir.str());
        window->session().proName = "Demo";
        window->session().folderName = "Demo";
        dir.write("Demo/a.js", "old");
        window->openFileTab("Demo/a.js");
        window->editorTabs().currentEdit->setPlainText("new");
        window->show();
        BoxAnswer answer(c.action);
        // Emits the signal directly, as clicking the tab's close button would.
        window->editorTabs().codeTabWidget->tabCloseRequested(0);
        // The question names the file by its full path under the project folder.
        EXPECT_EQ(answer.texts, QStringList({QString::fromStdString(dir.str()) +
                                             "/Demo/a.js 有未保存的修改，关闭会放弃这些修改。确认关闭吗？"}));
        EXPECT_EQ(window->editorTabs().codeTabWidget->count(), c.tabsLeft);
        // Whatever the answer, the tab's edits are never written to disk.
        EXPECT_EQ(testsupport::readFile(dir.path() / "Demo/a.js"), "old");
        if (c.tabsLeft) {
            EXPECT_EQ(window->editorTabs().tabList.at(0).editor->getText(), "new");
        }
    }
}

}  // namespace

namespace {

// The title bar's close button ends the process with exit(); the shared blocks must not outlive it.
TEST(ShellExit, CloseButtonDetachesTheSharedBlocks) {
    testsupport::TempDir tmp;
    const QByteArray saved = qgetenv("TMPDIR");
    // TMPDIR is pointed at a fresh folder so the block is made there; it is restored at the end.
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.str()));
    // Re-run in a fresh process: a fork of this one would inherit locks of threads that earlier tests started.
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The child makes the block, builds a window and presses close, and it must exit with code 1.
    // Code 3 marks a failure to create the block, which keeps that case apart.
    EXPECT_EXIT(
        {
            QSharedMemory block;
            if (!ideplatform::createSharedBlock(block, "game_corvex", 1024)) std::exit(3);
            MainWindow window;
            window.on_btclose_clicked();
        },
        ::testing::ExitedWithCode(1), "");
    QSharedMemory probe;
    // Attaching fails once the child has ended, so the block did not outlive the process.
    EXPECT_FALSE(ideplatform::attachSharedBlock(probe, "game_corvex"));
    qputenv("TMPDIR", saved);
}

}  // namespace
