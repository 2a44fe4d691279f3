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

std::vector<LineMarks::Mark>::const_iterator LineMarks::find(int line) const {
    return std::find_if(marks_.begin(), marks_.end(), [line](const Mark& mark) { return mark.line == line; });
}

bool LineMarks::contains(int line) const {
    return find(line) != marks_.end();
}

bool LineMarks::toggle(int line) {
    const auto it = find(line);
    if (it != marks_.end()) {
        marks_.erase(it);
        return false;
    }
    Mark mark;
    mark.line = line;
    anchor(mark);
    marks_.push_back(mark);
    return true;
}

void LineMarks::add(const QVector<int>& lines) {
    for (int line : lines) {
        if (contains(line)) continue;
        Mark mark;
        mark.line = line;
        anchor(mark);
        marks_.push_back(mark);
    }
}

// A line past the end of the text (a saved mark of a file that has since shrunk) keeps its number unanchored.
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
    mark.tail.movePosition(QTextCursor::EndOfBlock);
    mark.tail.setKeepPositionOnInsert(true);
}

void LineMarks::anchorAtLines() {
    for (Mark& mark : marks_) anchor(mark);
}

std::vector<LineMarks::Move> LineMarks::follow() {
    std::vector<Move> moves;
    std::vector<Mark> kept;
    kept.reserve(marks_.size());
    for (Mark& mark : marks_) {
        if (mark.head.isNull()) {
            kept.push_back(mark);
            continue;
        }
        const QTextBlock block = mark.head.block();
        // Head and tail meet where the line's text went. With a line feed gone too, they stand on another line's text
        // (on an empty line only the marked text may have been cleared). Text put in that place pushes the head
        // past the tail; when it held line feeds, the two end on different lines.
        const int head = mark.head.position(), tail = mark.tail.position();
        const bool deleted = (head == tail && block.length() > 1) || (head > tail && mark.tail.block() != block);
        const int line = block.blockNumber() + 1;
        if (deleted || std::any_of(kept.begin(), kept.end(), [line](const Mark& k) { return k.line == line; })) {
            moves.emplace_back(mark.line, deleted ? 0 : line);
            continue;
        }
        if (line != mark.line) moves.emplace_back(mark.line, line);
        mark.line = line;
        if (mark.head.position() != block.position() || mark.tail.position() != block.position() + block.length() - 1)
            anchor(mark);
        kept.push_back(mark);
    }
    marks_.swap(kept);
    return moves;
}
