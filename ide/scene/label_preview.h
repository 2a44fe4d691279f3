#pragma once
// The preview of a label: its box as the style sheet paints it, and its text laid out line by line as the game lays it
// out rather than with the font's own line spacing.
#include <QLabel>

class LabelPreview : public QLabel {
    Q_OBJECT
public:
    explicit LabelPreview(QWidget* parent = nullptr) : QLabel(parent) {}

    // The first line's top below the label's top, and the size in pixels that spaces the lines.
    void setTextLayout(double firstTop, double size);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double firstTop = 0;
    double size = 0;
};
