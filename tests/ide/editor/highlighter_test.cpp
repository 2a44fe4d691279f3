// The syntax highlighter: colours of characters and the block states carried from line to line.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <random>

#include "ide/editor/CodeHighLighter.h"

namespace {

// One expectation: the character at offset inside the first occurrence of piece in the given block
// must have this foreground colour name.
struct ColourCheck {
    int line;            // 0-based block
    const char* piece;   // its first occurrence in the line
    int offset;          // character inside the piece
    const char* colour;  // "" for no format
};

// states lists the expected userState of each block in order, and its size must match the block
// count.
struct HighlightCase {
    const char* name;
    const char* text;
    std::vector<int> states;
    std::vector<ColourCheck> checks;
};

// When ranges overlap, the last range that contains the position wins. A character covered by no
// range yields an empty string, which is what "" in a check means.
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
    // Each state is the bracket depth modulo 1000, plus 2000 while a block comment is open or 1000
    // while inside a function. That is how the reference's last line builds it: "function add(a,
    // b) {" leaves depth 1 inside a function, giving 1001.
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
        // The second argument picks the look, as the night flag does in the comparison test below.
        // Every colour expected in these cases is one of that look's colours.
        CodeHighLighter highlighter(nullptr, true);
        highlighter.setDocument(&doc);
        highlighter.rehighlight();
        SCOPED_TRACE(c.name);
        // The block count is asserted first, because the state loop indexes states by block
        // number.
        ASSERT_EQ(doc.blockCount(), int(c.states.size()));
        for (int i = 0; i < doc.blockCount(); ++i) EXPECT_EQ(doc.findBlockByNumber(i).userState(), c.states[i]) << i;
        for (const ColourCheck& check : c.checks) {
            const QTextBlock block = doc.findBlockByNumber(check.line);
            const int at = block.text().indexOf(QString::fromUtf8(check.piece));
            // A piece missing from its line stops the case instead of checking an arbitrary
            // position.
            ASSERT_GE(at, 0) << check.piece;
            EXPECT_EQ(colourAt(block, at + check.offset).toStdString(), check.colour) << check.piece;
        }
    }
}

// The rules and passes applied one by one, as plainly as they are described: the reference the highlighter's own
// faster matching must agree with at every character.
class ReferenceHighlighter : public QSyntaxHighlighter {
public:
    // The rule list and the string and keyword formats are copied from the fast highlighter, so
    // the two differ only in how they apply them. The remaining formats come straight from the
    // theme.
    ReferenceHighlighter(QTextDocument* document, const CodeHighLighter& fast, bool night)
        : QSyntaxHighlighter(document),
          rules(fast.rules),
          stringFormat(fast.stringFormat),
          keywordFormat(fast.keywordFormat) {
        const EditorTheme& theme = editorTheme(night);
        parameter.setForeground(theme.parameter);
        comment.setForeground(theme.comment);
        className.setForeground(theme.className);
        for (int i = 0; i < 3; ++i) brackets[i].setForeground(theme.brackets[i]);
    }

protected:
    void highlightBlock(const QString& text) override {
        // previousBlockState is -1 for the first block, which has no predecessor.
        const int p = previousBlockState();
        // An empty line passes the previous state on unchanged, or 0 for the first block, so an
        // open comment or an open function survives a blank line.
        if (text.isEmpty()) return setCurrentBlockState(p == -1 ? 0 : p);
        // Every rule is matched across the whole line in list order, and later rules overwrite
        // earlier ones. A zero-length match still advances by one, so the loop ends.
        for (HighlightRule rule : rules)  // step 2
            for (int at = rule.pattern.indexIn(text, 0); at >= 0;
                 at = rule.pattern.indexIn(text, at + std::max(rule.pattern.matchedLength(), 1)))
                setFormat(at, rule.pattern.matchedLength(), rule.format);
        // A state of 2000 or more means a block comment is still open, and 1000 to 1999 means the
        // line is inside a function. The remainder modulo 1000 is the bracket depth, so 1001 gives
        // no comment, in a function, depth 1.
        bool open = p >= 2000, inFunction = p >= 1000 && p <= 1999;
        int depth = p == -1 ? 0 : p % 1000;
        auto isString = [&](int i) { return format(i) == stringFormat; };
        auto isComment = [&](int i) { return format(i) == comment; };
        const int n = text.size();
        int lineComment = -1;  // step 4
        for (int i = 0; i + 1 < n && lineComment < 0; ++i)
            if (!isString(i) && text.mid(i, 2) == "//") lineComment = i;
        auto opener = [&](int from) {  // step 5
            for (int at = text.indexOf("/*", from); at >= 0; at = text.indexOf("/*", at + 2)) {
                if (lineComment != -1 && at >= lineComment) return -1;
                if (!isString(at)) return at;
            }
            return -1;
        };
        int start = open ? 0 : opener(0), closeFrom = open ? 0 : start + 2;
        while (start >= 0) {
            const int close = text.indexOf("*/", closeFrom);
            if (close < 0) {
                setFormat(start, n - start, comment);
                open = true;
                break;
            }
            setFormat(start, close + 2 - start, comment);
            open = false;
            start = opener(close + 2);
            closeFrom = start + 2;
        }
        // A header is a line starting with "static", containing "function ", or having "(" and
        // ending in "{" or holding "=>". Lines starting with "if" or "for" are excluded from the
        // last form.
        const QString t = text.trimmed();  // step 7
        const bool arrow = t.contains("=>");
        const bool header =
            t.startsWith("static") || t.contains("function ") ||
            (t.contains('(') && (t.endsWith('{') || arrow) && !t.startsWith("if") && !t.startsWith("for"));
        // Both parameter passes are skipped on a line that ends inside an open block comment.
        if (!open) {
            QRegExp param("@param\\s+\\{[^\\}]+\\}\\s+([A-Za-z0-9_$]+)");  // step 6
            // Only the first "@param {type} name" on the line is used, and its name is coloured
            // only if it does not already sit in a block comment.
            if (text.contains("@param") && param.indexIn(text) >= 0 && !isComment(param.pos(1)))
                setFormat(param.pos(1), param.cap(1).size(), parameter);
            QRegExp id("\\b[A-Za-z_$][A-Za-z0-9_$]*\\b");  // step 8
            // On a header or arrow line, each identifier between the first "(" and the last ")"
            // takes the parameter colour unless it is keyword-coloured, string or comment. That is
            // why "null" becomes a parameter while "yield" keeps its keyword colour.
            if (header || arrow) {
                const int o = text.indexOf('('), c = text.lastIndexOf(')');
                if (o != -1 && o < c)
                    for (int at = id.indexIn(text, o + 1); at >= 0 && at < c;
                         at = id.indexIn(text, at + id.matchedLength()))
                        if (format(at) != keywordFormat && !isString(at) && !isComment(at))
                            setFormat(at, id.matchedLength(), parameter);
                inFunction = true;
            } else if (inFunction) {
                QStringList names;
                QTextBlock b = currentBlock().previous();
                for (int k = 0; b.isValid() && k < 100; ++k, b = b.previous()) {
                    const QString u = b.text().trimmed();
                    if (!(u.contains('(') && (u.contains("static") || u.contains("function") || u.contains("=>")))) {
                        if (b.userState() >= 1000 || b.userState() == -1) continue;
                        break;
                    }
                    const QString h = b.text();
                    const int o = h.indexOf('('), c = h.lastIndexOf(')');
                    if (o != -1 && o < c)
                        for (int at = id.indexIn(h, o + 1); at >= 0 && at < c;
                             at = id.indexIn(h, at + id.matchedLength()))
                            names << id.cap(0);
                    break;
                }
                for (const QString& name : names) markWord(text, name, parameter);
            }
        }
        // A "//" outside strings and comments turns the rest of the line into a comment,
        // overwriting parameter formats set above. Class names and arrows are applied after this,
        // but both skip comments.
        for (int i = 0; i + 1 < n; ++i)  // step 9
            if (!isString(i) && !isComment(i) && text.mid(i, 2) == "//") {
                setFormat(i, n - i, comment);
                break;
            }
        // An opener takes the colour of the depth before it is raised, and a closer the colour
        // after it is lowered, so a pair matches. Depth never goes below 0, so a stray ")" at
        // depth 0 gets brackets[0]. Colours repeat every three levels.
        for (int i = 0; i < n; ++i) {  // step 10
            if (isString(i) || isComment(i)) continue;
            if (QString("([{").contains(text[i])) setFormat(i, 1, brackets[depth++ % 3]);
            if (QString(")]}").contains(text[i])) setFormat(i, 1, brackets[(depth = std::max(0, depth - 1)) % 3]);
        }
        // A function ends only on a line that returns to depth 0 and begins or ends with "}".
        if (depth == 0 && (t.startsWith('}') || t.endsWith('}'))) inFunction = false;  // step 11
        // Declared class names accumulate in a set that persists across blocks and rehighlights. A
        // name used above its declaration is therefore coloured only on a later pass.
        QRegExp declared("\\bclass\\s+([A-Za-z0-9_$]+)");                              // step 12
        for (int at = declared.indexIn(text); at >= 0; at = declared.indexIn(text, at + declared.matchedLength()))
            if (!isComment(at)) knownClassNames.insert(declared.cap(1));
        for (const QString& name : knownClassNames) markWord(text, name, className);  // step 13
        // "=>" outside strings and comments is given the keyword format last, so no earlier pass
        // can override it.
        for (int at = text.indexOf("=>"); at >= 0; at = text.indexOf("=>", at + 2))   // step 14
            if (!isString(at) && !isComment(at)) setFormat(at, 2, keywordFormat);
        // The comment flag outranks the function flag, so a line that is both open and in a
        // function stores 2000 plus the depth.
        setCurrentBlockState(depth % 1000 + (open ? 2000 : inFunction ? 1000 : 0));
    }

private:
    // These are whole-word matches of name, skipping any that start in a comment or a string. The
    // name goes into the pattern as given, with no escaping.
    void markWord(const QString& text, const QString& name, const QTextCharFormat& format) {
        if (name.isEmpty()) return;
        QRegExp word("\\b" + name + "\\b");
        for (int at = word.indexIn(text); at >= 0; at = word.indexIn(text, at + name.size()))
            if (this->format(at) != comment && this->format(at) != stringFormat) setFormat(at, name.size(), format);
    }

    std::vector<HighlightRule> rules;
    QTextCharFormat stringFormat, keywordFormat, parameter, comment, className, brackets[3];
};

// There is one entry per position, including the block's trailing separator, and positions that no
// range covers keep a default format. That makes "no format" comparable too.
std::vector<QTextCharFormat> formatsOf(const QTextBlock& block) {
    std::vector<QTextCharFormat> formats(size_t(block.length()));
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
        for (int i = range.start; i < range.start + range.length && i < int(formats.size()); ++i)
            formats[i] = range.format;
    return formats;
}

// Scripts of the listed edge cases and of pieces joined at random: quotes, comment marks, brackets, words that are
// keywords, literals, class names and parameters, numbers, names with "$", and characters outside ASCII.
QStringList identityCorpus() {
    QStringList scripts = {
        "var s = \"/* no\"; x = 1; // b /* c\n/* a /* b */ var c\nx /* open\n\nstill\nend */ y = 1;",
        "function add(a, b) {\n    return a + b;\n\n    while (a < b) {\n        a = b; // a\n    }\n    a.b(b)\n}\nb",
        "function f(a = null, yield) {\nx => x * 2\ns = \"if 12\";\n// @param {number} size\n * @param {T} name",
        "class Hero {}\nvar h = new Hero();\n// Hero\n'Hero' Hero$ Hero2 HeroX\nclass $x extends y$ {\nclass Tail$\n$x "
        "Tail$",
        "label:x obj.key a:b:c 1ab:c a. b.c é.x xé:y\n0x1F 0x1g 0b102 0o78 12.5 1.2.3 .5 ٣ ² 12e3 a1 1a\n0x 0b 0o7 "
        "00.0. 1.5x 3.٣ 7._1 1..2 x.5 0X1",
        "f(a[b{(c)}]); ) x\nifé if\u0301 _if if_ $if if$ IF\u2028if\n'a \"b\" c' \"x'y'z\"\ncall(é(x)) x_é(y) 9a(b)",
        "static go(p, q)\n    p + q\nconst g = async (m) => { return m; }\n    m; }\nm",
    };
    const QStringList pieces = {
        "if",         "else",        "for",   "while",     "return",
        "static",     "new",         "null",  "NaN",       "var",
        "let",        "yield",       "class", "function",  "in",
        "instanceof", "constructor", "Hero",  "Foo",       "Foo$",
        "$x",         "a",           "b",     "value",     "x1",
        "é",          "\u0301",      "٣",     "0x1F",      "0b1",
        "12.5",       "7",           "\"",    "'",         "/*",
        "*/",         "//",          "=>",    "(",         ")",
        "[",          "]",           "{",     "}",         ":",
        ".",          ",",           ";",     " ",         " ",
        "  ",         "@param",      "{T}",   "class Foo", "function f(a, b) {",
        "}",          "x => {",      "=",     "+",         "\t",
        "_",          "$",
    };
    // The fixed seed makes the corpus the same on every run: 60 scripts of 25 lines, each line
    // built from 0 to 13 random pieces.
    std::mt19937 random(12345);
    for (int script = 0; script < 60; ++script) {
        QStringList lines;
        for (int line = 0; line < 25; ++line) {
            QString text;
            const int count = int(random() % 14);
            for (int i = 0; i < count; ++i) text += pieces.at(int(random() % pieces.size()));
            lines << text;
        }
        scripts << lines.join('\n');
    }
    return scripts;
}

// The highlighter leaves the same format on every character and the same state on every line as the reference.
TEST(Highlighter, SameFormatsAsRuleByRule) {
    for (const bool night : {false, true}) {
        for (const QString& script : identityCorpus()) {
            QTextDocument expected, actual;
            expected.setPlainText(script);
            actual.setPlainText(script);
            // The reference copies this instance's rules and formats, so both highlighters start
            // from identical rules in the same look.
            CodeHighLighter fast(nullptr, night);
            ReferenceHighlighter reference(nullptr, fast, night);
            reference.setDocument(&expected);
            reference.rehighlight();
            fast.setDocument(&actual);
            fast.rehighlight();
            // Again, now that both have seen every class the script declares.
            reference.rehighlight();
            for (int b = 0; b < expected.blockCount(); ++b) {
                const QTextBlock want = expected.findBlockByNumber(b), got = actual.findBlockByNumber(b);
                SCOPED_TRACE(want.text().toStdString());
                EXPECT_EQ(got.userState(), want.userState());
                const auto wantFormats = formatsOf(want), gotFormats = formatsOf(got);
                for (size_t i = 0; i < wantFormats.size(); ++i)
                    ASSERT_TRUE(gotFormats[i] == wantFormats[i])
                        << "at " << i << ": " << gotFormats[i].foreground().color().name().toStdString()
                        << " instead of " << wantFormats[i].foreground().color().name().toStdString();
            }
        }
    }
}

TEST(Highlighter, KeywordListAndRules) {
    // The keyword list size and the rule count are pinned, so a change to either must be reflected
    // here.
    EXPECT_EQ(highlightKeywords.size(), 73);
    CodeHighLighter highlighter(nullptr, true);
    EXPECT_EQ(highlighter.rules.size(), 82u);
}

}  // namespace
