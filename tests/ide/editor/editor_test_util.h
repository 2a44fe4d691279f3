/*
 * Helpers for editor tests. They load text with an embedded cursor or selection mark into a
 * MycodeEdit and read the edit back in the same notation. They also list the search marks the edit
 * draws and send key events to a widget. setMarkedText and markedText use one notation, so a table
 * case can give its starting text and its expected text the same way.
 */
#pragma once
// Text with a cursor mark "^" or a selection "«…»" (the cursor stands at "»"), for tables of editor cases.
#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <string>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/code_theme.h"

namespace editortest {

// The « is removed first, so the » index found afterwards already counts in the mark-free text.
// For "a«bc»d" the anchor is 1, the position is 3 and the text becomes "abcd" with "bc" selected.
// With no mark at all, the cursor goes to the end of the text.
inline void setMarkedText(MycodeEdit& edit, const QString& marked) {
    QString text = marked;
    int anchor = text.indexOf(QChar(0x00AB));
    int position;
    if (anchor >= 0) {
        text.remove(anchor, 1);
        position = text.indexOf(QChar(0x00BB));
        text.remove(position, 1);
    } else {
        anchor = position = text.indexOf(QLatin1Char('^'));
        if (position >= 0)
            text.remove(position, 1);
        else
            anchor = position = text.size();
    }
    edit.setText(text);
    QTextCursor cursor(edit.document());
    cursor.setPosition(anchor);
    // Placing the anchor first and then moving with KeepAnchor leaves the cursor on the » side,
    // even when » comes before « in the text.
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    edit.setTextCursor(cursor);
}

inline std::string markedText(const MycodeEdit& edit) {
    QString text = edit.toPlainText();
    const QTextCursor cursor = edit.textCursor();
    if (cursor.hasSelection()) {
        // The end mark goes in before the start mark, so inserting at the start cannot shift the
        // end offset it was computed from.
        text.insert(cursor.selectionEnd(), QChar(0x00BB));
        text.insert(cursor.selectionStart(), QChar(0x00AB));
    } else {
        text.insert(cursor.position(), QLatin1Char('^'));
    }
    return text.toStdString();
}

// The search marks the editor draws, as "start-end" ranges in document order, the current hit followed by "*":
// "0-3* 8-11". Characters that carry a background of their own are listed after "painted:".
inline std::string searchMarks(const MycodeEdit& edit) {
    // Marks are recognised only by their background colour in the theme of the current night-mode
    // setting; any other extra selection is skipped.
    const EditorTheme& theme = editorTheme(readNightMode());
    std::string marks;
    for (const QTextEdit::ExtraSelection& selection : edit.extraSelections()) {
        const QColor colour = selection.format.background().color();
        if (colour != theme.searchMark && colour != theme.currentSearchHit) continue;
        if (!marks.empty()) marks += ' ';
        marks += std::to_string(selection.cursor.selectionStart()) + "-" +
                 std::to_string(selection.cursor.selectionEnd()) + (colour == theme.currentSearchHit ? "*" : "");
    }
    int painted = 0;
    // This counts characters whose own character format has a brush with nonzero alpha, as opposed
    // to extra selections.
    for (QTextBlock block = edit.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QBrush background = it.fragment().charFormat().background();
            if (background.style() != Qt::NoBrush && background.color().alpha() > 0) painted += it.fragment().length();
        }
    if (painted > 0) marks += " painted:" + std::to_string(painted);
    return marks;
}

inline void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QString& text = QString()) {
    // A release follows each press, so widgets that react to either event see a complete
    // keystroke.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &event);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

inline void type(QWidget* widget, const QString& text) {
    // Each character is sent as its own key event with key code 0, so only the event text carries
    // the character.
    for (QChar c : text) press(widget, 0, Qt::NoModifier, QString(c));
}

}  // namespace editortest
