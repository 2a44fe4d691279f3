#pragma once
// The preview of one scene element on the editor's canvas: a box with a background colour and an optional image
// tinted by that colour.
#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>

class BorderImage : public QLabel {
    Q_OBJECT
public:
    explicit BorderImage(QWidget* parent = nullptr);

    // The picture as read from its file; a null one keeps what is shown.
    void setImage(const QPixmap& loaded);
    void setColor(const QString& text);
    void clearImage();
    // The image tinted by the colour, scaled to the widget's current size.
    QPixmap drawSkin() const;

    bool hasImage = false;
    bool hasColor = false;
    QPixmap image;
    QColor color;
    QString colorText;
};
