#pragma once
// The breakpoints or the bookmarks of one editor: 1-based line numbers in the order they were set. Each mark is
// anchored in the document, so it follows its line when lines are inserted or removed above it.
#include <QSet>
#include <QTextCursor>
#include <QVector>
#include <utility>
#include <vector>

class QTextDocument;

class LineMarks {
public:
    // A mark that moved with an edit: its line before and after; after is 0 when its line was deleted.
    using Move = std::pair<int, int>;

    explicit LineMarks(QTextDocument* document) : document_(document) {}

    // The marked lines, from 1, in the order they were set.
    QVector<int> toVector() const;
    bool empty() const { return marks_.empty(); }
    bool contains(int line) const { return lines_.contains(line); }
    // Sets the line's mark, or clears it when it is set; true when the line is marked now.
    bool toggle(int line);
    // Marks each of the lines that is not marked yet, after the marks already there. Lines the text does not have
    // (saved marks of a script that has since shrunk) are left out.
    void add(const QVector<int>& lines);
    void clear() {
        marks_.clear();
        lines_.clear();
    }
    // Anchors every mark again on its line number, after the whole text was replaced; marks past its end go.
    void anchorAtLines();
    // Brings the numbers up to date after an edit: a mark follows its line's text, and goes when its line's text and
    // a line feed beside it were deleted. Marks that end up on one line become one. Returns the marks that moved.
    std::vector<Move> follow();

private:
    struct Mark {
        int line = 0;
        QTextCursor head;  // at the line's start: text inserted there, such as a line feed, pushes it along
        QTextCursor tail;  // at the end of the line's text; text inserted there leaves it in place
    };
    void anchor(Mark& mark) const;
    void reindex();

    QTextDocument* document_;
    std::vector<Mark> marks_;
    QSet<int> lines_;  // the lines of marks_, so that a lookup does not walk them all
};
