// The exports as the window starts them: checks, the folder, the worker on its own thread, the result lines and the
// all-platform chain with the WeChat settings window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThread>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "ide/export/AndroidExportDialog.h"
#include "ide/export/Daochugongcheng.h"
#include "ide/export/Wxset.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/export/export_window_fixture.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

using exporttest::q;

// Fixture for driving the export menu entries of a window opened on the fixture's
// "export/exported" project. The result lines begin with "exported", and the output folders are
// named exported_exe, exported_html, exported_wx and exported_Android.
class ExportFrontEndTest : public ExportWindowFixture {
protected:
    ExportFrontEndTest() : ExportWindowFixture("export/exported") {}
    // Puts a shell-script executable and the two WeChat template files into the templates, then
    // runs the base SetUp. The chain test later expects project.config.json's projectname to
    // survive next to the typed appid.
    void SetUp() override {
        exporttest::executable(apps() / "CreateExe/Corvex", "#!/bin/sh\n");
        root.write("apps/CreateWeixin/game.json", "{}\n");
        root.write("apps/CreateWeixin/project.config.json", "{\"projectname\": \"game\"}\n");
        ExportWindowFixture::SetUp();
    }
    // The chain's Android step waits for its settings dialog; this confirms it.
    bool confirmAndroidDialog() {
        // Polls, pumping events up to 20 ms a round, until a visible AndroidExportDialog is a
        // child of the window. It returns false if waitUntil gives up first.
        AndroidExportDialog* dialog = nullptr;
        if (!testsupport::waitUntil([&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                dialog = window->findChild<AndroidExportDialog*>();
                return dialog && dialog->isVisible();
            }))
            return false;
        // btOnClick confirms the dialog, which lets the waiting Android step go on.
        dialog->btOnClick();
        return true;
    }
};

// Each of the four entries, called with no project open, shows the same warning box. None of them
// opens a folder chooser or starts a worker.
TEST_F(ExportFrontEndTest, RefusesWithoutAProject) {
    window->daochugongcheng();
    window->daochuWeb();
    window->daochuWeixin();
    window->daochuAll();
    EXPECT_EQ(boxes.size(), 4);
    EXPECT_EQ(boxes.count(QStringLiteral("警告/请先打开工程")), 4);
    EXPECT_TRUE(captions.isEmpty());
    EXPECT_EQ(exports().latestWorker(), nullptr);
}

TEST_F(ExportFrontEndTest, ProgramExportFromTheMenu) {
    openProject();
    // A cancelled chooser starts nothing.
    window->daochugongcheng();
    EXPECT_EQ(captions, QStringList{QStringLiteral("选择导出目录")});
    EXPECT_EQ(exports().latestWorker(), nullptr);

    // With a folder chosen, the same entry starts a worker. The test then waits for its success
    // line in the log.
    chosen = q(root.path() / "exports");
    window->daochugongcheng();
    ASSERT_TRUE(waitForLog(QStringLiteral("exported 生成Linux应用（程序文件夹）成功！")));
    EXPECT_TRUE(log().contains(QStringLiteral("正在整理导出文件：Linux 应用")));
    EXPECT_TRUE(fs::exists(root.path() / "exports/exported_exe/run"));
    EXPECT_TRUE(fs::exists(root.path() / "exports/exported_exe/jsdata"));
    EXPECT_TRUE(fs::exists(root.path() / "exports/exported_exe/Data/img/a.png"));
    EXPECT_TRUE(boxes.isEmpty());
}

// 导出 again replaces the earlier export it made, a file the game wrote there included; another folder put at its
// name (another program with its saves) is refused with a line naming it, and every file of it stays.
TEST_F(ExportFrontEndTest, ExportFromTheMenuReplacesOnlyItsOwnEarlierExport) {
    openProject();
    chosen = q(root.path() / "exports");
    const fs::path output = root.path() / "exports/exported_exe";
    window->daochugongcheng();
    ASSERT_TRUE(waitForLog(QStringLiteral("exported 生成Linux应用（程序文件夹）成功！")));
    // A file the game might write into its own export. The second export must remove it, because
    // the whole folder is replaced.
    root.write("exports/exported_exe/save.dat", "level 2\n");
    window->daochugongcheng();
    // The log keeps the first run's line, so this waits until the success line appears twice. The
    // timeout is 20 s.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return log().count(QStringLiteral("exported 生成Linux应用（程序文件夹）成功！")) == 2;
        },
        std::chrono::milliseconds(20000)));
    EXPECT_FALSE(fs::exists(output / "save.dat"));
    EXPECT_TRUE(fs::exists(output / "jsdata"));

    // The genuine export, with whatever marks it as this project's, is moved aside. A foreign
    // folder then takes its name, so it has no record and holds more than this project's export,
    // and the run is refused.
    fs::rename(output, root.path() / "exports/.aside");
    root.write("exports/exported_exe/run", "#!/bin/sh\necho another program\n");
    root.write("exports/exported_exe/save.dat", "level 9\n");
    window->daochugongcheng();
    ASSERT_TRUE(waitForLog(QStringLiteral("exported 生成Linux应用（程序文件夹）失败！")));
    EXPECT_TRUE(log().contains(QStringLiteral("错误：导出目录不是本工程先前的导出（没有导出记录，且其中的内容不只是本工程当前的"
                                              "导出），已拒绝，其中的文件均未删除（请选择其他导出位置，或确认不再需要后自"
                                              "行移走或删除它）：") +
                               q(output)))
        << log().toStdString();
    EXPECT_EQ(readFile(output / "save.dat"), "level 9\n");
    EXPECT_EQ(readFile(output / "run"), "#!/bin/sh\necho another program\n");
}

// Holds a worker thread at its first "文件复制失败" diagnostic line until release(): the line a job writes when the
// template already placed a staged file.
class DiagnosticGate {
public:
    // gate is set before the handler is installed, so handle never reads a null gate. The static
    // pointer allows only one live gate at a time.
    DiagnosticGate() {
        gate = this;
        previous = qInstallMessageHandler(&DiagnosticGate::handle);
    }
    // Releases first so a worker still blocked in handle can finish, then restores the earlier
    // handler.
    ~DiagnosticGate() {
        release();
        qInstallMessageHandler(previous);
        gate = nullptr;
    }
    // open stays true after this call, so every later matching message passes straight through.
    void release() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        opened.notify_all();
    }

private:
    // Only threads other than the GUI thread are held. The test thread calls release(), so holding
    // it would deadlock.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (QThread::currentThread() != qApp->thread() && text.contains(QStringLiteral("文件复制失败"))) {
            std::unique_lock<std::mutex> hold(gate->lock);
            gate->opened.wait(hold, [] { return gate->open; });
        }
        // The message is forwarded to the earlier handler only after any wait, so a held line is
        // emitted once it is released.
        if (gate->previous) gate->previous(type, context, text);
    }

    static DiagnosticGate* gate;
    QtMessageHandler previous = nullptr;
    std::mutex lock;
    std::condition_variable opened;  // guarded by lock
    bool open = false;               // guarded by lock
};
DiagnosticGate* DiagnosticGate::gate = nullptr;

// The template's copy of img/a.png clashes with the project's copy. The worker's copy warning then
// trips the gate, which keeps the export running while the other entries are tried.
TEST_F(ExportFrontEndTest, RefusesWhileAnExportRuns) {
    openProject();
    chosen = q(root.path() / "exports");
    // The project's img/a.png is in the template too: the job stops at the warning about it.
    root.write("apps/CreateExe/Data/img/a.png", "from the template");
    DiagnosticGate gate;
    window->daochugongcheng();
    ASSERT_TRUE(afterStaging());
    ASSERT_TRUE(exports().anyRunning());

    window->daochugongcheng();
    window->daochuWeb();
    window->daochuAll();
    EXPECT_EQ(boxes.count(QStringLiteral("警告/工程正在导出中！")), 3) << boxes.join("; ").toStdString();
    // Called directly rather than from a menu entry, the refusal goes to the log instead of a box.
    window->exportExe(chosen, false);
    EXPECT_TRUE(log().contains(QStringLiteral("工程正在导出中！")));

    gate.release();
    ASSERT_TRUE(waitForLog(QStringLiteral("exported 生成Linux应用（程序文件夹）成功！")));
    // A single "正在整理" line proves that none of the refused calls started a second job.
    EXPECT_EQ(log().count(QStringLiteral("正在整理导出文件：Linux 应用")), 1);
}

TEST_F(ExportFrontEndTest, AllPlatformChainWithTheWeixinSettings) {
    openProject();
    chosen = q(root.path() / "all");
    exporttest::fakeAndroidTools(apps());
    window->daochuAll();
    // The chosen folder is remembered for the whole chain as soon as it starts.
    EXPECT_EQ(exports().exportDir(), chosen);

    // The chain stops at the WeChat settings window until it is confirmed.
    ASSERT_TRUE(testsupport::waitUntil([this] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return exports().settingsWindow() && exports().settingsWindow()->isVisible();
    }));
    Wxset* settings = exports().settingsWindow();
    // The spaces are kept as typed; project.config.json later holds " wx42 ".
    settings->lineEdit->setText(QStringLiteral(" wx42 "));
    // Index 1 is 横屏, which the exported game.json writes as "landscape".
    settings->comboBox->setCurrentIndex(1);
    settings->pushButton->click();
    EXPECT_FALSE(settings->isVisible());

    ASSERT_TRUE(confirmAndroidDialog()) << log().toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("所有平台导出任务完成")));
    const QString text = log();
    const QStringList order = {
        QStringLiteral("开始一键导出所有平台..."),
        QStringLiteral("生成Linux应用（程序文件夹）成功！"),
        QStringLiteral("生成网页Web（.html）成功！"),
        QStringLiteral("生成微信小游戏 [横屏] 成功！"),
        QStringLiteral("生成安卓 Debug 测试版 [竖屏] 应用（apk）成功！"),
        QStringLiteral("所有平台导出任务完成"),
    };
    // at only moves forward, so each line must appear after the one before it. std::max keeps a
    // missing line (indexOf gives -1) from resetting the search to the start.
    int at = 0;
    for (const QString& line : order) {
        const int found = text.indexOf(line, at);
        EXPECT_GE(found, at) << line.toStdString() << "\n" << text.toStdString();
        at = std::max(at, found);
    }
    // Only one folder chooser is shown for the whole chain.
    EXPECT_EQ(captions.size(), 1);  // one folder for the whole chain
    // When the chain finishes, the step returns to 0 and the remembered folder is cleared.
    EXPECT_EQ(exports().exportStep(), 0);
    EXPECT_TRUE(exports().exportDir().isEmpty());

    const fs::path wx = root.path() / "all/exported_wx";
    // game.json is written with CRLF line ends and tab indents, while project.config.json uses LF
    // and four spaces.
    EXPECT_EQ(readFile(wx / "game.json"),
              "{\r\n\t\"deviceOrientation\": \"landscape\",\r\n\t\"renderer\": \"webgl2\"\r\n}\r\n");
    EXPECT_EQ(readFile(wx / "project.config.json"),
              "{\n    \"appid\": \" wx42 \",\n    \"projectname\": \"game\"\n}\n");
    EXPECT_TRUE(fs::exists(root.path() / "all/exported_html/runjs.js"));

    // The window keeps what was typed for the next time.
    window->daochuWeixin();
    // The same settings window object is shown again, still holding the earlier input.
    EXPECT_EQ(exports().settingsWindow(), settings);
    EXPECT_EQ(settings->lineEdit->text(), QStringLiteral(" wx42 "));
    EXPECT_EQ(settings->comboBox->currentText(), QStringLiteral("横屏"));
    // pushButton_2 closes the window without confirming, which is the cancel button the next test
    // uses.
    settings->pushButton_2->click();
}

TEST_F(ExportFrontEndTest, CancellingTheWeixinSettingsHaltsTheChain) {
    openProject();
    chosen = q(root.path() / "halted");
    exporttest::fakeAndroidTools(apps());
    window->daochuAll();
    ASSERT_TRUE(testsupport::waitUntil([this] {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        return exports().settingsWindow() && exports().settingsWindow()->isVisible();
    }));
    exports().settingsWindow()->pushButton_2->click();
    // Cancelling leaves the chain paused at step 3 with its folder still remembered.
    EXPECT_EQ(exports().exportStep(), 3);
    EXPECT_EQ(exports().exportDir(), chosen);

    // The next export takes the remembered folder and its result goes on with the Android step.
    window->daochuWeb();
    ASSERT_TRUE(confirmAndroidDialog()) << log().toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral("所有平台导出任务完成")));
    EXPECT_TRUE(fs::exists(root.path() / "halted/exported_Android/app-debug.apk"));
    EXPECT_EQ(captions.size(), 1);
    EXPECT_TRUE(fs::exists(root.path() / "halted/exported_html/runjs.js"));
}

}  // namespace
