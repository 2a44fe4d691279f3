// The main window's AI button opens and closes the side panel along the right edge; the panel is made when first asked
// for.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextDocument>

#include "ide/ai/AiChatWidget.h"
#include "ide/ai/AiService.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/ai/chat_server.h"
#include "tests/support/qt_wait.h"

namespace {

// Showing the panel asks for the model list: let it fail on the loopback address.
void serviceOnAClosedPort() {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QSettings().setValue(QLatin1String(kAiBaseUrlSetting),
                         QStringLiteral("http://127.0.0.1:%1").arg(aitest::closedPort()));
}

TEST(AiWindow, ButtonTogglesTheSidePanel) {
    serviceOnAClosedPort();
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    // Made on first use, not with the window.
    EXPECT_TRUE(window.findChildren<AiChatWidget*>().isEmpty());
    ASSERT_NE(window.aiChat(), nullptr);
    EXPECT_TRUE(window.aiChat()->isHidden());
    EXPECT_EQ(window.findChildren<AiChatWidget*>().size(), 1);
    auto* splitter = qobject_cast<QSplitter*>(window.aiChat()->parentWidget());
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->objectName(), "splitter_2");
    EXPECT_EQ(splitter->widget(splitter->count() - 1), window.aiChat());

    window.updateAiPanelGeometry();  // hidden: nothing moves
    EXPECT_TRUE(window.aiChat()->isHidden());

    auto* button = window.findChild<QPushButton*>("btAI");
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_TRUE(window.aiChat()->isVisible());
    EXPECT_EQ(window.aiChat()->geometry(), QRect(window.width() - 350, 70, 350, window.height() - 70));
    EXPECT_TRUE(button->styleSheet().contains("layout-sidebar-right.png"));
    button->click();
    EXPECT_TRUE(window.aiChat()->isHidden());
    EXPECT_TRUE(button->styleSheet().contains("layout-sidebar-right-off.png"));
    QSettings().remove(QLatin1String(kAiBaseUrlSetting));
}

// Hiding and showing the panel again passes its view through several widths; a long conversation is not laid out
// again for each (seconds for a few megabytes), and its lines still end within the view.
TEST(AiWindow, ShowingThePanelAgainKeepsALongConversationsLayout) {
    serviceOnAClosedPort();
    MainWindow window;
    window.resize(1200, 800);
    window.show();
    auto* button = window.findChild<QPushButton*>("btAI");
    ASSERT_NE(button, nullptr);
    button->click();
    QString answer;
    for (int i = 0; answer.size() < 400000; ++i)
        answer += QStringLiteral("第 %1 行：var x%1 = call(%1); // 说明，一行长得要在面板里折一次的文字\n").arg(i);
    AiChatWidget* panel = window.aiChat();
    QTextDocument* doc = panel->chatView->document();
    panel->appendMessage(QStringLiteral("AI"), answer);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return doc->characterCount() > answer.size(); }, 60000));
    ASSERT_TRUE(testsupport::processEventsUntilQuiet(10000));

    int layouts = 0;
    QObject::connect(doc->documentLayout(), &QAbstractTextDocumentLayout::update, [&] { ++layouts; });
    for (int round = 0; round < 2; ++round) {
        button->click();
        ASSERT_TRUE(panel->isHidden());
        button->click();
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(testsupport::processEventsUntilQuiet(10000));
    }
    EXPECT_EQ(layouts, 0);
    QTextBrowser* view = panel->chatView;
    EXPECT_EQ(view->lineWrapColumnOrWidth(), view->viewport()->width());
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0);
    QSettings().remove(QLatin1String(kAiBaseUrlSetting));
}

}  // namespace
