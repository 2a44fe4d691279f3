// Key handling of the script editor: bracket and quote pairing, smart indent, Tab and Shift+Tab on selections,
// smart Home, Control scrolling and the clipboard keys.
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>

#include "ide/editor/MycodeEdit.h"

namespace {

const QString kIndent = QStringLiteral("    ");

int leadingSpaceCount(const QString& text) {
    int n = 0;
    while (n < text.size() && text.at(n).isSpace()) ++n;
    return n;
}

}  // namespace

// The plain text's character at a position, without copying the text: none past the end, and a line feed between
// blocks.
QChar MycodeEdit::characterAfter(int position) const {
    if (position < 0 || position >= document()->characterCount() - 1) return QChar();
    const QChar c = document()->characterAt(position);
    return c == QChar::ParagraphSeparator ? QChar(QLatin1Char('\n')) : c;
}

QString MycodeEdit::unindentLine(const QString& line) {
    QString result = line;
    for (int pass = 0; pass < 4 && !result.isEmpty(); ++pass) {
        if (result.at(0) == QLatin1Char(' '))
            result.remove(0, 1);
        else if (result.at(0) == QLatin1Char('\t'))
            result.replace(0, 1, QStringLiteral("   "));
        else
            break;
    }
    return result;
}

void MycodeEdit::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste)) return paste();
    if (e->matches(QKeySequence::Copy)) return copy();
    if (e->matches(QKeySequence::Cut)) return cut();

    const int key = e->key();
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    if (key == Qt::Key_Up && ctrlPressed) return scrollUp();
    if (key == Qt::Key_Down && ctrlPressed) return scrollDown();
    if (key == Qt::Key_End && ctrlPressed && !shift) return moveToDocumentEdge(true);
    if (key == Qt::Key_Home && !shift) return ctrlPressed ? moveToDocumentEdge(false) : smartHome();
    // The editing keys below insert through cursors, which a read-only editor does not stop.
    if (isReadOnly()) return QTextEdit::keyPressEvent(e);

    const QString typed = e->text();
    if (!typed.isEmpty()) {
        QTextCursor cursor = textCursor();
        const QChar after = characterAfter(cursor.position());
        auto insertPair = [&](const QString& pair) {
            cursor.insertText(pair);
            cursor.movePosition(QTextCursor::Left);
            setTextCursor(cursor);
        };
        if (typed == QLatin1String("{")) return insertPair(QStringLiteral("{}"));
        if (typed == QLatin1String("(")) return insertPair(QStringLiteral("()"));
        if (typed == QLatin1String("[")) return insertPair(QStringLiteral("[]"));
        if (typed == QLatin1String("'") || typed == QLatin1String("\"")) {
            if (after == typed.at(0)) {
                cursor.movePosition(QTextCursor::Right);
                setTextCursor(cursor);
                return;
            }
            return insertPair(typed + typed);
        }
        if ((typed == QLatin1String("}") || typed == QLatin1String(")") || typed == QLatin1String("]")) &&
            after == typed.at(0)) {
            cursor.movePosition(QTextCursor::Right);
            setTextCursor(cursor);
            return;
        }
    }

    if (key == Qt::Key_Backspace && !textCursor().hasSelection()) {
        QTextCursor cursor = textCursor();
        const QString around = QString(characterAfter(cursor.position() - 1)) + characterAfter(cursor.position());
        if (cursor.position() > 0 &&
            (around == QLatin1String("{}") || around == QLatin1String("()") || around == QLatin1String("[]") ||
             around == QLatin1String("''") || around == QLatin1String("\"\""))) {
            cursor.setPosition(cursor.position() - 1);
            cursor.setPosition(cursor.position() + 2, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            setTextCursor(cursor);
            return;
        }
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) highlightedCompletion.clear();
    if (key == Qt::Key_Backtab) return unindentSelection();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (completer && completer->popup()->isVisible()) {
            // The line break it inserts accepts the highlighted entry in textChanged.
            returnInPopup_ = true;
            QTextEdit::keyPressEvent(e);
            returnInPopup_ = false;
            return;
        }
        return autoIndent();
    }
    if (key == Qt::Key_Tab) return indentSelection();
    if (key == Qt::Key_Control) ctrlPressed = true;
    QTextEdit::keyPressEvent(e);
    lineNumberArea->update();
}

void MycodeEdit::scrollUp() {
    QScrollBar* bar = verticalScrollBar();
    bar->setSliderPosition(std::max(bar->minimum(), bar->sliderPosition() - 20));
    if (viewport()->height() <= cursorRect().top()) {
        const QTextCursor under = cursorForPosition(QPoint(viewport()->width() / 2, viewport()->height() - 15));
        if (!under.isNull()) setTextCursor(under);
    }
    lineNumberArea->update();
}

void MycodeEdit::scrollDown() {
    QScrollBar* bar = verticalScrollBar();
    bar->setSliderPosition(std::min(bar->maximum(), bar->sliderPosition() + 20));
    if (cursorRect().bottom() <= 0) {
        const QTextCursor under = cursorForPosition(QPoint(viewport()->width() / 2, 15));
        if (!under.isNull()) setTextCursor(under);
    }
    lineNumberArea->update();
}

// The move is reported like any other (status line, current-line band); completion follows text changes only.
void MycodeEdit::moveToDocumentEdge(bool end) {
    QTextCursor cursor = textCursor();
    cursor.movePosition(end ? QTextCursor::End : QTextCursor::Start);
    setTextCursor(cursor);
    lineNumberArea->update();
}

void MycodeEdit::smartHome() {
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const int lineStart = cursor.block().position();
    const int target = lineStart + leadingSpaceCount(cursor.block().text());
    cursor.setPosition(position == target ? lineStart : target);
    setTextCursor(cursor);
}

void MycodeEdit::autoIndent() {
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const QString left = cursor.block().text().left(position - cursor.block().position());
    const QString indent = left.left(leadingSpaceCount(left));
    if (position > 0 && characterAfter(position - 1) == QLatin1Char('{') &&
        characterAfter(position) == QLatin1Char('}')) {
        cursor.insertText(QStringLiteral("\n") + indent + kIndent + QStringLiteral("\n") + indent);
        cursor.movePosition(QTextCursor::Up);
        cursor.movePosition(QTextCursor::EndOfLine);
        setTextCursor(cursor);
        return;
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QTextEdit::keyPressEvent(&enter);
    QTextCursor after = textCursor();
    if (left.trimmed().endsWith(QLatin1Char('{')))
        after.insertText(indent + kIndent);
    else if (!indent.isEmpty())
        after.insertText(indent);
    setTextCursor(after);
    lineNumberArea->update();
}

void MycodeEdit::indentSelection() {
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        cursor.insertText(kIndent);
        setTextCursor(cursor);
        return;
    }
    const QString plain = toPlainText();
    const int start = cursor.selectionStart(), end = cursor.selectionEnd();
    const QString lead = plain.left(start).mid(plain.left(start).lastIndexOf(QLatin1Char('\n')) + 1);
    const int lineStart = start - lead.size();
    QStringList lines = (lead + plain.mid(start, end - start)).split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].isEmpty() || (i != 0 && i != lines.size() - 1)) lines[i].prepend(kIndent);
    }
    const QString rewritten = lines.join(QLatin1Char('\n'));
    cursor.setPosition(lineStart);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(rewritten);
    cursor.setPosition(lead.isEmpty() ? start : start + 4);
    cursor.setPosition(lineStart + rewritten.size(), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void MycodeEdit::unindentSelection() {
    QTextCursor cursor = textCursor();
    const QString plain = toPlainText();
    if (cursor.hasSelection()) {
        const int start = cursor.selectionStart(), end = cursor.selectionEnd();
        const QString lead = plain.left(start).mid(plain.left(start).lastIndexOf(QLatin1Char('\n')) + 1);
        const int lineStart = start - lead.size();
        QStringList lines = (lead + plain.mid(start, end - start)).split(QLatin1Char('\n'));
        const int firstLength = lines.first().size();
        for (QString& line : lines) line = unindentLine(line);
        const int removedFromFirst = firstLength - lines.first().size();
        const QString rewritten = lines.join(QLatin1Char('\n'));
        // A tab turned into spaces can lengthen the first line; the start never moves before the line's start.
        const int newStart = lead.isEmpty() ? start : std::max(lineStart, start - removedFromFirst);
        cursor.setPosition(lineStart);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        cursor.insertText(rewritten);
        cursor.setPosition(newStart);
        cursor.setPosition(lineStart + rewritten.size(), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        return;
    }
    const int position = cursor.position();
    const QString left = cursor.block().text().left(position - cursor.block().position());
    QString rest = left;
    rest.remove(QLatin1Char('\t')).remove(QLatin1Char(' '));
    if (!rest.isEmpty()) return;
    cursor.setPosition(position - left.size());
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    cursor.insertText(unindentLine(left));
    setTextCursor(cursor);
}
