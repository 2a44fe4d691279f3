#include "ide/editor/line_marks.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

QVector<int> LineMarks::toVector() const {
    QVector<int> result;
    result.reserve(int(marks_.size()));
    for (const Mark& mark : marks_) result.push_back(mark.line);
    return result;
}

void LineMarks::reindex() {
    lines_.clear();
    lines_.reserve(int(marks_.size()));
    for (const Mark& mark : marks_) lines_.insert(mark.line);
}

bool LineMarks::toggle(int line) {
    if (lines_.remove(line)) {
        marks_.erase(
            std::find_if(marks_.begin(), marks_.end(), [line](const Mark& mark) { return mark.line == line; }));
        return false;
    }
    Mark mark;
    mark.line = line;
    anchor(mark);
    marks_.push_back(mark);
    lines_.insert(line);
    return true;
}

void LineMarks::add(const QVector<int>& lines) {
    const int count = document_->blockCount();
    for (int line : lines) {
        if (line < 1 || line > count || lines_.contains(line)) continue;
        Mark mark;
        mark.line = line;
        anchor(mark);
        marks_.push_back(mark);
        lines_.insert(line);
    }
}

// A line the text does not have (toggled through a caller that names any number) keeps its number unanchored.
void LineMarks::anchor(Mark& mark) const {
    const QTextBlock block = mark.line >= 1 && mark.line <= document_->blockCount()
                                 ? document_->findBlockByNumber(mark.line - 1)
                                 : QTextBlock();
    if (!block.isValid()) {
        mark.head = mark.tail = QTextCursor();
        return;
    }
    mark.head = QTextCursor(block);
    mark.tail = QTextCursor(block);
    // Not a cursor movement, which would lay the text out up to the line.
    mark.tail.setPosition(block.position() + block.length() - 1);
    mark.tail.setKeepPositionOnInsert(true);
}

void LineMarks::anchorAtLines() {
    const int count = document_->blockCount();
    marks_.erase(std::remove_if(marks_.begin(), marks_.end(), [count](const Mark& mark) { return mark.line > count; }),
                 marks_.end());
    for (Mark& mark : marks_) anchor(mark);
    reindex();
}

std::vector<LineMarks::Move> LineMarks::follow() {
    std::vector<Move> moves;
    std::vector<Mark> kept;
    kept.reserve(marks_.size());
    QSet<int> keptLines;
    keptLines.reserve(int(marks_.size()));
    for (Mark& mark : marks_) {
        if (mark.head.isNull()) {
            if (!keptLines.contains(mark.line)) {
                keptLines.insert(mark.line);
                kept.push_back(mark);
            }
            continue;
        }
        const QTextBlock block = mark.head.block();
        // Head and tail meet where the line's text went. With a line feed gone too, they stand on another line's text
        // (on an empty line only the marked text may have been cleared). Text put in that place pushes the head
        // past the tail; when it held line feeds, the two end on different lines.
        const int head = mark.head.position(), tail = mark.tail.position();
        const bool deleted = (head == tail && block.length() > 1) || (head > tail && mark.tail.block() != block);
        const int line = block.blockNumber() + 1;
        if (deleted || keptLines.contains(line)) {
            moves.emplace_back(mark.line, deleted ? 0 : line);
            continue;
        }
        if (line != mark.line) moves.emplace_back(mark.line, line);
        mark.line = line;
        if (mark.head.position() != block.position() || mark.tail.position() != block.position() + block.length() - 1)
            anchor(mark);
        keptLines.insert(line);
        kept.push_back(mark);
    }
    marks_.swap(kept);
    lines_.swap(keptLines);
    return moves;
}
