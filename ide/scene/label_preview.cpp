#include "ide/scene/label_preview.h"

#include <QPainter>

void LabelPreview::setTextLayout(double top, double pixels) {
    if (top == firstTop && pixels == size) return;
    firstTop = top;
    size = pixels;
    update();
}

void LabelPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    if (text().isEmpty()) return;
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    // Each line starts at the left edge; the baselines lie 0.8 of the size below the line's top, and each line's top
    // 0.8 of the size and 10 pixels below the one before.
    double baseline = firstTop + size * 0.8;
    for (const QString& line : text().split(QLatin1Char('\n'))) {
        painter.drawText(QPointF(0, baseline), line);
        baseline += size * 0.8 + 10;
    }
}
