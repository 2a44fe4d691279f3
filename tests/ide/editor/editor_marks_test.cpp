// Comment toggling, search marks and inline images that survive saving.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTextBlock>

#include "ide/editor/code_theme.h"
#include "tests/ide/editor/editor_test_util.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace editortest;

TEST(CommentToggle, Table) {
    const struct {
        const char* name;
        const char* start;
        const char* once;
        // The twice column gives the expected text after a second zhushi, showing whether the
        // first can be undone.
        const char* twice;  // null: not checked
    } cases[] = {
        {"cursor line", "var a^ = 1;\nb", "//var a = 1;^\nb", "var a = 1;^\nb"},
        {"cursor at the document start", "^var a;\nb\nc", "//var a;^\nb\nc", "var a;^\nb\nc"},
        {"last line without final line feed", "a\nb\n^c", "a\nb\n//c^", "a\nb\nc^"},
        {"cursor at the document end", "a\nb^", "a\n//b^", "a\nb^"},
        {"slashes apart are left alone", "a\n/ /x^\ny", "a\n/ /x^\ny", nullptr},
        {"indented comment keeps its indent", "    //x^\ny", "    x^\ny", nullptr},
        {"empty line does nothing", "a\n^\nb", "a\n^\nb", nullptr},
        {"mixed lines all get //", "a\n«b\n//c\nd»\ne", "a\n«//b\n////c\n//d»\ne", "a\n«b\n//c\nd»\ne"},
        {"final line feed stays", "a\n«b\n»c", "a\n«//b\n»c", "a\n«b\n»c"},
        {"indented // is not a comment in a selection", "x\n«    //y»", "x\n«//    //y»", nullptr},
        {"selection inside a line is wrapped", "a\nb «cd» e", "a\nb «/*cd*/» e", "a\nb «cd» e"},
        {"selection from the document start is wrapped", "«a\nb»", "«/*a\nb*/»", "«a\nb»"},
        {"lines up to the end without final line feed", "a\n«b\nc»", "a\n«//b\n//c»", "a\n«b\nc»"},
        {"three characters are no comment", "x\n«/*/»", "x\n«///*/»", nullptr},
    };
    for (const auto& c : cases) {
        MycodeEdit edit;
        setMarkedText(edit, QString::fromUtf8(c.start));
        edit.zhushi();
        EXPECT_EQ(markedText(edit), c.once) << c.name;
        if (!c.twice) continue;
        edit.zhushi();
        EXPECT_EQ(markedText(edit), c.twice) << c.name;
    }
}

TEST(SearchMarks, StepsThroughHitsAndWrapsAround) {
    MycodeEdit edit;
    edit.resize(600, 400);
    edit.show();
    // The hits start at 0, 8, 12, 18 and 22, each three characters long.
    edit.setText(QStringLiteral("hit a\nb hit\nhit\nc\nhit hit"));
    edit.lineNumberArea->grab();  // every hit is on a shown line
    std::vector<int> starts;
    std::vector<std::string> marks;
    // Six searches step through the five hits and wrap back to 0. searchMarks lists each hit as
    // start-end, with * on the selected one.
    for (int i = 0; i < 6; ++i) {
        edit.findAndHighlight(QString(), QStringLiteral("hit"));
        starts.push_back(edit.textCursor().selectionStart());
        marks.push_back(searchMarks(edit));
    }
    EXPECT_EQ(starts, std::vector<int>({0, 8, 12, 18, 22, 0}));
    EXPECT_EQ(marks[0], "0-3* 8-11 12-15 18-21 22-25");
    EXPECT_EQ(marks[4], "0-3 8-11 12-15 18-21 22-25*");
    EXPECT_EQ(marks[5], marks[0]);
    EXPECT_TRUE(edit.searchMarksShown);
    // Marks are drawn, not stored: searching is no edit of the document.
    EXPECT_FALSE(edit.document()->isUndoAvailable());
    EXPECT_FALSE(edit.document()->isModified());
    // Another case finds nothing and clears the marks.
    edit.findAndHighlight(QString(), QStringLiteral("HIT"));
    EXPECT_TRUE(edit.searchHits.empty());
    EXPECT_EQ(searchMarks(edit), "");
    // A search for another file is not this editor's.
    edit.setFileName(QStringLiteral("Demo/a.js"));
    edit.findAndHighlight(QStringLiteral("Demo/b.js"), QStringLiteral("hit"));
    EXPECT_TRUE(edit.searchHits.empty());
}

// Encodes a real 3 by 2 PNG as base64, so the pasted data URL holds a payload that decodes.
QString smallPngBase64() {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(bytes.toBase64());
}

TEST(InlineImages, PastedImageRoundTripsThroughSaveAndReopen) {
    const QString literal = QStringLiteral("\"data:image/png;base64,") + smallPngBase64() + QStringLiteral("\"");
    const QString script =
        QStringLiteral("var a = ") + literal + QStringLiteral(";\nvar b = ") + literal + QStringLiteral(";\n");
    MycodeEdit edit;
    edit.show();
    QApplication::clipboard()->setText(script);
    // Each quoted data URL becomes one object replacement character. getText turns it back into
    // the exact pasted text.
    edit.paste();
    const QString plain = edit.toPlainText();
    EXPECT_EQ(plain.count(QChar::ObjectReplacementCharacter), 2);
    EXPECT_FALSE(plain.contains(QStringLiteral("base64")));
    ASSERT_EQ(edit.getText(), script);

    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir.str()) + QStringLiteral("/main.js");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The scope closes the file before it is read back.
        file.write(edit.getText().toUtf8());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    EXPECT_EQ(saved, script.toUtf8());
    MycodeEdit reopened;
    // A reopened editor's getText reproduces the saved bytes exactly.
    reopened.setText(QString::fromUtf8(saved));
    EXPECT_EQ(reopened.getText().toUtf8(), saved);
}

TEST(InlineImages, PasteEdgeCases) {
    const struct {
        const char* name;
        QString text;
        int images;
    } cases[] = {
        {"no closing quote stays text", QStringLiteral("x = \"data:image/png;base64,") + smallPngBase64(), 0},
        {"payload that is no image", QStringLiteral("x = \"data:image/png;base64,AAAA\";"), 0},
        {"plain text", QStringLiteral("var a = 1;"), 0},
    };
    for (const auto& c : cases) {
        MycodeEdit edit;
        QApplication::clipboard()->setText(c.text);
        edit.paste();
        EXPECT_EQ(edit.toPlainText().count(QChar::ObjectReplacementCharacter), c.images) << c.name;
        QString expected = c.text;
        // A payload that does not decode to an image is dropped, leaving empty quotes. The other
        // cases paste their text unchanged.
        if (QString(c.name) == "payload that is no image") expected = QStringLiteral("x = \"\";");
        EXPECT_EQ(edit.getText(), expected) << c.name;
    }
}

TEST(InlineImages, CopyPutsTheImageBackAsDataText) {
    const QString literal = QStringLiteral("\"data:image/png;base64,") + smallPngBase64() + QStringLiteral("\"");
    MycodeEdit edit;
    QApplication::clipboard()->setText(QStringLiteral("a = ") + literal + QStringLiteral(";"));
    edit.paste();
    edit.selectAll();
    // The copied text holds the data URL again, not the replacement character.
    edit.copy();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.contains(QStringLiteral("data:image/png;base64,"))) << copied.toStdString();
    MycodeEdit other;
    // The second editor pastes that clipboard text and gets one image again.
    other.paste();
    EXPECT_EQ(other.toPlainText().count(QChar::ObjectReplacementCharacter), 1);
}

}  // namespace
