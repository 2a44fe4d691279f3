// The main window's AI button opens and closes the side panel along the right edge; the panel is made when first asked
// for.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QSettings>
#include <QSplitter>

#include "ide/ai/AiChatWidget.h"
#include "ide/ai/AiService.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/ai/chat_server.h"

namespace {

TEST(AiWindow, ButtonTogglesTheSidePanel) {
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Showing the panel asks for the model list: let it fail on the loopback address.
    QSettings().setValue(QLatin1String(kAiBaseUrlSetting),
                         QStringLiteral("http://127.0.0.1:%1").arg(aitest::closedPort()));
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

}  // namespace
