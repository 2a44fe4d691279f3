// The line-number gutter: clicks, shortcuts, marks read from the project's files and following their lines through
// edits, the stop line, the drawing order of the marks and a gutter that follows every scroll.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <functional>

#include "tests/ide/editor/editor_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace editortest;

// Builds a script of `count` distinct lines joined by '\n' with no final line feed, so block N-1
// holds script line N. For example, a count of 20 gives 20 blocks, and a count of 0 gives an empty
// string.
QString numberedLines(int count) {
    QStringList lines;
    for (int i = 1; i <= count; ++i) lines << QStringLiteral("var line%1 = %1;").arg(i);
    return lines.join(QLatin1Char('\n'));
}

// Top of a line's row in gutter coordinates and its height.
std::pair<int, int> lineRow(MycodeEdit& edit, int line) {
    // Script lines count from 1 and blocks from 0, hence line - 1.
    const QTextBlock block = edit.document()->findBlockByNumber(line - 1);
    const QRectF rect = edit.document()->documentLayout()->blockBoundingRect(block);
    // The block rectangle is in document coordinates. Subtracting the scroll bar's value gives the
    // row's place in the viewport, which the gutter shares vertically. For example, a row whose
    // top is at 300 in the document, with the bar at 280, lands at y 20.
    return {int(rect.top()) - edit.verticalScrollBar()->value(), int(rect.height())};
}

// Only a press is sent, with no release, at x 5 inside the gutter. The tests expect each press
// alone to toggle a breakpoint.
void clickGutter(MycodeEdit& edit, int y) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, y), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.lineNumberArea, &press);
}

// The editor is sized, named and shown before its text is set, and events are processed
// afterwards. This gives rows and gutter real geometry before any test reads positions. The
// default name is what the setDebug and setbookMark signals report back.
struct ShownEditor {
    MycodeEdit edit;
    explicit ShownEditor(const QString& text, const QString& name = QStringLiteral("Demo/main.js")) {
        edit.resize(600, 400);
        edit.setFileName(name);
        edit.show();
        edit.setText(text);
        QApplication::processEvents();
    }
};

TEST(Gutter, ClickTogglesTheBreakpointOfThatLine) {
    ShownEditor shown(numberedLines(20));
    MycodeEdit& edit = shown.edit;
    // setDebug carries the file name and the whole breakpoint list after each toggle, not just the
    // toggled line.
    QSignalSpy spy(&edit, &MycodeEdit::setDebug);
    const auto [top, height] = lineRow(edit, 7);
    clickGutter(edit, top + height / 2);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "Demo/main.js");
    EXPECT_EQ(spy.at(0).at(1).value<QVector<int>>(), QVector<int>({7}));
    // Clicking row 3 and then row 7 again adds 3 and removes 7. That leaves {3} in the third
    // emission.
    const auto [top3, height3] = lineRow(edit, 3);
    clickGutter(edit, top3 + height3 / 2);
    clickGutter(edit, top + height / 2);
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(1).value<QVector<int>>(), QVector<int>({3}));
    // Height 0 is no click.
    clickGutter(edit, 0);
    EXPECT_EQ(spy.count(), 3);
}

// Each click toggles once, when it happens: clicks between two paints all count, and a paint toggles nothing.
TEST(Gutter, EveryClickTogglesOnceWithoutWaitingForAPaint) {
    ShownEditor shown(numberedLines(20));
    MycodeEdit& edit = shown.edit;
    // One paint happens before the clicks, so the test can show that clicks do not wait for a
    // later paint to take effect.
    edit.lineNumberArea->grab();
    QSignalSpy spy(&edit, &MycodeEdit::setDebug);
    // The second click on 4 removes the first one, leaving {9, 12} in the order they were set.
    for (int line : {4, 9, 4, 12}) {
        const auto [top, height] = lineRow(edit, line);
        clickGutter(edit, top + height / 2);
    }
    ASSERT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.last().at(1).value<QVector<int>>(), QVector<int>({9, 12}));
    // Two further paints must neither emit nor change the list.
    edit.lineNumberArea->grab();
    edit.lineNumberArea->grab();
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(edit.debugLines.toVector(), QVector<int>({9, 12}));
}

TEST(Gutter, ShortcutsToggleBreakpointsAndBookmarksInOrder) {
    ShownEditor shown(numberedLines(10));
    MycodeEdit& edit = shown.edit;
    QSignalSpy debugSpy(&edit, &MycodeEdit::setDebug);
    QSignalSpy markSpy(&edit, &MycodeEdit::setbookMark);
    for (int line : {5, 2, 8, 2}) {
        // An empty file name moves this editor's cursor; setDebugFlag then toggles the breakpoint
        // on the cursor's line. The sequence 5, 2, 8, 2 ends at {5, 8}.
        edit.gotoLine(QString(), line);
        edit.setDebugFlag();
    }
    EXPECT_EQ(debugSpy.last().at(1).value<QVector<int>>(), QVector<int>({5, 8}));
    edit.gotoLine(QString(), 4);
    // Unlike setDebug, setbookMark reports one toggle at a time as (file, line, set or cleared).
    edit.setBookMark();
    edit.setBookMark();
    ASSERT_EQ(markSpy.count(), 2);
    EXPECT_EQ(markSpy.at(0), QList<QVariant>({"Demo/main.js", 4, true}));
    EXPECT_EQ(markSpy.at(1), QList<QVariant>({"Demo/main.js", 4, false}));
    // upDebugFlag empties the breakpoints without another setDebug, so the count stays at the four
    // toggles.
    edit.upDebugFlag();
    EXPECT_TRUE(edit.debugLines.empty());
    EXPECT_EQ(debugSpy.count(), 4);
}

TEST(Gutter, MarksAreDrawnBreakpointThenBookmarkThenStopIcon) {
    ShownEditor shown(numberedLines(10));
    MycodeEdit& edit = shown.edit;
    edit.loadDebugFlags({2, 3, 4});
    edit.loadBookMarks({3, 4});
    edit.debugLine = 4;
    const QImage image = edit.lineNumberArea->grab().toImage();
    auto pixel = [&](int line, int x, int y) {
        const auto [top, height] = lineRow(edit, line);
        // Icons are 16 pixels high and centred in their row. For example, a 20-pixel row puts the
        // icon's top 2 pixels below the row's top.
        return QColor(image.pixel(x, top + (height - 16) / 2 + y));
    };
    const QColor red(255, 0, 0), blue(30, 110, 230), yellow(255, 200, 0);
    EXPECT_EQ(pixel(2, 8, 8), red);
    EXPECT_EQ(pixel(2, 4, 2), red);
    EXPECT_EQ(pixel(3, 8, 8), blue);    // the bookmark covers the disc
    EXPECT_EQ(pixel(4, 8, 8), yellow);  // the stop icon covers both
    EXPECT_EQ(pixel(4, 4, 2), blue);    // where the stop icon is transparent, the bookmark shows
    // A row with no marks must show none of the three colours at the icon centre.
    EXPECT_EQ(pixel(1, 8, 8), QColor(0, 0, 0));
}

// Saved lines join the marks already there, each once; lines the text does not have are left out, also when the text
// shrinks later.
TEST(Gutter, LoadDebugFlagsAndBookmarks) {
    // The editor is never shown: loading marks needs no layout.
    MycodeEdit edit;
    edit.setFileName(QStringLiteral("Demo/main.js"));
    edit.setText(numberedLines(8));
    edit.loadDebugFlags({3, 7, 0, -2});
    // 7 is already set and is ignored, and 9 is past the eighth line. The list keeps insertion
    // order: {3, 7, 1, 8}.
    edit.loadDebugFlags({7, 1, 9, 8});
    edit.loadBookMarks({9, 5, 100000});
    EXPECT_EQ(edit.debugLines.toVector(), QVector<int>({3, 7, 1, 8}));
    EXPECT_EQ(edit.bookMarkLines.toVector(), QVector<int>({5}));
    // A line feed at the document start pushes every mark down by one.
    QTextCursor(edit.document()).insertText(QStringLiteral("\n"));
    EXPECT_EQ(edit.debugLines.toVector(), QVector<int>({4, 8, 2, 9}));
    EXPECT_EQ(edit.bookMarkLines.toVector(), QVector<int>({6}));
    // Replacing the text with five lines drops breakpoints 9 and 8 and bookmark 6. The marks that
    // remain keep their numbers.
    edit.setText(numberedLines(5));
    EXPECT_EQ(edit.debugLines.toVector(), QVector<int>({4, 2}));
    EXPECT_EQ(edit.bookMarkLines.toVector(), QVector<int>());
    // A mark that was dropped can be set again.
    edit.loadBookMarks({5});
    EXPECT_TRUE(edit.bookMarkLines.contains(5));
}

// Breakpoint 3, 5 and 8 and bookmark 5 of a ten-line script, then one edit: the marks stay with their lines' text.
TEST(Gutter, MarksFollowTheirLinesThroughEdits) {
    using Lines = QVector<int>;
    // Returns a cursor at `column` of the 1-based `line`.
    const auto at = [](MycodeEdit& edit, int line, int column = 0) {
        QTextCursor cursor(edit.document()->findBlockByNumber(line - 1));
        cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        return cursor;
    };
    const auto lineEnd = [&at](MycodeEdit& edit, int line) {
        QTextCursor cursor = at(edit, line);
        cursor.movePosition(QTextCursor::EndOfBlock);
        return cursor;
    };
    const auto selectLines = [&at](MycodeEdit& edit, int first, int afterLast) {
        QTextCursor cursor = at(edit, first);
        cursor.setPosition(at(edit, afterLast).position(), QTextCursor::KeepAnchor);
        return cursor;
    };
    const struct {
        const char* name;
        std::function<void(MycodeEdit&)> edit;
        Lines breakpoints;
        Lines bookmarks;
    } cases[] = {
        {"line feed at the top", [&](MycodeEdit& e) { at(e, 1).insertText("\n"); }, {4, 6, 9}, {6}},
        {"two lines pasted above", [&](MycodeEdit& e) { at(e, 2, 3).insertText("a\nb\nc"); }, {5, 7, 10}, {7}},
        {"line feed at the start of a marked line", [&](MycodeEdit& e) { at(e, 5).insertText("\n"); }, {3, 6, 9}, {6}},
        {"line feed inside a marked line", [&](MycodeEdit& e) { at(e, 5, 4).insertText("\n"); }, {3, 5, 9}, {5}},
        {"line feed at the end of a marked line",
         [&](MycodeEdit& e) { lineEnd(e, 5).insertText("\n"); },
         {3, 5, 9},
         {5}},
        {"typing in a marked line", [&](MycodeEdit& e) { at(e, 5).insertText("x"); }, {3, 5, 8}, {5}},
        {"whole lines 2 to 3 deleted", [&](MycodeEdit& e) { selectLines(e, 2, 4).removeSelectedText(); }, {3, 6}, {3}},
        {"whole lines 4 to 5 deleted", [&](MycodeEdit& e) { selectLines(e, 4, 6).removeSelectedText(); }, {3, 6}, {}},
        {"marked line joined to the line above", [&](MycodeEdit& e) { at(e, 5).deletePreviousChar(); }, {3, 4, 7}, {4}},
        {"inside line 3 to inside line 5 replaced",
         [&](MycodeEdit& e) {
             QTextCursor cursor = at(e, 3, 4);
             cursor.setPosition(at(e, 5, 4).position(), QTextCursor::KeepAnchor);
             cursor.insertText("x");
         },
         {3, 6},
         {3}},
        {"only the text of a marked line deleted",
         [&](MycodeEdit& e) {
             // Only the text is removed: the empty line stays, so its marks stay.
             QTextCursor cursor = at(e, 5);
             cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
             cursor.removeSelectedText();
         },
         {3, 5, 8},
         {5}},
        {"undo of a line feed at the top",
         [&](MycodeEdit& e) {
             // Undo puts the line back, so the marks return to 3, 5, 8.
             at(e, 1).insertText("\n");
             e.undo();
         },
         {3, 5, 8},
         {5}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh, shown ten-line editor, so no case sees another case's
        // edits.
        ShownEditor shown(numberedLines(10));
        MycodeEdit& edit = shown.edit;
        edit.loadDebugFlags({3, 5, 8});
        edit.loadBookMarks({5});
        QSignalSpy filesSpy(&edit, &MycodeEdit::setDebug);
        QSignalSpy movedSpy(&edit, &MycodeEdit::breakpointsMoved);
        c.edit(edit);
        EXPECT_EQ(edit.debugLines.toVector(), c.breakpoints) << c.name;
        EXPECT_EQ(edit.bookMarkLines.toVector(), c.bookmarks) << c.name;
        // The mark files hear only of toggles: an edit that may yet be thrown away is no change of theirs.
        EXPECT_TRUE(filesSpy.isEmpty()) << c.name;
        const QVector<int> breakpoints(c.breakpoints.begin(), c.breakpoints.end());
        // breakpointsMoved is only required when the breakpoint lines differ from the start. Cases
        // that leave them unchanged are not checked for it here.
        if (breakpoints != QVector<int>({3, 5, 8})) {
            EXPECT_FALSE(movedSpy.isEmpty()) << c.name;
        }
    }
    // Typing that moves no line tells nobody.
    ShownEditor shown(numberedLines(10));
    shown.edit.loadDebugFlags({3});
    QSignalSpy quiet(&shown.edit, &MycodeEdit::breakpointsMoved);
    shown.edit.gotoLine(QString(), 3);
    editortest::type(&shown.edit, QStringLiteral("abc"));
    EXPECT_TRUE(quiet.isEmpty());
}

TEST(Gutter, StopLineOnlyForItsOwnFileAndScrollsToHiddenLines) {
    ShownEditor shown(numberedLines(300));
    MycodeEdit& edit = shown.edit;
    edit.lineNumberArea->grab();
    // A stop line for another file is ignored, so debugLine stays -1.
    edit.setDebugLine(QStringLiteral("Demo/other.js"), 5, QStringLiteral("line5"));
    EXPECT_EQ(edit.debugLine, -1);
    edit.setDebugLine(QString(), 250, QStringLiteral("LINE250"));  // found ignoring case
    EXPECT_EQ(edit.debugLine, 250);
    EXPECT_EQ(edit.textCursor().blockNumber(), 249);
    EXPECT_GT(edit.verticalScrollBar()->value(), 0);
    // A line of -1 clears the stop line.
    edit.setDebugLine(QString(), -1, QString());
    EXPECT_EQ(edit.debugLine, -1);
}

TEST(Gutter, StopLineInAOneLineScriptDividesByNothing) {
    // An unshown editor with one line still takes the stop line, and its scroll value stays at 0.
    MycodeEdit edit;
    edit.setText(QStringLiteral("var a = 1;"));
    edit.setDebugLine(QString(), 1, QStringLiteral("a"));
    EXPECT_EQ(edit.debugLine, 1);
    EXPECT_EQ(edit.verticalScrollBar()->value(), 0);
}

// Whatever moves the view, the next natural paint of the gutter shows the lines beside the text.
TEST(Gutter, FollowsKeyboardScrolling) {
    ShownEditor shown(numberedLines(300));
    MycodeEdit& edit = shown.edit;
    // firstVisibleLine is read after one paint of the gutter.
    edit.lineNumberArea->grab();
    ASSERT_EQ(edit.firstVisibleLine, 1);
    // Runs the event loop until the condition holds or 5 seconds pass. It returns the last value,
    // so a timeout shows up as a failed expectation, not a hang.
    auto waitForFirstLine = [&](auto condition) {
        QElapsedTimer timer;
        timer.start();
        while (!condition(edit.firstVisibleLine) && timer.elapsed() < 5000) QApplication::processEvents();
        return edit.firstVisibleLine;
    };
    // Control is sent as its own press before Ctrl+End, because the editor tracks the Control key
    // through press and release events.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(&edit, &control);
    press(&edit, Qt::Key_End, Qt::ControlModifier);
    const int atEnd = waitForFirstLine([](int first) { return first > 250; });
    EXPECT_GT(atEnd, 250);
    // Control is released first so that PageUp arrives without it.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QApplication::sendEvent(&edit, &release);
    press(&edit, Qt::Key_PageUp);
    EXPECT_LT(waitForFirstLine([atEnd](int first) { return first < atEnd; }), atEnd);
    edit.gotoLine(QString(), 1);
    EXPECT_EQ(waitForFirstLine([](int first) { return first == 1; }), 1);
}

// The gutter's width follows the number of digits in the line count. Nine lines fit the same
// single digit as an empty editor; ten lines add exactly one digit's advance.
TEST(Gutter, WidthGrowsByOneDigit) {
    MycodeEdit edit;
    const int empty = edit.lineNumberAreaWidth();
    edit.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9"));
    EXPECT_EQ(edit.lineNumberAreaWidth(), empty);
    edit.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
    EXPECT_EQ(edit.lineNumberAreaWidth(), empty + edit.fontMetrics().horizontalAdvance(QLatin1Char('9')));
}

}  // namespace
