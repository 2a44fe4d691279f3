/*
 * Builds the page the editor area shows while it is empty, and recolours icons. makeWelcomePage
 * stacks a stretch, a single-tone logo, three rows of action and shortcut labels, then another
 * stretch, so the block sits centred vertically. Every child is parented to the returned page, and
 * the caller owns the page. tintIcon recolours any image by painting over its opaque pixels. The
 * two functions share no state.
 */
#include "ide/shell/welcome_page.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

QWidget* makeWelcomePage() {
    auto* welcomePage = new QWidget();
    welcomePage->setObjectName("welcomePage");
    // The #welcomePage selector gives the background to the page alone and not to its children,
    // while the QLabel rule reaches every label on the page.
    welcomePage->setStyleSheet(
        "QWidget#welcomePage {    background-color: #373738;    border: none; }QLabel { background: transparent; "
        "color: #cccccc; }");
    auto* layout = new QVBoxLayout(welcomePage);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();

    auto* logo = new QLabel(welcomePage);
    logo->setObjectName("welcomeLogo");
    logo->setAlignment(Qt::AlignCenter);
    // If the resource fails to load, the label is still added but stays empty, so the rows below
    // keep their place.
    const QPixmap image(":/img/logow.png");
    if (!image.isNull()) {
        // The image is fitted inside 240×240 and keeps its proportions, so a 480×320 image becomes
        // 240×160.
        const QPixmap scaled = image.scaled(240, 240, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmap tinted(scaled.size());
        tinted.fill(Qt::transparent);
        QPainter painter(&tinted);
        // Source copies the logo's alpha exactly. SourceIn then paints the fill only where that
        // alpha is set, so the shape and its soft edges survive and every colour becomes #2d2d2d.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawPixmap(0, 0, scaled);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), QColor("#2d2d2d"));
        // The painter has to release the pixmap before the label is given it.
        painter.end();
        logo->setPixmap(tinted);
    }
    layout->addWidget(logo, 0, Qt::AlignCenter);
    layout->addSpacing(30);

    const QPair<QString, QString> hints[] = {
        {QStringLiteral("对话 AI 助手"), QStringLiteral("Ctrl + I")},
        {QStringLiteral("新建工程文件"), QStringLiteral("Ctrl + N")},
        {QStringLiteral("打开工程目录"), QStringLiteral("Ctrl + O")},
    };
    // A stretch on each side of a row centres that row's description and key on their own.
    for (const auto& hint : hints) {
        auto* row = new QHBoxLayout();
        row->addStretch();
        auto* description = new QLabel(hint.first, welcomePage);
        description->setStyleSheet("color: #888888; font-size: 13px; background: transparent;");
        row->addWidget(description);
        row->addSpacing(20);
        auto* key = new QLabel(hint.second, welcomePage);
        key->setStyleSheet(
            "color: #cccccc; background: #2d2d2d; padding: 3px 8px; border-radius: 4px; font-family: 'Consolas';");
        row->addWidget(key);
        row->addStretch();
        layout->addLayout(row);
    }
    layout->addStretch();
    return welcomePage;
}

// Paints straight onto the loaded pixmap. SourceIn keeps each pixel's alpha and replaces its
// colour. A path that fails to load yields an empty QIcon.
QIcon tintIcon(const QString& path, const QColor& color) {
    QPixmap pixmap(path);
    if (pixmap.isNull()) return QIcon();
    QPainter painter(&pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(pixmap.rect(), color);
    painter.end();
    return QIcon(pixmap);
}
