#include "ide/scene/border_image.h"

#include <QPainter>

BorderImage::BorderImage(QWidget* parent) : QLabel(parent), colorText(QStringLiteral("#ffffff")) {
    color.setNamedColor(colorText);
    setStyleSheet(QStringLiteral("QLabel { background-color: white;}"));
}

void BorderImage::setColor(const QString& text) {
    // As the compiled scene gives it to the game: a value Qt's colour names do not take is opaque black.
    color = text.isEmpty() ? QColor(Qt::white) : QColor(text);
    if (!color.isValid()) color = QColor(Qt::black);
    const QString value = color.alpha() == 255 ? color.name() : color.name(QColor::HexArgb);
    hasColor = true;
    colorText = value;
    if (hasImage) {
        setStyleSheet(QStringLiteral("QLabel { background-color: transparent; }"));
        setPixmap(drawSkin());
    } else {
        setStyleSheet(QStringLiteral("QLabel { background-color: ") + value + QStringLiteral("; }"));
    }
}

void BorderImage::setImage(const QPixmap& loaded) {
    if (loaded.isNull()) return;
    hasImage = true;
    image = loaded;
    if (hasColor) {
        setStyleSheet(QStringLiteral("QLabel { background-color: transparent; }"));
        setPixmap(drawSkin());
    } else {
        setPixmap(image);
    }
}

void BorderImage::clearImage() {
    hasImage = false;
    setPixmap(QPixmap());
    if (hasColor) setStyleSheet(QStringLiteral("QLabel { background-color: ") + colorText + QStringLiteral("; }"));
}

QPixmap BorderImage::drawSkin() const {
    const int w = width(), h = height();
    if (image.isNull() || w <= 0 || h <= 0) return QPixmap();
    // Scaled to the box first (nearest pixel), then tinted: the same pixels as tinting the whole picture, without
    // painting every pixel of a picture that may be far larger than its box.
    const QPixmap source =
        image.size() == QSize(w, h) ? image : image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPixmap canvas(source.size());
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(canvas.rect(), color);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawPixmap(0, 0, source);
    painter.setCompositionMode(QPainter::CompositionMode_Multiply);
    painter.drawPixmap(0, 0, source);
    painter.end();
    return canvas;
}
