// The compile-only QuickJS check, its diagnostic line and the error table, against the real QuickJS.
#include <gtest/gtest.h>

#include <thread>

#include "ide/editor/syntax_check.h"

namespace {

struct CompileCase {
    const char* script;
    int line;
    const char* message;  // empty: compiles
};

TEST(SyntaxCheck, ReportsTheFirstErrorWithItsLine) {
    const CompileCase cases[] = {
        {"var a = 1;\nfunction f(x) { return x; }\n", 0, ""},
        {"var a = (1 + 2;\n", 1, "SyntaxError: expecting ')'"},
        {"var ok = 1;\n\nvar s = 'open\n", 3, "SyntaxError: unexpected end of string"},
        {"function f() {\n  return 1;\n", 3, "SyntaxError: unexpected token in expression: ''"},
        // Module code is strict, so a with statement is an error.
        {"var o = {};\nwith (o) {}\n", 2, "SyntaxError: invalid keyword: with"},
        {"import { a } from './lib.js';\nimport b from 'other';\nexport var c = a + b;\n", 0, ""},
        {"let x = 1;\nlet x = 2;\n", 2, "SyntaxError: invalid redefinition of global identifier"},
        // Nothing runs: an endless loop or a throw is no finding.
        {"while (true) {}\nthrow new Error('x');\n", 0, ""},
        {"", 0, ""},
    };
    for (const CompileCase& c : cases) {
        const SyntaxError error = checkScriptSyntax(QString::fromUtf8(c.script));
        SCOPED_TRACE(c.script);
        EXPECT_EQ(error.found, c.message[0] != '\0');
        if (!error.found) continue;
        EXPECT_EQ(error.line, c.line);
        EXPECT_EQ(error.message.toStdString(), c.message);
    }
}

// A lone CR, U+2028 and U+2029 stay inside a line of the editor: the error names the editor's line wherever they
// stand (QuickJS counts them in some places and not in others). Every script fails on its line 3.
TEST(SyntaxCheck, LinesAreTheEditorsAroundKeptLineEnds) {
    const struct {
        const char* what;
        const char* script;
    } cases[] = {
        {"between statements", "var a = 1;\r var b = 2;\xE2\x80\xA8var c = 3;\xE2\x80\xA9\nvar d = 4;\nvar e = (1;\n"},
        {"CR LF ends a line", "var a = 1;\r\nvar b = 2;\r\nvar e = (1;\r\n"},
        {"in comments",
         "/* a\r b \xE2\x80\xA8 c \xE2\x80\xA9 */ var a = 1;\n// x\xE2\x80\xA8var b = 2;\nvar e = (1;\n"},
        {"in strings and templates",
         "var s = 'a\xE2\x80\xA8" "b' + \"\xE2\x80\xA9\";\nvar t = `\r${s + '\xE2\x80\xA8'}\xE2\x80\xA9`;\nvar e = (1;\n"},
        {"after a regular expression",
         "var r = /['\"`]/g;\xE2\x80\xA8var q = 1 / 2 / 3;\r\nvar s = '\xE2\x80\xA8';\nvar e = (1;\n"},
        {"escaped line ends", "var s = 'a\\\r\nb\\\rc\xE2\x80\xA8';\nvar e = (1;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SyntaxError error = checkScriptSyntax(QString::fromUtf8(c.script));
        ASSERT_TRUE(error.found);
        EXPECT_EQ(error.line, 3);
        EXPECT_EQ(error.message.toStdString(), "SyntaxError: expecting ')'");
    }
}

TEST(SyntaxCheck, DiagnosticLineFields) {
    EXPECT_EQ(diagnosticLine(1, "m").toStdString(), "    1:     m");
    EXPECT_EQ(diagnosticLine(123456, "m").toStdString(), "123456:     m");
    // The message goes in last: place markers in it stay.
    EXPECT_EQ(diagnosticLine(12, "%1 %2").toStdString(), "   12:     %1 %2");
}

TEST(SyntaxCheck, TranslationTable) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"expecting ')' here", "缺少右括号 ')' here"},
        {"Expecting ')'", "Expecting ')'"},
        {"x is not a bigint", "x 不是一个 BigInt 类型"},
        {"not a bigint", "不是一个大整数 (BigInt)"},
        {"JSON.parse: unexpected character", "JSON解析失败：意外的字符"},
        {"unexpected character", "意外的字符 (存在非法或无法识别的符号)"},
        {"destructuring identifier expected", "解构赋值需要标识符"},
        // The shorter key comes first in the map's order and wins.
        {"invalid character class", "非法字符 (存在无法解析的符号) class"},
        {"expecting ';' or expecting ';'", "缺少分号 ';' or 缺少分号 ';'"},
        {"a is not defined; stack overflow", "a 未定义; 栈溢出 (通常是死循环或递归过深)"},
        {"unexpected end of input", "代码意外结束 (可能缺少右括号或右大括号)"},
        {"invalid keyword: with", "严格模式下禁用 with 关键字"},
    };
    for (const auto& c : cases) EXPECT_EQ(translateErrorMessage(QString::fromUtf8(c.in)).toStdString(), c.out) << c.in;
}

TEST(SyntaxCheck, TableValuesNeverHoldAKey) {
    const auto& table = errorMessageTable();
    EXPECT_GE(table.size(), 90);
    for (const QString& value : table)
        for (const QString& key : table.keys()) EXPECT_FALSE(value.contains(key)) << value.toStdString();
}

TEST(SyntaxCheck, ProblemMessagePrefixes) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"SyntaxError: expecting ';'", "[语法错误]: 缺少分号 ';'"},
        {"ReferenceError: a is not defined", "[引用错误]: a 未定义"},
        {"TypeError: not a function", "[类型错误]: not a function"},
        {"RangeError: invalid array length", "[范围错误]: 数组长度无效"},
        {"InternalError: stack overflow", "[错误]: InternalError: 栈溢出 (通常是死循环或递归过深)"},
    };
    for (const auto& c : cases) EXPECT_EQ(problemMessage(QString::fromUtf8(c.in)).toStdString(), c.out);
    EXPECT_EQ(diagnosticLine(7, problemMessage("SyntaxError: expecting ';'")).toStdString(),
              "    7:     [语法错误]: 缺少分号 ';'");
}

// Every runtime, context, exception and string of a check is released: QuickJS holds no memory afterwards.
TEST(SyntaxCheck, ThousandChecksLeakNothing) {
    ASSERT_EQ(quickJsLiveBlocks(), 0);
    for (int i = 0; i < 1000; ++i) {
        checkScriptSyntax(i % 2 ? QStringLiteral("var a = (1;") : QStringLiteral("import x from 'y';\nvar b = x;"));
        ASSERT_EQ(quickJsLiveBlocks(), 0) << "after check " << i;
    }
}

// A check told to stop, wherever its compile is, ends without a result and frees everything; one that ends before
// the stop has its full result.
TEST(SyntaxCheck, StoppedAnywhereLeavesNothingBehind) {
    QString text;
    for (int i = 0; i < 20000; ++i) text += QStringLiteral("function f%1(a) { return [a, {k: 'v%1'}]; }\n").arg(i);
    text += QStringLiteral("var broken = (;");
    const SyntaxError full = checkScriptSyntax(text);
    ASSERT_TRUE(full.found);
    int stopped = 0;
    for (long blocks : {0L, 1L, 50L, 500L, 5000L, 20000L, 60000L, 100000L, 1L << 40}) {
        std::atomic<bool> stop{false}, done{false};
        // Stops the check once QuickJS holds that many blocks: at points all through the compile.
        std::thread stopper([&] {
            while (!done && quickJsLiveBlocks() < blocks) std::this_thread::yield();
            stop = true;
        });
        SyntaxError error;
        const bool finished = checkScriptSyntax(text, stop, &error);
        done = true;
        stopper.join();
        if (finished) {
            EXPECT_EQ(error.line, full.line) << blocks;
            EXPECT_EQ(error.message, full.message) << blocks;
        } else {
            ++stopped;
            EXPECT_FALSE(error.found) << blocks;
        }
        ASSERT_EQ(quickJsLiveBlocks(), 0) << "stopped at " << blocks << " blocks";
    }
    EXPECT_GE(stopped, 3);
    std::atomic<bool> never{false};
    SyntaxError error;
    EXPECT_TRUE(checkScriptSyntax(QString(), never, &error));
    EXPECT_FALSE(error.found);
}

}  // namespace
