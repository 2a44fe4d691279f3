// The compile-only QuickJS check, its diagnostic line and the error table, against the real QuickJS.
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ide/editor/syntax_check.h"
#include "tests/support/temp_dir.h"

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

// No process of a check outlives it: none runs, none waits to be reaped. Only checks start processes here.
void expectNoCheckProcessLeft(const char* where) {
    EXPECT_EQ(syntaxCheckProcesses(), 0) << where;
    int status = 0;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << where;
    EXPECT_EQ(errno, ECHILD) << where;
}

QString longScriptWithErrorAtEnd() {
    QString text;
    for (int i = 0; i < 4000; ++i) text += QStringLiteral("function f%1(a) { return [a, {k: 'v%1'}]; }\n").arg(i);
    return text + QStringLiteral("var broken = (;");
}

TEST(SyntaxCheck, ChecksLeaveNoProcess) {
    for (int i = 0; i < 200; ++i) {
        const SyntaxError error =
            checkScriptSyntax(i % 2 ? QStringLiteral("var a = (1;") : QStringLiteral("import x from 'y';\nvar b = x;"));
        ASSERT_EQ(error.found, i % 2 == 1);
    }
    expectNoCheckProcessLeft("after 200 checks");
}

// A check told to stop, wherever its compile is, ends without a result and leaves no process; one that ends before
// the stop has its full result.
TEST(SyntaxCheck, StoppedAnywhereLeavesNothingBehind) {
    const QString text = longScriptWithErrorAtEnd();
    const SyntaxError full = checkScriptSyntax(text);
    ASSERT_TRUE(full.found);
    ASSERT_EQ(full.line, 4001);
    int stopped = 0;
    // Stops the check that long after its process started: from before the compile began to after it ended.
    for (int afterMs : {0, 1, 3, 10, 30, 100, 300, -1}) {
        std::atomic<bool> stop{false}, done{false};
        std::thread stopper([&] {
            while (!done && syntaxCheckProcesses() == 0) std::this_thread::yield();
            const auto from = std::chrono::steady_clock::now();
            while (!done && afterMs >= 0 &&
                   std::chrono::steady_clock::now() - from < std::chrono::milliseconds(afterMs))
                std::this_thread::yield();
            if (afterMs >= 0) stop = true;
        });
        SyntaxError error;
        const bool finished = checkScriptSyntax(text, stop, &error);
        done = true;
        stopper.join();
        if (finished) {
            EXPECT_EQ(error.line, full.line) << afterMs;
            EXPECT_EQ(error.message, full.message) << afterMs;
        } else {
            ++stopped;
            EXPECT_FALSE(error.found) << afterMs;
        }
        expectNoCheckProcessLeft("after a stop");
    }
    EXPECT_GE(stopped, 2);
    std::atomic<bool> never{false};
    SyntaxError error;
    EXPECT_TRUE(checkScriptSyntax(QString(), never, &error));
    EXPECT_FALSE(error.found);
}

// A compile that needs more memory than its limit ends with the report of a refused allocation, whatever state
// QuickJS is left in, and leaves no process.
TEST(SyntaxCheck, TheMemoryLimitEndsTheCheckWithItsReport) {
    const QString text = longScriptWithErrorAtEnd();
    std::atomic<bool> never{false};
    for (size_t limit : {size_t(256) << 10, size_t(1) << 20, size_t(2) << 20}) {
        SyntaxError error;
        ASSERT_TRUE(checkScriptSyntax(text, never, &error, limit)) << limit;
        EXPECT_TRUE(error.found) << limit;
        EXPECT_EQ(error.line, 1) << limit;
        EXPECT_EQ(error.message.toStdString(), "InternalError: out of memory") << limit;
        expectNoCheckProcessLeft("after the limit");
    }
    // The default limit leaves room for the script.
    SyntaxError error;
    ASSERT_TRUE(checkScriptSyntax(text, never, &error));
    EXPECT_EQ(error.line, 4001);
}

// The IDE killed in the middle of a check takes the check's process with it.
TEST(SyntaxCheck, AKilledCallerTakesItsCheckWithIt) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // orphans come to this process, which can then reap them
    QString text;
    for (int i = 0; i < 200000; ++i) text += QStringLiteral("var v%1 = %1;\n").arg(i);
    // Invalid: after its pieces the text is compiled whole, which takes long enough for the kill to come first.
    text += QStringLiteral("var broken = (;");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t caller = fork();
    if (caller == 0) {
        std::atomic<bool> never{false};
        std::thread watcher([&] {
            while (syntaxCheckProcesses() == 0) std::this_thread::yield();
            (void)!write(ready[1], "r", 1);
        });
        SyntaxError error;
        checkScriptSyntax(text, never, &error);
        _exit(3);  // the check ended before the kill: the test fails below
    }
    ASSERT_GT(caller, 0);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    kill(caller, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(caller, &status, 0), caller);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // The check's process, now this one's, ends by itself: wait for it, bounded.
    const auto from = std::chrono::steady_clock::now();
    int children = 0;
    for (;;) {
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid > 0) {
            ++children;
            // Killed with its caller, or, started just before the kill, ended by itself on finding its caller gone.
            EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                        (WIFEXITED(status) && WEXITSTATUS(status) == 1));
            continue;
        }
        if (pid < 0) break;  // no child left
        ASSERT_LT(std::chrono::steady_clock::now() - from, std::chrono::seconds(20)) << "the check outlived its caller";
        std::this_thread::yield();
    }
    EXPECT_EQ(children, 1);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A checker that is missing or cannot run is named at line 1 for every text, a valid one too: never "no error".
TEST(SyntaxCheck, ACheckerThatCannotRunIsNamedForEveryText) {
    testsupport::TempDir folder;
    std::filesystem::create_directory(folder.path() / "a folder");
    const auto program = [&](const char* name, const char* content) {
        const std::filesystem::path path = folder.write(name, content);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path.string();
    };
    const std::string cases[] = {
        (folder.path() / "missing").string(),
        (folder.path() / "a folder").string(),
        program("not a program", "var a = 1;\n"),
        program("refusing its arguments", "#!/bin/sh\nexit 2\n"),
    };
    struct Restore {
        ~Restore() { setSyntaxCheckerProgram(std::string()); }
    } restore;
    for (const std::string& checker : cases) {
        setSyntaxCheckerProgram(checker);
        const std::string named = "InternalError: cannot run the syntax checker " + checker + " (";
        for (const char* text : {"var a = 1;", "var a = (1;"}) {
            const SyntaxError error = checkScriptSyntax(QString::fromUtf8(text));
            EXPECT_TRUE(error.found) << checker << " " << text;
            EXPECT_EQ(error.line, 1) << checker;
            EXPECT_EQ(error.message.toStdString().rfind(named, 0), 0u) << error.message.toStdString();
        }
        expectNoCheckProcessLeft(checker.c_str());
    }
    setSyntaxCheckerProgram(std::string());
    EXPECT_EQ(checkScriptSyntax(QStringLiteral("var a = (1;")).message.toStdString(), "SyntaxError: expecting ')'");
}

// The pids of this process's children running the checker.
std::vector<pid_t> checkerChildren() {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.substr(0, close).find("(trenvio-check") == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == getpid()) pids.push_back(pid_t(std::stol(name)));
    }
    return pids;
}

// The nice value of a process from its stat line.
int niceOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line, field;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    for (int i = 0; i < 17 && fields >> field; ++i) {
    }
    return std::stoi(field);
}

// The checker runs below the window and holds no descriptor of the IDE's: only its input, its answer and stderr.
TEST(SyntaxCheck, TheCheckerRunsBelowTheWindowWithNoneOfItsDescriptors) {
    int inherited[2];
    ASSERT_EQ(pipe(inherited), 0);  // without close-on-exec, as the IDE's libraries open some
    QString text;
    for (int i = 0; i < 200000; ++i) text += QStringLiteral("var v%1 = %1;\n").arg(i);
    text += QStringLiteral("var broken = (;");
    std::atomic<bool> stop{false};
    SyntaxError error;
    std::thread check([&] { checkScriptSyntax(text, stop, &error); });
    const int expectedNice = std::max(10, getpriority(PRIO_PROCESS, 0));
    const auto from = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    int nice = 0;
    while (std::chrono::steady_clock::now() - from < std::chrono::seconds(20)) {
        pids = checkerChildren();
        if (pids.size() == 1 && (nice = niceOf(pids[0])) == expectedNice) break;
        std::this_thread::yield();
    }
    std::vector<std::string> open;
    std::error_code gone;
    if (pids.size() == 1)
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pids[0]) + "/fd", gone))
            open.push_back(fd.path().filename().string());
    stop = true;
    check.join();
    close(inherited[0]);
    close(inherited[1]);
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_EQ(nice, expectedNice);
    EXPECT_FALSE(open.empty());
    for (const std::string& fd : open) EXPECT_TRUE(fd == "0" || fd == "1" || fd == "2") << fd;
    expectNoCheckProcessLeft("after the stop");
}

}  // namespace
