#pragma once
// Stand-ins for the AI chat side panel and its client; the panel is never created yet.
#include <QWidget>

class DeepSeekMcpService;

class AiChatWidget : public QWidget {
    Q_OBJECT
public:
    explicit AiChatWidget(QWidget* parent = nullptr) : QWidget(parent) {}
};

// Keeps a shown panel along the right edge of the window, below the title rows.
inline void placeAiPanel(QWidget* panel, const QWidget* window) {
    if (!panel || !panel->isVisible()) return;
    panel->setGeometry(window->width() - 350, 70, 350, window->height() - 70);
    panel->raise();
}
