// The syntax highlighter: colours of characters and the block states carried from line to line.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include "ide/editor/CodeHighLighter.h"

namespace {

struct ColourCheck {
    int line;            // 0-based block
    const char* piece;   // its first occurrence in the line
    int offset;          // character inside the piece
    const char* colour;  // "" for no format
};

struct HighlightCase {
    const char* name;
    const char* text;
    std::vector<int> states;
    std::vector<ColourCheck> checks;
};

QString colourAt(const QTextBlock& block, int position) {
    QString colour;
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        if (position >= range.start && position < range.start + range.length)
            colour = range.format.foreground().color().name();
    return colour;
}

TEST(Highlighter, Table) {
    const char* const param = "#ffa657";
    const char* const comment = "#57a64a";
    const char* const string = "#a5d6ff";
    const HighlightCase cases[] = {
        {"comment opener inside a string",
         "var s = \"/* no\"; x = 1;",
         {0},
         {{0, "/*", 0, string}, {0, "x", 0, ""}, {0, "var", 0, "#ff7b72"}, {0, "1", 0, "#b5cea8"}}},
        {"block comment after a line comment",
         "a = 1; // b /* c",
         {0},
         {{0, "// b", 0, comment}, {0, "/* c", 3, comment}}},
        {"four bracket levels",
         "f(a[b{(c)}]);",
         {0},
         {{0, "(", 0, "#ffd700"},
          {0, "[", 0, "#da70d6"},
          {0, "{", 0, "#179fff"},
          {0, "(c", 0, "#ffd700"},
          {0, ")}", 0, "#ffd700"},
          {0, "}", 0, "#179fff"},
          {0, "]", 0, "#da70d6"},
          {0, ");", 0, "#ffd700"}}},
        {"closer at depth 0 stays gold", ") x", {0}, {{0, ")", 0, "#ffd700"}}},
        {"open block comment runs over lines",
         "x /* open\nstill\nend */ y = 1;",
         {2000, 2000, 0},
         {{1, "still", 0, comment}, {2, "*/", 1, comment}, {2, "y", 0, ""}}},
        {"empty line keeps the state", "/* a\n\nb */ c", {2000, 2000, 0}, {{2, "b", 0, comment}, {2, "c", 0, ""}}},
        {"two openers, one closer", "/* a /* b */ var c", {0}, {{0, "b", 0, comment}, {0, "var", 0, "#ff7b72"}}},
        {"function parameters and body",
         "function add(a, b) {\n    return a + b;\n}",
         {1001, 1001, 0},
         {{0, "a,", 0, param},
          {0, "b)", 0, param},
          {1, "a +", 0, param},
          {1, "b;", 0, param},
          {1, "return", 0, "#c586c0"},
          {0, "add", 0, "#d2a8ff"}}},
        {"keyword-coloured default keeps its colour",
         "function f(a = null, yield) {",
         {1001},
         {{0, "null", 0, param}, {0, "yield", 0, "#ff7b72"}}},
        {"arrow without parentheses", "x => x * 2", {1000}, {{0, "=>", 0, "#ff7b72"}}},
        {"control word and number in a string",
         "s = \"if 12\";",
         {0},
         {{0, "if", 0, "#c586c0"}, {0, "12", 0, "#b5cea8"}, {0, "\"", 0, string}}},
        {"@param in a line comment", "// @param {number} size", {0}, {{0, "size", 0, comment}}},
        {"class names coloured after declaration",
         "class Hero {}\nvar h = new Hero();\n// Hero",
         {0, 0, 0},
         {{1, "Hero", 0, "#4ec9b0"}, {2, "Hero", 0, comment}}},
    };
    for (const HighlightCase& c : cases) {
        QTextDocument doc;
        doc.setPlainText(QString::fromUtf8(c.text));
        CodeHighLighter highlighter(nullptr, true);
        highlighter.setDocument(&doc);
        highlighter.rehighlight();
        SCOPED_TRACE(c.name);
        ASSERT_EQ(doc.blockCount(), int(c.states.size()));
        for (int i = 0; i < doc.blockCount(); ++i) EXPECT_EQ(doc.findBlockByNumber(i).userState(), c.states[i]) << i;
        for (const ColourCheck& check : c.checks) {
            const QTextBlock block = doc.findBlockByNumber(check.line);
            const int at = block.text().indexOf(QString::fromUtf8(check.piece));
            ASSERT_GE(at, 0) << check.piece;
            EXPECT_EQ(colourAt(block, at + check.offset).toStdString(), check.colour) << check.piece;
        }
    }
}

TEST(Highlighter, KeywordListAndRules) {
    EXPECT_EQ(highlightKeywords.size(), 73);
    CodeHighLighter highlighter(nullptr, true);
    EXPECT_EQ(highlighter.rules.size(), 82u);
}

}  // namespace
