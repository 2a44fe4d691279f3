// Readability in both looks: on a grabbed picture of the editor, the text, the line numbers and every highlight
// colour that shows keep at least 4.5:1 contrast against what they are drawn on.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QSet>
#include <QSettings>
#include <cmath>

#include "ide/editor/CodeHighLighter.h"
#include "ide/editor/code_theme.h"
#include "tests/ide/editor/editor_test_util.h"

namespace {

// This is the sRGB relative luminance: each channel is scaled to 0..1 and linearised, then
// weighted. White gives 1 and black gives 0.
double luminance(QColor c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// Each luminance is offset by 0.05 before the lighter is divided by the darker. Black on white
// gives 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Both ends of the rectangle are included, because QRect's bottom() and right() name the last row
// and column.
QSet<QRgb> coloursIn(const QImage& image, QRect area) {
    QSet<QRgb> colours;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) colours.insert(image.pixel(x, y) | 0xff000000);
    return colours;
}

void setNightMode(bool night) {
    // The setting is written and synced to ./config.ini at once. The test deletes this file after
    // both looks.
    QSettings settings(QStringLiteral("./config.ini"), QSettings::IniFormat);
    settings.setValue(QStringLiteral("view/isNightmode"), night);
    settings.sync();
}

const char kSample[] =
    "// comment line here\n"
    "function move(step, size) {\n"
    "    var text = \"string\";\n"
    "    if (step > 10) return size.width + 0x1F;\n"
    "    game.run(new Sprite(), null, [1, {a: 2}]);\n"
    "    return (step) => step;\n"
    "}\n"
    "class Hero {}\n"
    "plain words only\n";

TEST(EditorTheme, TextLineNumbersAndHighlightsAreReadableInBothLooks) {
    // Each look writes its setting and then builds a fresh editor and highlighter, so nothing from
    // the day run carries into the night run.
    for (bool night : {false, true}) {
        SCOPED_TRACE(night ? "night" : "day");
        setNightMode(night);
        const EditorTheme& theme = editorTheme(night);
        MycodeEdit edit;
        edit.resize(900, 400);
        edit.show();
        edit.setText(QString::fromUtf8(kSample));
        CodeHighLighter highlighter(edit.document());
        highlighter.rehighlight();
        // Block 8 is the sample's last line, "plain words only", so the current-line band lies
        // under plain text.
        QTextCursor cursor(edit.document()->findBlockByNumber(8));
        edit.setTextCursor(cursor);
        // Pending events are processed so that the widget is laid out and painted before it is
        // grabbed.
        QApplication::processEvents();
        const QImage image = edit.grab().toImage();
        const QRect viewport = edit.viewport()->geometry();
        const QRect gutter = edit.lineNumberArea->geometry();

        // A pixel two in from the viewport's bottom-right corner is taken as the background, and
        // every colour is measured against it.
        const QColor background(image.pixel(viewport.right() - 2, viewport.bottom() - 2));
        EXPECT_EQ(background, theme.background);
        const QSet<QRgb> text = coloursIn(image, viewport);
        const QColor colours[] = {theme.text,        theme.keyword,    theme.member,  theme.string,
                                  theme.call,        theme.className,  theme.control, theme.literal,
                                  theme.number,      theme.parameter,  theme.comment, theme.brackets[0],
                                  theme.brackets[1], theme.brackets[2]};
        // Each colour must appear somewhere in the viewport, so the sample has to contain a
        // construct for every one, and each must reach 4.5:1 against the background.
        for (const QColor& colour : colours) {
            EXPECT_TRUE(text.contains(colour.rgb())) << colour.name().toStdString() << " is not drawn";
            EXPECT_GE(contrast(colour, background), 4.5) << colour.name().toStdString();
        }
        // The cursor's line: plain text on the current-line band.
        const auto lineTop = edit.cursorRect(cursor).center().y() + viewport.top();
        const QColor band(image.pixel(viewport.right() - 2, lineTop));
        EXPECT_EQ(band, theme.currentLine);
        EXPECT_GE(contrast(theme.text, band), 4.5);

        // The gutter background is sampled one pixel in from its left edge, near its bottom.
        const QColor gutterBackground(image.pixel(gutter.left() + 1, gutter.bottom() - 2));
        const QSet<QRgb> numbers = coloursIn(image, gutter);
        EXPECT_TRUE(numbers.contains(theme.lineNumber.rgb()));
        EXPECT_TRUE(numbers.contains(theme.currentLineNumber.rgb()));
        EXPECT_GE(contrast(theme.lineNumber, gutterBackground), 4.5);
        EXPECT_GE(contrast(theme.currentLineNumber, gutterBackground), 4.5);
        // Search marks keep the text on them readable.
        EXPECT_GE(contrast(theme.text, theme.searchMark), 4.5);
        EXPECT_GE(contrast(theme.text, theme.currentSearchHit), 4.5);
    }
    QFile::remove(QStringLiteral("./config.ini"));
}

}  // namespace
