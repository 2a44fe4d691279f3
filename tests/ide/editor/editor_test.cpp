#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <filesystem>

#include "ide/editor/MycodeEdit.h"
#include "tests/support/temp_dir.h"

namespace {

QString lines(int count) {
    QStringList list;
    for (int i = 1; i <= count; ++i) list << QString("line %1").arg(i);
    return list.join('\n');
}

void type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        const int key = c == '\n' ? Qt::Key_Return : 0;
        const QString typed = c == '\n' ? QString("\r") : QString(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(widget, &release);
    }
}

bool holdsImage(const QTextDocument* document) {
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) return true;
    return false;
}

}  // namespace

TEST(CodeEditor, GutterWidthFollowsTheDigitsOfTheLineCount) {
    MycodeEdit edit;
    const int digit = edit.fontMetrics().horizontalAdvance(QLatin1Char('9'));
    edit.setText("");
    EXPECT_EQ(edit.lineNumberAreaWidth(), digit + 26);
    edit.setText(lines(9));
    const int nine = edit.lineNumberAreaWidth();
    EXPECT_EQ(nine, digit + 26);
    edit.setText(lines(10));
    EXPECT_EQ(edit.lineNumberAreaWidth() - nine, digit);
    EXPECT_EQ((edit.viewport()->x() - edit.contentsRect().left()), edit.lineNumberAreaWidth() + 6);
    // Typing the tenth line widens the gutter too.
    edit.setText(lines(9));
    edit.moveCursor(QTextCursor::End);
    type(&edit, "\nx");
    EXPECT_EQ(edit.document()->blockCount(), 10);
    EXPECT_EQ((edit.viewport()->x() - edit.contentsRect().left()), nine + digit + 6);
}

TEST(CodeEditor, TextHelpers) {
    MycodeEdit edit;
    // A NUL is kept: the text shown is the whole text.
    edit.setText(QString("before") + QChar(0) + "after");
    EXPECT_EQ(edit.getText(), QString("before") + QChar(0) + "after");

    const struct {
        const char* text;
        int count;
    } counts[] = {{"", 0}, {"one", 0}, {"a\r\nb\nc", 2}, {"a\n\n", 2}};
    for (const auto& c : counts) EXPECT_EQ(MycodeEdit::countLines(c.text), c.count) << c.text;

    edit.setText("a\n\nc");
    EXPECT_EQ(edit.getLineText(0), "a");
    EXPECT_EQ(edit.getLineText(1), "");
    EXPECT_EQ(edit.getLineText(2), "c");
    EXPECT_EQ(edit.getLineText(3), "");
    EXPECT_EQ(edit.getLineText(-1), "");

    const struct {
        const char* text;
        const char* word;
    } words[] = {{"var x = game.ru", "game.ru"}, {"abc", "abc"}, {"a;", ""}, {"a\tb=c", "c"}, {"x\nfoo", "foo"}};
    for (const auto& w : words) EXPECT_EQ(MycodeEdit::lastWord(w.text), w.word) << w.text;
}

// What decides a tab's modified mark: the text compared line by line equals getText() compared whole.
TEST(CodeEditor, TextEqualsComparesAsGetTextDoes) {
    MycodeEdit edit;
    const QString shown = QString::fromUtf8("ab\ncd\n\u00a0x\u2028y\n");
    edit.setText(shown);
    const QString others[] = {shown,
                              QString::fromUtf8("ab\ncd\n x\u2028y\n"),
                              QString::fromUtf8("abc\nd\n\u00a0x\u2028y\n"),
                              QString::fromUtf8("ab\ncd\n\u00a0x\ny\n"),
                              shown + QLatin1Char('\n'),
                              shown.left(shown.size() - 1),
                              QString()};
    for (const QString& other : others)
        EXPECT_EQ(edit.textEquals(other), edit.getText() == other) << other.toStdString();
    EXPECT_TRUE(edit.textEquals(shown));
    edit.setText(QString());
    EXPECT_TRUE(edit.textEquals(QString()));
    EXPECT_FALSE(edit.textEquals(QStringLiteral("\n")));
}

TEST(CodeEditor, GotoLine) {
    MycodeEdit edit;
    edit.resize(400, 200);
    edit.show();
    edit.setFileName("Demo/main.js");
    edit.setText(lines(500));
    QApplication::processEvents();

    edit.gotoLine("Demo/other.js", 100);
    EXPECT_EQ(edit.textCursor().blockNumber(), 0);
    edit.gotoLine("", 0);
    edit.gotoLine("", 501);
    EXPECT_EQ(edit.textCursor().blockNumber(), 0);

    edit.gotoLine("Demo/main.js", 300);
    EXPECT_EQ(edit.textCursor().blockNumber(), 299);
    EXPECT_EQ(edit.textCursor().positionInBlock(), 0);
    EXPECT_GT(edit.verticalScrollBar()->value(), 0);
    edit.gotoLine("", 1);
    EXPECT_EQ(edit.textCursor().blockNumber(), 0);

    // A one-line text has no line feed; going to its only line must not divide by zero.
    edit.setText("only");
    edit.firstVisibleLine = edit.lastVisibleLine = -1;
    edit.gotoLine("", 1);
    EXPECT_EQ(edit.verticalScrollBar()->value(), 0);
}

// A script may mention the data-URL prefix as text; typing in it must not re-set the text or move the cursor.
TEST(CodeEditor, TypingNextToDataUrlTextKeepsCursorAndUndo) {
    MycodeEdit edit;
    edit.show();
    edit.setText("var s = \"data:image/png;base64,AAAA\";\nvar t = 1;\n");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(10);
    edit.setTextCursor(cursor);
    type(&edit, "xyz");
    EXPECT_EQ(edit.textCursor().position(), 13);
    EXPECT_EQ(edit.getText(), "var s = \"dxyzata:image/png;base64,AAAA\";\nvar t = 1;\n");
    edit.undo();
    EXPECT_EQ(edit.getText(), "var s = \"data:image/png;base64,AAAA\";\nvar t = 1;\n");
}

// Rich content (an inline image) beside the prefix is re-set to plain text once, keeping cursor and undo history.
TEST(CodeEditor, InlineImageContentIsResetToPlainText) {
    MycodeEdit edit;
    edit.show();
    edit.setText("x = \"data:image/png;base64,\";\nabc");
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(3);
    edit.setTextCursor(cursor);
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    edit.insertImageResource(QUrl("img://1"), image);
    EXPECT_FALSE(holdsImage(edit.document()));
    EXPECT_EQ(edit.textCursor().position(), 4);
    EXPECT_TRUE(edit.document()->isUndoAvailable());

    // No prefix in the text: the image stays.
    edit.setText("plain");
    edit.insertImageResource(QUrl("img://2"), image);
    EXPECT_TRUE(holdsImage(edit.document()));
    edit.insertImageResource(QUrl("img://3"), QImage());
}

TEST(CodeEditor, ShowMatchAndShowLineMoveTheCursor) {
    MycodeEdit edit;
    edit.setText("foo\nb\nc\nd\nx foo\nf\ng\nh\nfoo");
    edit.showMatch("foo", 1);  // the second hit, on line 5; nothing was painted, so it scrolls there
    EXPECT_EQ(edit.textCursor().blockNumber(), 4);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    edit.showMatch("foo", 3);  // past the last hit: the search starts again at the top
    EXPECT_EQ(edit.textCursor().blockNumber(), 0);

    edit.showLine(QString(), 3);
    EXPECT_EQ(edit.textCursor().blockNumber(), 2);
    EXPECT_EQ(edit.textCursor().positionInBlock(), 0);
    edit.showLine(QString(), 0);
    EXPECT_EQ(edit.textCursor().blockNumber(), 2);

    edit.setText("one line foo");
    edit.showMatch("foo", 0);
    EXPECT_EQ(edit.verticalScrollBar()->value(), 0);
}

// A file dropped into the editor is read as the project's scripts are: a named pipe is refused at once instead of
// waiting for a writer, a file over the editor's size limit is refused with a line naming it, a small one goes in.
TEST(CodeEditor, ADroppedFileIsReadWithinTheEditorsBounds) {
    struct Droppable : MycodeEdit {
        using MycodeEdit::insertFromMimeData;
    };
    testsupport::TempDir dir;
    const std::filesystem::path small = dir.write("small.js", "small();\r\n");
    const std::filesystem::path big = dir.write("big.js", "x");
    std::filesystem::resize_file(big, std::uintmax_t{40} << 20);  // sparse
    const std::filesystem::path pipe = dir.path() / "pipe.js";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Droppable edit;
    QStringList refused;
    QObject::connect(&edit, &MycodeEdit::fileRefused, [&](const QString& line) { refused << line; });
    for (const auto& file : {big, pipe, small}) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        edit.insertFromMimeData(&mime);
    }
    EXPECT_EQ(edit.toPlainText(), "small();\n");
    ASSERT_EQ(refused.size(), 2);
    EXPECT_TRUE(refused[0].startsWith(QString::fromStdString(big.string()) + " 有 40.0 MB，超过编辑器能打开的 32 MB"))
        << refused[0].toStdString();
    EXPECT_TRUE(refused[1].startsWith(QString::fromStdString(pipe.string()))) << refused[1].toStdString();
}
