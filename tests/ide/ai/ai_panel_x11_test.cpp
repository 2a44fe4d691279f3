// The AI panel in a real X11 window: a long error message wraps at the panel's edge instead of running past it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>

#include "ide/ai/AiChatWidget.h"
#include "ide/ai/AiService.h"
#include "ide/ai/ChatInputEdit.h"
#include "tests/ide/ai/ai_test_util.h"
#include "tests/ide/ai/chat_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

using namespace aitest;

namespace {

TEST(AiPanelWindow, RefusedKeyMessageWrapsAtThePanelsEdge) {
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    // HOME and the XDG folders are the test main's private ones; Qt's temporary files go to this test's folder.
    testsupport::TempDir tmp;
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.str()));
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // the key goes to the private file store
    int argc = 1;
    char name[] = "ai_panel_x11_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    ChatServer server;
    server.setChatReply({401, R"({"error":{"message":"No auth credentials found"}})", 0});
    QSettings().setValue(QLatin1String(kAiBaseUrlSetting), q(server.baseUrl()));
    AiChatWidget panel;
    panel.resize(350, 700);  // as beside the main window
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    panel.apiKeyEdit->setText("sk-wrong");
    panel.inputEdit->setPlainText(QStringLiteral("写一个小游戏"));
    panel.sendButton->click();
    QTextBrowser* view = panel.chatView;
    ASSERT_TRUE(processEventsUntil([&] { return view->toPlainText().contains(QStringLiteral("身份验证失败 (401)")); }));
    QApplication::processEvents();

    // Nothing of it lies past the right edge: no sideways scrolling, and its lines are as wide as the view at most.
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    QTextBlock block = view->document()->firstBlock();
    while (block.isValid() && !block.text().contains(QStringLiteral("身份验证失败"))) block = block.next();
    ASSERT_TRUE(block.isValid());
    ASSERT_NE(block.layout(), nullptr);
    EXPECT_GT(block.layout()->lineCount(), 1);
    for (int i = 0; i < block.layout()->lineCount(); ++i)
        EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), view->viewport()->width()) << "line " << i;
    QSettings().remove(QLatin1String(kAiBaseUrlSetting));
}

}  // namespace
