// Comment toggle, search marks and the current-line band of the script editor.
#include <QDebug>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <cmath>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/code_theme.h"

namespace {

// Start of the line that holds position. Searching back from position - 1 at position 0 would search from the end of
// the text instead.
int lineStartAt(const QString& plain, int position) {
    return position <= 0 ? 0 : plain.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
}

}  // namespace

void MycodeEdit::zhushi() {
    if (isReadOnly()) return;
    QTextCursor cursor = textCursor();
    const QString plain = toPlainText();
    const int s = cursor.selectionStart(), e = cursor.selectionEnd();
    const QString sel = plain.mid(s, e - s);
    if (sel.isEmpty()) {
        const int position = cursor.position();
        const int lineStart = lineStartAt(plain, position);
        int lineEnd = plain.indexOf(QLatin1Char('\n'), position);
        if (lineEnd < 0) lineEnd = plain.size();
        QString line = plain.mid(lineStart, lineEnd - lineStart);
        if (line.isEmpty()) return;
        QString bare = line;
        bare.remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
        // The test ignores blanks, so "    // x" counts as commented and loses only its first
        // "//", which gives "     x"; the indentation before the "//" stays.
        if (bare.startsWith(QLatin1String("//"))) {
            // "/ /" reads as a comment once blanks are gone but holds no "//" to remove.
            const int slashes = line.indexOf(QLatin1String("//"));
            if (slashes < 0) return;
            line.remove(slashes, 2);
        } else
            line.prepend(QStringLiteral("//"));
        cursor.setPosition(lineStart);
        cursor.setPosition(lineEnd, QTextCursor::KeepAnchor);
        cursor.insertText(line);
        setTextCursor(cursor);
        return;
    }
    qDebug() << "selectstart:" << s << "\tselectend:" << e;
    QString result;
    int newEnd = 0;
    // "/*" alone must not count as both the opener and the closer.
    if (sel.size() >= 4 && sel.startsWith(QLatin1String("/*")) && sel.endsWith(QLatin1String("*/"))) {
        result = sel.mid(2, sel.size() - 4);
        newEnd = e - 4;
    } else {
        const int lineStart = lineStartAt(plain, s);
        const bool firstLine = lineStart == 0;
        if (firstLine || lineStart != s) {
            result = QStringLiteral("/*") + sel + QStringLiteral("*/");
            newEnd = e + 4;
        } else {
            QStringList parts = sel.split(QLatin1Char('\n'));
            bool finalFeed = false;
            // A selection that ends just after a line break splits into a final empty part. That
            // part is dropped, so the next line gets no "//", and the break is put back after the
            // join.
            if (parts.last().isEmpty()) {
                parts.removeLast();
                finalFeed = true;
            }
            const bool firstCommented = parts.first().startsWith(QLatin1String("//"));
            bool mixed = false;
            for (const QString& part : parts)
                if (part.startsWith(QLatin1String("//")) != firstCommented) mixed = true;
            // Lines lose "//" only when every line already starts with it. One uncommented line
            // makes every line gain one, so "a" and "//b" become "//a" and "////b".
            const bool remove = parts.size() > 0 && !mixed && firstCommented;
            for (QString& part : parts) {
                if (remove)
                    part.remove(0, 2);
                else
                    part.prepend(QStringLiteral("//"));
            }
            result = parts.join(QLatin1Char('\n')) + (finalFeed ? QStringLiteral("\n") : QString());
            newEnd = s + result.size();
        }
    }
    // The result is selected again, from s to newEnd, so a further call acts on the same text.
    cursor.setPosition(s);
    cursor.setPosition(e, QTextCursor::KeepAnchor);
    cursor.insertText(result);
    cursor.setPosition(s);
    cursor.setPosition(newEnd, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Builds one background mark per stored hit. The hit at currentSearchHit gets the current-hit
// colour and every other hit the plain mark colour; -1 marks no hit as current.
QList<QTextEdit::ExtraSelection> MycodeEdit::searchMarkSelections() const {
    QList<QTextEdit::ExtraSelection> marks;
    if (searchHits.empty()) return marks;
    const EditorTheme& theme = editorTheme(themeApplied_ == 1);
    marks.reserve(int(searchHits.size()));
    for (size_t i = 0; i < searchHits.size(); ++i) {
        QTextEdit::ExtraSelection mark;
        mark.cursor = searchHits[i];
        mark.format.setBackground(int(i) == currentSearchHit ? theme.currentSearchHit : theme.searchMark);
        marks.append(mark);
    }
    return marks;
}

// Finds the hit's 1-based line from countLines over the text before the hit's end. The view
// scrolls only when that line lies outside firstVisibleLine..lastVisibleLine; a hit that is
// already visible leaves the cursor and the view as they are.
void MycodeEdit::bringHitIntoView(QTextCursor hit) {
    const int line = countLines(toPlainText().left(hit.selectionEnd())) + 1;
    if (line >= firstVisibleLine && line <= lastVisibleLine) return;
    hit.clearSelection();
    // The cursor drops its selection and sits at the end of the word, and the view scrolls by that
    // block's number.
    hit.movePosition(QTextCursor::EndOfWord);
    setTextCursor(hit);
    scrollInProportion(hit.blockNumber());
    lineNumberArea->update();
}

// Restarts the cycle at the first hit with no current hit, then repaints so the old marks vanish;
// searchMarksShown is left for the caller to set.
void MycodeEdit::clearSearchMarks() {
    searchHitIndex = 0;
    currentSearchHit = -1;
    searchHits.clear();
    highlightCurrentLine();
}

// A call with the same text as the stored hits moves on to the next hit and wraps to the first
// after the last. A new text searches the whole document case-sensitively and starts at the first
// hit that ends at or after the top of the view.
void MycodeEdit::findAndHighlight(const QString& name, const QString& text) {
    if (!name.isEmpty() && name != fileName) return;
    if (text.isEmpty()) {
        clearSearchMarks();
        return;
    }
    // The text position at the viewport's top-left corner, used to pick the first hit that is not
    // above the visible text.
    const int top = cursorForPosition(QPoint(10, 10)).position();
    const int count = int(searchHits.size());
    if (count > 0 && searchHits.front().selectedText() == text) {
        searchMarksShown = true;
        if (searchHitIndex >= 0 && searchHitIndex < count) {
            currentSearchHit = searchHitIndex;
            const QTextCursor current = searchHits[searchHitIndex];
            setTextCursor(current);
            ++searchHitIndex;
            bringHitIntoView(current);
            // With 3 hits, showing hit 2 moves the index to 3, which is reset here to 0.
            if (searchHitIndex == count) searchHitIndex = 0;
            highlightCurrentLine();
        }
        return;
    }
    clearSearchMarks();
    bool indexChosen = false;
    for (QTextCursor hit = document()->find(text, 0, QTextDocument::FindCaseSensitively); !hit.isNull();
         hit = document()->find(text, hit, QTextDocument::FindCaseSensitively)) {
        searchHits.push_back(hit);
        // When every hit ends above the view, no index is chosen, and the 0 set by
        // clearSearchMarks starts the cycle at the first hit.
        if (!indexChosen && hit.selectionEnd() >= top) {
            searchHitIndex = int(searchHits.size()) - 1;
            indexChosen = true;
        }
    }
    if (!searchHits.empty()) {
        searchMarksShown = true;
        currentSearchHit = searchHitIndex;
        const QTextCursor current = searchHits[searchHitIndex];
        setTextCursor(current);
        bringHitIntoView(current);
        ++searchHitIndex;
        if (searchHitIndex == int(searchHits.size())) searchHitIndex = 0;
    }
    highlightCurrentLine();
    viewport()->update();
}

// Rebuilds all extra selections in one go, since setExtraSelections replaces the whole list. While
// search marks are shown they are the only marks; otherwise the list holds the current-line band
// and the other occurrences of the selected text.
void MycodeEdit::highlightCurrentLine() {
    QList<QTextEdit::ExtraSelection> selections = searchMarkSelections();
    if (searchMarksShown) {
        setExtraSelections(selections);
        lineNumberArea->update();
        return;
    }
    const EditorTheme& theme = editorTheme(themeApplied_ == 1);
    const QTextCursor cursor = textCursor();
    if (!isReadOnly() && !cursor.hasSelection()) {
        QTextEdit::ExtraSelection band;
        band.format.setBackground(theme.currentLine);
        band.format.setProperty(QTextFormat::FullWidthSelection, true);
        band.cursor = cursor;
        band.cursor.clearSelection();
        selections.append(band);
    }
    const QString selected = cursor.selectedText();
    // A selection under two characters marks no occurrences. This search uses QTextDocument's
    // default flags, so it ignores case, and the selection itself is one of its hits.
    if (selected.size() >= 2) {
        for (QTextCursor hit = document()->find(selected, 0); !hit.isNull(); hit = document()->find(selected, hit)) {
            QTextEdit::ExtraSelection occurrence;
            occurrence.format.setBackground(theme.selectionMatch);
            occurrence.cursor = hit;
            selections.append(occurrence);
        }
    }
    setExtraSelections(selections);
    lineNumberArea->update();
}
