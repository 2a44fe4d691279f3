#pragma once
// A test of the IDE's main window as a user sees it: a real X11 window, shown and exposed, in a temporary working
// folder, with the dialogs answered and recorded.
#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QTest>
#include <memory>

#include "ide/platform/dialogs.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_application.h"

namespace testsupport {

class X11WindowTest : public ::testing::Test {
protected:
    // Text questions get answer, information boxes are recorded in boxes, yes/no questions get Yes.
    void SetUp() override {
        x11Application();
        QDir::setCurrent(root);  // 新建工程 keeps its choices in ./config.ini
        dialogs::setTextHandler([this](QWidget*, const QString&, const QString&) { return answer; });
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + ":" + text; });
        dialogs::setQuestionHandler([](QWidget*, const QString&, const QString&) { return QMessageBox::Yes; });
        window = std::make_unique<MainWindow>();
        window->resize(1200, 800);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        window.reset();
        dialogs::setTextHandler({});
        dialogs::setInformationHandler({});
        dialogs::setQuestionHandler({});
        QDir::setCurrent(QDir::rootPath());
    }

    TempDir dir;
    QString root = QString::fromStdString(dir.str());
    std::unique_ptr<MainWindow> window;
    QString answer;
    QStringList boxes;
};

}  // namespace testsupport
