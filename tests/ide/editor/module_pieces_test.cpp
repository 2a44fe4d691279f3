// A long module checked in pieces: where the text is cut, and that the check reports what one compile of the whole text
// reports.
#include <gtest/gtest.h>

#include "ide/editor/syntax_check.h"
#include "ide/projects/module_pieces.h"

namespace {

std::vector<int> cuts(const char* text) {
    return cutAtStatements(text, 1).starts;
}

TEST(ModulePieces, CutsOnlyAfterAStatementEndingALine) {
    const struct {
        const char* text;
        std::vector<int> starts;
    } cases[] = {
        {"a;\nb;\n", {3}},
        {"a; // note\nb;", {11}},
        {"a;\n\n  b;", {3, 4}},
        {"a\nb;", {}},                            // no semicolon ends the first line
        {"f(a;\nb);", {}},                        // inside brackets
        {"x = {\n a: 1;\n};\ny;", {16}},          // inside braces
        {"s = 'a;\\\nb';\nc;", {13}},             // a string continued on the next line
        {"t = `a;\nb ${c;\n} d;\n`;\ne;", {23}},  // a template and its substitution
        {"/* a;\nb; */ c;\nd;", {15}},            // a block comment
        {"r = /[/;]/;\nx;", {12}},                // a regular expression
        {"q = a / b;\nx;", {11}},                 // a division
        {"a;\n#!b\nc;", {}},                      // a piece never begins with #
        {"a;\n}\nb;\nc;", {}},                    // unbalanced: no cut at all
        // A `}` back at the top level ends a declaration or a block, not an expression; else, catch and finally
        // carry a statement on.
        {"function f() {\n}\ng();", {17}},
        {"class A {\n}\nclass B {}\nx;", {12, 23}},
        {"async function g() {\n}\nh;", {23}},
        {"if (a) {\n}\nelse {\n}\nb;", {20}},
        {"try {\n}\ncatch (e) {\n}\nfinally {\n}\nx;", {34}},
        {"x = {\n}\ny;", {}},
        {"f = async () => {\n}\nh;", {}},
        {"function f() {}\n/'/.test(s);\nx;", {16, 29}},  // a regular expression after the body
    };
    for (const auto& c : cases) EXPECT_EQ(cuts(c.text), c.starts) << c.text;
    const PieceCuts named = cutAtStatements("function f() {}\nasync function* g() {}\nx = function h() {};\n", 1);
    EXPECT_TRUE(named.usable);
    EXPECT_EQ(named.functionNames, (std::unordered_set<std::string>{"f", "g", "h"}));
    EXPECT_FALSE(cutAtStatements("function \\u0061() {}\n", 1).usable);
}

// Filler that makes the check cut the text into pieces: statements of about 40 bytes over lines.
QString filler(int lines) {
    QString text;
    for (int i = 0; i < lines; ++i) text += QStringLiteral("var filler%1 = call(%1, 'text');\n").arg(i);
    return text;
}

// Two parts of a script checked with 5,000 lines between them (several pieces) report what they report with nothing
// between them (one piece): the same message, the line moved by the filler.
TEST(ModulePieces, ThePiecesReportWhatTheWholeTextReports) {
    const int lines = 5000;
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"var a = 1;\n", "var a = 2;\n"},
        {"let a = 1;\n", "let a = 2;\n"},
        {"var a = 1;\n", "let a = 2;\n"},
        {"let a = 1;\n", "var a = 2;\n"},
        {"const a = 1;\n", "function a() {}\n"},
        {"function a() {}\n", "var a;\n"},
        {"var a;\n", "function a() {}\n"},
        {"function a() {}\n", "function a() {}\n"},
        {"class a {}\n", "var a;\n"},
        {"if (x) { var a; }\n", "let a;\n"},
        {"for (var i = 0; i < 2; ++i) {}\n", "for (var i = 0; i < 2; ++i) {}\n"},
        {"{ let a; }\n", "{ let a; }\nlet b;\n"},
        {"import a from 'm';\n", "let a;\n"},
        {"import a from 'm';\n", "var b = a;\n"},
        {"export var a;\n", "var b;\nexport { b as a };\n"},
        {"var b;\n", "export { b };\n"},
        {"export default 1;\n", "export default 2;\n"},
        {"var a = 1;\n", "var b = (;\n"},
        {"var a = `x;\n", "`;\n"},
        {"var a = 1;\n", "while (true) {}\n"},
    };
    for (const auto& c : cases) {
        const QString before = QString::fromUtf8(c.before), after = QString::fromUtf8(c.after);
        const SyntaxError whole = checkScriptSyntax(before + after);
        const SyntaxError pieces = checkScriptSyntax(before + filler(lines) + after);
        SCOPED_TRACE(std::string(c.before) + "..." + c.after);
        EXPECT_EQ(pieces.found, whole.found);
        EXPECT_EQ(pieces.message.toStdString(), whole.message.toStdString());
        if (whole.found) {
            EXPECT_EQ(pieces.line, whole.line + (whole.line > before.count('\n') ? lines : 0));
        }
    }
}

// QuickJS's limit of 65,535 closure variables is its own: a module with more top-level names is valid.
TEST(ModulePieces, ManyTopLevelNamesAreNoError) {
    const SyntaxError error = checkScriptSyntax(filler(70000));
    EXPECT_FALSE(error.found) << error.message.toStdString();
}

}  // namespace
