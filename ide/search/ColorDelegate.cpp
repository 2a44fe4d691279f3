/*
 * Paints each tree row itself from its display text, choosing one of three layouts. A row holding
 * highlightText inside the "&c(&c"/"c&)c&" marker is drawn without the marker, with the match on a
 * translucent box. A row without ':' is drawn as it is. Any other row is split at its first colon
 * into a grey head and a tail whose leading bracketed part is red. Selection and hover change only
 * the background and the default pen.
 */
#include "ide/search/ColorDelegate.h"

#include <QPainter>

void ColorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QString text = index.data(Qt::DisplayRole).toString();
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    const QRect rect = option.rect;
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(rect, QColor(9, 71, 113));
        painter->setPen(Qt::white);
    } else {
        if (option.state & QStyle::State_MouseOver) painter->fillRect(rect, QColor(42, 45, 46));
        painter->setPen(QColor(204, 204, 204));
    }
    const QFontMetrics metrics = painter->fontMetrics();
    int x = rect.left() + 5;
    // Centres the text vertically: with top 0, bottom 19, ascent 12 and descent 3 the baseline is
    // (19 + 12 - 3 + 1) / 2 = 14.
    const int baseline = rect.top() + (rect.bottom() - rect.top() + metrics.ascent() - metrics.descent() + 1) / 2;
    // Built from the current highlightText, so a row marked for another search text falls through
    // to the other two layouts.
    const QString marker = QStringLiteral("&c(&c") + highlightText + QStringLiteral("c&)c&");
    const int at = text.indexOf(marker);
    if (at >= 0) {
        const QString before = text.left(at);
        painter->drawText(x, baseline, before);
        x += metrics.horizontalAdvance(before);
        const int boxWidth = metrics.horizontalAdvance(highlightText);
        painter->fillRect(x, rect.top() + (rect.height() - metrics.height()) / 2, boxWidth, metrics.height(),
                          QColor(0, 122, 204, 102));
        painter->drawText(x, baseline, highlightText);
        // The 10 skips both five-character marker halves after the match, leaving the text that
        // followed the marked occurrence.
        painter->drawText(x + boxWidth, baseline, text.mid(at + highlightText.size() + 10));
    } else if (!text.contains(QLatin1Char(':'))) {
        painter->drawText(x, baseline, text);
    } else {
        const int colon = text.indexOf(QLatin1Char(':'));
        const QString head = text.left(colon + 1);
        const QString tail = text.mid(colon + 1).trimmed();
        painter->setPen(QColor(133, 133, 133));
        painter->drawText(x, baseline, head);
        x += metrics.horizontalAdvance(head) + 5;
        const int close = tail.indexOf(QLatin1Char(']'));
        // Only a tail that starts with '[' and holds a ']' gets the red part: "[E] bad" draws
        // "[E]" red and " bad" in the normal grey.
        if (tail.startsWith(QLatin1Char('[')) && close >= 0) {
            const QString kind = tail.left(close + 1);
            painter->setPen(QColor(244, 71, 71));
            painter->drawText(x, baseline, kind);
            painter->setPen(QColor(204, 204, 204));
            painter->drawText(x + metrics.horizontalAdvance(kind), baseline, tail.mid(close + 1));
        } else {
            painter->setPen(QColor(204, 204, 204));
            painter->drawText(x, baseline, tail);
        }
    }
    // Undoes the pen and render hint set above, so the next row starts from the painter's earlier
    // state.
    painter->restore();
}
