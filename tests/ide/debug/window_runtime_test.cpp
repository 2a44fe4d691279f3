// The IDE's window with the real runtime under Xvfb, on the debug channel's real blocks: a breakpoint in the second
// script stops the game with the file, line, line text and locals marked in the editor and the watch table; a step
// over and a continue go on from there; a plain run saves the modified tab first, and its log lines and its script
// error reach the output panel, the error as one red line.
#include <gtest/gtest.h>

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QTableView>
#include <QTextBlock>
#include <QTreeView>
#include <filesystem>
#include <map>
#include <memory>

#include "ide/debug/run_control.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/ide_platform.h"
#include "ide/search/problems_panel.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/debug/window_with_runtime.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

using idedebugtest::processEventsUntil;

namespace {

const char kUtil[] =
    "function addScore(base, bonus) {\n"  // 1
    "    var total = base + bonus;\n"     // 2
    "    return total;\n"                 // 3
    "}\n";                                // 4

const char kMain[] =
    "log('start');\n"                // 1
    "var score = addScore(4, 2);\n"  // 2
    "log('score ' + score);\n";      // 3

class WindowRuntimeTest : public idedebugtest::WindowWithRuntime {
protected:
    void SetUp() override {
        WindowWithRuntime::SetUp();
        if (HasFatalFailure()) return;
        dir.write("games/Demo/Demo.gmp", R"({"proName":"Demo","file":{"n":["util.js","main.js"]},"scene":{}})");
        dir.write("games/Demo/util.js", kUtil);
        dir.write("games/Demo/main.js", kMain);
        window->openPro(root + "/games/Demo/Demo.gmp");
    }

    QPushButton* button(const char* name) { return window->findChild<QPushButton*>(name); }
    QTableView* table() { return window->findChild<QTableView*>("tableView"); }
    MycodeEdit* editor() { return window->editorTabs().currentEdit; }
    QString output() { return window->outputView()->toPlainText(); }
    // The watch table's rows as name -> value.
    std::map<QString, QString> watches() {
        std::map<QString, QString> rows;
        QAbstractItemModel* model = table()->model();
        for (int row = 0; model && row < model->rowCount(); ++row)
            rows[model->index(row, 0).data().toString()] = model->index(row, 1).data().toString();
        return rows;
    }
    bool stoppedAt(const QString& file, int line) {
        return editor() && editor()->fileName == file && editor()->debugLine == line;
    }
    // The colour of each output line equal to text.
    QList<QColor> colours(const QString& text) {
        QList<QColor> found;
        for (QTextBlock block = window->outputView()->document()->begin(); block.isValid(); block = block.next())
            if (block.text() == text) found << block.begin().fragment().charFormat().foreground().color();
        return found;
    }
};

}  // namespace

TEST_F(WindowRuntimeTest, BreakpointInTheSecondScriptStepOverAndContinue) {
    window->debugChange("Demo/util.js", {2});
    button("btDebug")->click();

    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Demo/util.js", 2) && !watches().empty(); }, 30000))
        << output().toStdString();
    const std::map<QString, QString> atStop{{"base", "4"}, {"bonus", "2"}, {"total", "undefined"}};
    EXPECT_EQ(watches(), atStop);
    EXPECT_EQ(editor()->getLineText(1), "    var total = base + bonus;");
    for (const char* name : {"btEnd", "btStepover", "btStepinto", "btStepout"})
        EXPECT_FALSE(button(name)->isHidden()) << name;
    EXPECT_FALSE(table()->isHidden());
    EXPECT_TRUE(output().contains("\n start\n")) << output().toStdString();

    button("btStepover")->click();
    // The first stop's table holds "total" too, still undefined, and the mark can come before the new table: wait
    // for the value this stop shows.
    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Demo/util.js", 3) && watches()["total"] == "6"; }, 30000))
        << output().toStdString();

    // Debug again while the debug run is paused goes on to the end.
    button("btDebug")->click();
    ASSERT_TRUE(processEventsUntil([&] { return table()->isHidden(); }, 30000)) << output().toStdString();
    for (const char* name : {"btEnd", "btStepover", "btStepinto", "btStepout"})
        EXPECT_TRUE(button(name)->isHidden()) << name;
    EXPECT_EQ(editor()->debugLine, -1);
    EXPECT_TRUE(processEventsUntil([&] { return output().contains("\n score 6\n"); })) << output().toStdString();
    EXPECT_EQ(output().count(" score 6"), 1);
}

TEST_F(WindowRuntimeTest, PlainRunSavesTheModifiedTabAndShowsItsLogAndItsErrorInRed) {
    window->openFileTab("Demo/main.js");
    const QString edited = "log('start');\nvar s = addScore(1, 2);\nlog(bonus);\n";
    editor()->setText(edited);
    button("btStar")->click();
    EXPECT_EQ(QString::fromStdString(testsupport::readFile(dir.path() / "games/Demo/main.js")), edited);

    const QString error = "Demo/main.js:3: ReferenceError: bonus is not defined";
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(error); }, 30000)) << output().toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return RunControl(nullptr).gameProcesses().isEmpty(); }));
    EXPECT_EQ(colours(error), QList<QColor>({QColor(244, 71, 71)})) << output().toStdString();
    EXPECT_EQ(output().count("bonus is not defined"), 1) << output().toStdString();
    EXPECT_TRUE(output().contains("\n start\n")) << output().toStdString();
    EXPECT_TRUE(table()->isHidden());
}

// A lone CR, U+2028 and U+2029 are marks inside a line of the editor: a breakpoint, the stop, the script error in the
// output panel and a problem all name the line the editor shows, and the problem opens there.
TEST_F(WindowRuntimeTest, LinesAreTheEditorsAroundKeptLineEnds) {
    const std::string marks = "var a = 1;\r var b = 2;\xE2\x80\xA8var c = 3;\xE2\x80\xA9\n";
    dir.write("games/Demo/util.js", "function addScore(base, bonus) {\n" + marks +
                                        "    var total = base + bonus;\n"  // 3
                                        "    return total;\n"
                                        "}\n");
    dir.write("games/Demo/main.js", "log('start');\n" + marks + "var score = addScore(4, 2);\nlog(bonus);\n");
    window->debugChange("Demo/util.js", {3});
    button("btDebug")->click();
    // Stopped before line 3, with all of line 2 run.
    ASSERT_TRUE(processEventsUntil([&] { return stoppedAt("Demo/util.js", 3) && watches().size() == 6; }, 30000))
        << output().toStdString();
    const std::map<QString, QString> atStop{{"a", "1"},     {"b", "2"}, {"base", "4"},
                                            {"bonus", "2"}, {"c", "3"}, {"total", "undefined"}};
    EXPECT_EQ(watches(), atStop);
    EXPECT_EQ(editor()->getLineText(2), "    var total = base + bonus;");

    button("btDebug")->click();
    const QString error = "Demo/main.js:4: ReferenceError: bonus is not defined";
    ASSERT_TRUE(processEventsUntil([&] { return output().contains(error); }, 30000)) << output().toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return RunControl(nullptr).gameProcesses().isEmpty(); }));

    // A syntax error after the marks, in the tab's unsaved text.
    window->openFileTab("Demo/main.js");
    editor()->setText(QString::fromStdString("log('start');\n" + marks + "var s = (1;\n"));
    window->showErrorTreeView(QString());
    QAbstractItemModel* model = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        model = window->problemsPanel().tree()->model();
        return model && model->rowCount() > 0 && model->rowCount(model->index(0, 0)) > 0;
    }));
    EXPECT_EQ(model->index(0, 0, model->index(0, 0)).data().toString(),
              QStringLiteral("    3:     [语法错误]: 缺少右括号 ')'"));
    window->openFileTab("Demo/util.js");
    window->on_treeViewError_doubleClicked(model->index(0, 0, model->index(0, 0)));
    EXPECT_EQ(editor()->fileName, "Demo/main.js");
    EXPECT_EQ(editor()->textCursor().blockNumber(), 2);
}
