/*
 * Turns Enter or keypad Enter without Shift into enterPressed and consumes it; every other key,
 * Shift+Enter included, edits normally.
 */
#include "ide/ai/ChatInputEdit.h"

#include <QKeyEvent>

void ChatInputEdit::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        emit enterPressed();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}
