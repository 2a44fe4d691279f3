/*
 * Turns both Enter keys into one signal and passes every other key to the normal line-edit
 * handling.
 */
#include "ide/search/MyLineEdit.h"

#include <QDebug>
#include <QKeyEvent>

void MyLineEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        qDebug() << "Enter key pressed!";
        emit enterClick();
        // Returning here keeps the base class from also handling the key.
        return;
    }
    QLineEdit::keyPressEvent(event);
}
