// The title bar's menus, the window's shortcuts, the build-configuration box and the help entries.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/shell/help.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/url_recorder.h"

namespace {

QStringList warnings;
void collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtDebugMsg) warnings << text;
}

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        warnings.clear();
        const QtMessageHandler previous = qInstallMessageHandler(collect);
        window = std::make_unique<MainWindow>();
        qInstallMessageHandler(previous);
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + ":" + text; });
        dialogs::setQuestionHandler([this](QWidget*, const QString&, const QString& text) {
            boxes << text;
            return QMessageBox::No;
        });
    }
    void TearDown() override {
        dialogs::setInformationHandler({});
        dialogs::setQuestionHandler({});
        dialogs::setOpenFileHandler({});
        window.reset();
    }
    QMenuBar* bar() { return window->findChild<QMenuBar*>(); }
    // Shows the window and puts the focus inside it, where the window's keys work.
    void activate() {
        window->show();
        QApplication::setActiveWindow(window.get());
        window->findChild<QTreeView*>("treeViewGc")->setFocus();
        QApplication::processEvents();
    }
    QWidget* bottomPanel() { return window->findChild<QWidget*>("widget"); }

    std::unique_ptr<MainWindow> window;
    QStringList boxes;
};

TEST_F(Menus, SixMenusWithTheirEntriesInOrderAndEveryEntryConnected) {
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("\n").toStdString();
    QStringList titles;
    for (QAction* action : bar()->actions()) titles << action->text();
    EXPECT_EQ(titles, QStringList({"文件(&F)", "编辑(&E)", "查看(&V)", "调试(&D)", "构建(&B)", "帮助(&H)"}));

    const auto entries = [&](int menu) {
        QStringList texts;
        for (QAction* action : bar()->actions().at(menu)->menu()->actions())
            if (action->isVisible())
                texts << action->text() +
                             (action->shortcut().isEmpty() ? "" : " [" + action->shortcut().toString() + "]");
        return texts;
    };
    EXPECT_EQ(entries(0), QStringList({"新建工程 [Ctrl+N]", "打开工程 [Ctrl+O]", "关闭工程", "", "打开文件",
                                       "保存文件 [Ctrl+S]", "另存为... [Ctrl+Shift+S]", "", "退出"}));
    EXPECT_EQ(entries(1),
              QStringList({"剪切     Ctrl+X", "复制     Ctrl+C", "粘贴     Ctrl+V", "", "文件搜索     Ctrl+F",
                           "全局搜索     Ctrl+Shift+F", "", "设置书签     Ctrl+k", "查找书签     F2"}));
    EXPECT_EQ(entries(2), QStringList({"切换面板     Alt+2", "辅助侧栏     Ctrl+I"}));
    EXPECT_EQ(entries(3), QStringList({"游戏调试     F5", "游戏运行     Ctrl+F5"}));
    EXPECT_EQ(entries(4), QStringList({"Linux 应用 (程序文件夹)", "网页 Web (.html)", "", "微信小游戏", "",
                                       "安卓应用 (.apk)", "", "一键生成全平台应用"}));
    EXPECT_EQ(entries(5), QStringList({"游戏市场", "", "开发文档", "帮助文档", "", "更新最新版本", "更新游戏源码", "",
                                       "更新安卓打包环境", "", "关于"}));
    // 新建文件 only while a project is open.
    EXPECT_FALSE(window->titleMenus().newFileAction->isVisible());

    // Every export entry reaches its export, which asks for a project first.
    for (int i : {0, 1, 3, 5, 7}) bar()->actions().at(4)->menu()->actions().at(i)->trigger();
    EXPECT_EQ(boxes.count(QStringLiteral("警告:请先打开工程")), 5) << boxes.join("; ").toStdString();
}

TEST_F(Menus, WindowKeysReachTheirButtonsAndSlotsFromAnyChild) {
    activate();
    QStringList clicked;
    for (const char* name : {"btStar", "btDebug", "btJieping", "btRpa"}) {
        auto* button = window->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr);
        QObject::connect(button, &QPushButton::clicked, [&clicked, name] { clicked << name; });
    }
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);

    QTest::keyClick(focus, Qt::Key_F5, Qt::ShiftModifier);
    QTest::keyClick(focus, Qt::Key_F5);
    QTest::keyClick(focus, Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(focus, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(clicked, QStringList({"btStar", "btDebug", "btJieping", "btRpa"}));
    // The run button's own key animates a click, which lands a moment later.
    QTest::keyClick(focus, Qt::Key_F5, Qt::ControlModifier);
    QElapsedTimer waited;
    waited.start();
    while (clicked.size() < 5 && waited.elapsed() < 5000) QTest::qWait(10);
    EXPECT_EQ(clicked.value(4), "btStar");

    // Alt+2 only shows the panel; Esc hides it.
    bottomPanel()->hide();
    QTest::keyClick(focus, Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(bottomPanel()->isVisible());
    QTest::keyClick(focus, Qt::Key_2, Qt::AltModifier);
    EXPECT_TRUE(bottomPanel()->isVisible());
    QTest::keyClick(focus, Qt::Key_Escape);
    EXPECT_FALSE(bottomPanel()->isVisible());
    // The View entry with the same key text toggles it.
    QAction* toggle = bar()->actions().at(2)->menu()->actions().at(0);
    toggle->trigger();
    EXPECT_TRUE(bottomPanel()->isVisible());
    toggle->trigger();
    EXPECT_FALSE(bottomPanel()->isVisible());

    QTest::keyClick(focus, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(bottomPanel()->isVisible());
    EXPECT_EQ(window->findChild<QTabWidget*>("tabWidget")->currentIndex(), 2);

    boxes.clear();
    QPlainTextEdit* output = window->findChild<QPlainTextEdit*>("outputView");
    output->clear();
    QTest::keyClick(focus, Qt::Key_F9, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(output->toPlainText().contains("删除所有断点") || boxes.join("").contains("删除所有断点"));

    // Menu keys: a new project, opening a project.
    QStringList captions;
    dialogs::setOpenFileHandler([&](QWidget*, const QString& caption, const QString&) {
        captions << caption;
        return QString();
    });
    QTest::keyClick(focus, Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(captions, QStringList{"打开工程"});
    QTest::keyClick(focus, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(window->newProjectWindow()->isVisible());
    window->newProjectWindow()->hide();
}

TEST_F(Menus, BuildConfigurationBoxSetsTheReleaseFlag) {
    QComboBox* box = window->titleMenus().buildConfigCombo;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->currentText(), "编译配置[Debug]");
    EXPECT_EQ(box->count(), 2);
    EXPECT_FALSE(window->isRelease());
    for (int round = 0; round < 2; ++round) {
        box->setCurrentIndex(1);
        EXPECT_TRUE(window->isRelease());
        box->setCurrentIndex(0);
        EXPECT_FALSE(window->isRelease());
    }
    window->onBuildConfigChanged(7);
    EXPECT_FALSE(window->isRelease());
}

TEST_F(Menus, HelpPagesDocumentAndAboutBox) {
    testsupport::UrlRecorder web;
    QDesktopServices::setUrlHandler("https", &web, "open");
    window->onhelpMarketAction();
    window->onhelpAPIAction();
    ASSERT_EQ(web.urls.size(), 2);
    EXPECT_EQ(web.urls.at(0).toString(QUrl::FullyEncoded).toStdString(),
              "https://www.plarnix.com/plarnix/index.html#/Market");
    EXPECT_EQ(web.urls.at(1).path(), "/plarnix/api/index.html");
    EXPECT_FALSE(help::openWebPage("http://[::1"));  // invalid: nothing opened
    EXPECT_EQ(web.urls.size(), 2);
    QDesktopServices::unsetUrlHandler("https");

    // The desktop's opener, as xdg-open behaves: it exits 0 when a program took the file, 3 when none can
    // ("no method available"). It records what it was asked to open once it has read its exit code, so a recorded
    // call is never answered with the next call's code.
    testsupport::TempDir dir;
    const std::filesystem::path opener = dir.write("bin/xdg-open",
                                                   "#!/bin/sh\n"
                                                   "code=\"$(cat \"$(dirname \"$0\")/code\")\"\n"
                                                   "echo \"$1\" >> \"$(dirname \"$0\")/opened\"\n"
                                                   "exit \"$code\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.str() + "/bin:") + path);
    const auto opened = [&] { return QString::fromStdString(testsupport::readFile(dir.path() / "bin/opened")); };
    const auto lastLine = [&] { return window->outputView()->document()->lastBlock().previous().text(); };

    // No help.pdf beside the program: a red line in the output panel, nothing opened, no box.
    const QString helpPath = QString::fromStdString(dir.str() + "/help.pdf");
    appfolder::setPath(QString::fromStdString(dir.str()));
    window->onhelpPdfAction();
    EXPECT_TRUE(boxes.isEmpty());
    const QTextBlock line = window->outputView()->document()->lastBlock().previous();
    EXPECT_EQ(line.text(), "错误：找不到帮助文档：" + helpPath);
    EXPECT_EQ(line.begin().fragment().charFormat().foreground().color(), QColor(244, 71, 71));

    // A viewer opens it: nothing is said. No viewer: a red line says so and where the file is.
    dir.write("help.pdf", "%PDF");
    dir.write("bin/code", "0");
    window->onhelpPdfAction();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return opened() == helpPath + "\n"; }, 10000))
        << opened().toStdString();
    dir.write("bin/code", "3");
    window->onhelpPdfAction();
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return lastLine() != line.text(); }, 10000));
    appfolder::setPath(QString());
    qputenv("PATH", path);
    EXPECT_EQ(opened(), helpPath + "\n" + helpPath + "\n");
    EXPECT_EQ(lastLine(), "错误：没有程序打开帮助文档（找不到 PDF 阅读器）。帮助文档在：" + helpPath);
    EXPECT_EQ(window->outputView()->document()->lastBlock().previous().previous().text(), line.text());
    EXPECT_EQ(
        window->outputView()->document()->lastBlock().previous().begin().fragment().charFormat().foreground().color(),
        QColor(244, 71, 71));

    const QString about = help::aboutText("", QDate(2031, 5, 1));
    EXPECT_TRUE(about.contains("版本：1.0.0.0"));
    EXPECT_TRUE(about.contains("2031"));
    EXPECT_TRUE(help::aboutText("2.3.4.5", QDate(2031, 5, 1)).contains("版本：2.3.4.5"));
    QCoreApplication::setApplicationVersion("");
    window->onhelpAboutAction();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).startsWith("关于:"));
    EXPECT_TRUE(boxes.at(0).contains("版本：1.0.0.0"));
}

}  // namespace
