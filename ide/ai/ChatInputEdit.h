#pragma once
#include <QTextEdit>

// The question box of the AI panel: Enter sends, Shift+Enter breaks the line.
class ChatInputEdit : public QTextEdit {
    Q_OBJECT
public:
    using QTextEdit::QTextEdit;

signals:
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
