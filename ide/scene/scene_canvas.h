#pragma once
// The preview canvas. Its 20-pixel grid is painted here rather than built from a thousand line frames, which keeps
// opening a scene tab fast; the previews are child widgets above it.
#include <QWidget>

class SceneCanvas : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};
