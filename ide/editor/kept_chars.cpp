#include "ide/editor/kept_chars.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextDocument>
#include <QTextObjectInterface>

namespace keptchars {

namespace {

QString label(ushort code) {
    switch (code) {
        case 0x0000:
            return QStringLiteral("NUL");
        case 0x000D:
            return QStringLiteral("CR");
        case 0x2028:
            return QStringLiteral("LS");
        case 0x2029:
            return QStringLiteral("PS");
        default:
            return QString::number(code, 16).toUpper();
    }
}

QFont labelFont(const QTextDocument* document) {
    QFont font = document->defaultFont();
    font.setPointSizeF(font.pointSizeF() > 0 ? font.pointSizeF() * 0.7 : 8);
    return font;
}

class Painter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    QSizeF intrinsicSize(QTextDocument* document, int, const QTextFormat& format) override {
        const QFontMetricsF text(document->defaultFont());
        const QFontMetricsF small(labelFont(document));
        const qreal width = small.horizontalAdvance(label(ushort(format.intProperty(kCodeProperty)))) + 4;
        return QSizeF(width, text.height());
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int,
                    const QTextFormat& format) override {
        painter->save();
        const QColor colour(128, 128, 128);
        painter->setPen(colour);
        painter->drawRoundedRect(rect.adjusted(0.5, 1.5, -0.5, -1.5), 2, 2);
        painter->setFont(labelFont(document));
        painter->drawText(rect, Qt::AlignCenter, label(ushort(format.intProperty(kCodeProperty))));
        painter->restore();
    }
};

}  // namespace

bool isKept(QChar c) {
    switch (c.unicode()) {
        case 0x0000:
        case 0x000D:
        case 0x2028:
        case 0x2029:
        case 0xFDD0:
        case 0xFDD1:
            return true;
        default:
            return false;
    }
}

QTextCharFormat format(QChar c) {
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kCodeProperty, int(c.unicode()));
    return format;
}

int code(const QTextCharFormat& format) {
    return format.objectType() == kObjectType ? format.intProperty(kCodeProperty) : -1;
}

void registerPainter(QTextDocument* document) {
    static Painter painter;  // GUI thread; lives as long as the program, like the documents it draws for
    document->documentLayout()->registerHandler(kObjectType, &painter);
}

}  // namespace keptchars

#include "kept_chars.moc"
