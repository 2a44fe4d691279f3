#include "ide/scene/scene_canvas.h"

#include <QPaintEvent>
#include <QPainter>

void SceneCanvas::paintEvent(QPaintEvent* event) {
    constexpr int step = 20;
    const QRect area = event->rect();
    QPainter painter(this);
    painter.fillRect(area, palette().window());
    const QColor dark = palette().color(QPalette::Mid);
    const QColor light = palette().color(QPalette::Light);
    // Sunken one-pixel lines as the frames drew them: a dark line with a light one below or to its right.
    for (int y = area.top() / step * step; y <= area.bottom(); y += step) {
        painter.setPen(dark);
        painter.drawLine(area.left(), y, area.right(), y);
        painter.setPen(light);
        painter.drawLine(area.left(), y + 1, area.right(), y + 1);
    }
    for (int x = area.left() / step * step; x <= area.right(); x += step) {
        painter.setPen(dark);
        painter.drawLine(x, area.top(), x, area.bottom());
        painter.setPen(light);
        painter.drawLine(x + 1, area.top(), x + 1, area.bottom());
    }
}
