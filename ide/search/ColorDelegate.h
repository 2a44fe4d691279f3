#pragma once
#include <QStyledItemDelegate>

// Paints the rows of the search results and of the problems list: the marked occurrence of highlightText on a blue
// box, "head:" in grey, a leading "[kind]" in red.
class ColorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QString highlightText;
};
