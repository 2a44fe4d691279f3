#include "ide/editor/syntax_check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ide/editor/script_compile.h"
#include "platform/paths.h"

namespace {

std::atomic<long> liveProcesses{0};

// What an ended check says when its process gave no result: the memory limit was reached, or the process died (or
// could not be made for want of memory), as QuickJS reports a refused allocation.
const char kOutOfMemory[] = "InternalError: out of memory";

struct KindPrefix {
    const char* name;
    const char* prefix;
    int dropped;
};

const KindPrefix kKinds[] = {
    {"SyntaxError", "[语法错误]", 12},
    {"ReferenceError", "[引用错误]", 15},
    {"TypeError", "[类型错误]", 10},
    {"RangeError", "[范围错误]", 11},
};

bool isWordChar(QChar c) {
    return c.isLetterOrNumber() || c == '_' || c == '$' || c == '\\' || c.unicode() >= 0x80;
}

// Words after which a "/" starts a regular expression rather than a division.
bool regexFollows(const QString& word) {
    static const char* const words[] = {"return", "typeof", "instanceof", "in", "of",   "new",   "delete",
                                        "void",   "throw",  "case",       "do", "else", "yield", "await"};
    for (const char* w : words)
        if (word == QLatin1String(w)) return true;
    return false;
}

// Where QuickJS starts each of its lines in text (a lone CR already made an LF): after every LF, and after a U+2028
// or U+2029 between tokens but not inside (or ending) a comment, nor inside a string, template or regular expression. A
// scan of the tokens that matter, enough to place the line of a syntax error.
std::vector<int> quickJsLineStarts(const QString& text) {
    enum class In { Code, LineComment, BlockComment, Quoted, Template, Regex, RegexClass } in = In::Code;
    std::vector<int> starts;
    std::vector<int> substitutions;  // brace depth at each open "${"
    int depth = 0;
    bool regexAllowed = true;
    QChar quote;
    const int n = text.size();
    const auto at = [&](int i) { return i < n ? text[i] : QChar(); };
    // Steps over the character after a backslash, counting it when it is an LF.
    const auto escape = [&](int& i) {
        if (at(i + 1) == '\r' && at(i + 2) == '\n') ++i;
        if (at(i + 1) == '\n') starts.push_back(i + 2);
        ++i;
    };
    for (int i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == '\n') starts.push_back(i + 1);
        const bool separator = c.unicode() == 0x2028 || c.unicode() == 0x2029;
        switch (in) {
            case In::Code:
                if (separator) {
                    starts.push_back(i + 1);
                } else if (c == '/' && at(i + 1) == '/') {
                    in = In::LineComment;
                    ++i;
                } else if (c == '/' && at(i + 1) == '*') {
                    in = In::BlockComment;
                    ++i;
                } else if (c == '/') {
                    if (regexAllowed) in = In::Regex;
                    regexAllowed = true;
                } else if (c == '\'' || c == '"') {
                    in = In::Quoted;
                    quote = c;
                } else if (c == '`') {
                    in = In::Template;
                } else if (c == '{') {
                    ++depth;
                    regexAllowed = true;
                } else if (c == '}') {
                    if (!substitutions.empty() && substitutions.back() == depth) {
                        substitutions.pop_back();
                        in = In::Template;
                    } else {
                        --depth;
                        regexAllowed = true;
                    }
                } else if (isWordChar(c)) {
                    int end = i;
                    while (end + 1 < n && isWordChar(text[end + 1]) && text[end + 1].unicode() != 0x2028 &&
                           text[end + 1].unicode() != 0x2029)
                        ++end;
                    regexAllowed = regexFollows(text.mid(i, end - i + 1));
                    i = end;
                } else if (c == ')' || c == ']') {
                    regexAllowed = false;
                } else if (!c.isSpace()) {
                    regexAllowed = true;
                }
                break;
            case In::LineComment:
                // A U+2028 or U+2029 ends the comment without counting: QuickJS takes it with the comment.
                if (c == '\n' || separator) in = In::Code;
                break;
            case In::BlockComment:
                if (c == '*' && at(i + 1) == '/') {
                    in = In::Code;
                    ++i;
                }
                break;
            case In::Quoted:
                if (c == '\\') {
                    escape(i);
                } else if (c == quote || c == '\n') {
                    in = In::Code;
                    regexAllowed = false;
                }
                break;
            case In::Template:
                if (c == '\\') {
                    escape(i);
                } else if (c == '`') {
                    in = In::Code;
                    regexAllowed = false;
                } else if (c == '$' && at(i + 1) == '{') {
                    substitutions.push_back(depth);
                    in = In::Code;
                    regexAllowed = true;
                    ++i;
                }
                break;
            case In::Regex:
            case In::RegexClass:
                if (c == '\\') {
                    escape(i);
                } else if (c == '\n') {
                    in = In::Code;
                } else if (in == In::Regex && c == '[') {
                    in = In::RegexClass;
                } else if (in == In::RegexClass && c == ']') {
                    in = In::Regex;
                } else if (in == In::Regex && c == '/') {
                    in = In::Code;
                    regexAllowed = false;
                }
                break;
        }
    }
    return starts;
}

// A lone CR, U+2028 or U+2029: line ends for JavaScript that the editor shows inside a line.
bool hasLineEndsTheEditorKeeps(const QString& text) {
    for (int i = 0; i < text.size(); ++i) {
        const ushort u = text[i].unicode();
        if (u == 0x2028 || u == 0x2029 || (u == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))) return true;
    }
    return false;
}

std::mutex checkerLock;
std::string checkerOverride;  // guarded by checkerLock

std::string checkerProgram() {
    {
        std::lock_guard<std::mutex> guard(checkerLock);
        if (!checkerOverride.empty()) return checkerOverride;
    }
    return platform::executableDir() + "/trenvio-check";
}

// A descriptor numbered 3 or above, so that placing the child's 0 and 1 cannot overwrite another one; -1 on failure.
int aboveStandard(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

// The text as the checker's standard input: a file in memory, read from its start.
int inputFile(const QByteArray& utf8) {
    const int fd = aboveStandard(memfd_create("trenvio-check", MFD_CLOEXEC));
    if (fd < 0) return -1;
    if (!writeAll(fd, utf8.constData(), size_t(utf8.size())) || lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Starts the checker on the text, without copying the IDE: posix_spawn shares the memory until the exec. It sets its
// own priority, death signal and limit (it is given the IDE's pid to catch an IDE gone before it set the signal) and
// keeps no descriptor of the IDE's but the text and the answer's pipe (and standard error). Returns -1 with *error set
// (an errno value) when it cannot start.
pid_t startChecker(const QByteArray& utf8, size_t memoryLimit, int* readEnd, int* error) {
    const int input = inputFile(utf8);
    int fds[2] = {-1, -1};
    if (input < 0 || pipe2(fds, O_CLOEXEC) != 0 || (fds[0] = aboveStandard(fds[0])) < 0 ||
        (fds[1] = aboveStandard(fds[1])) < 0) {
        *error = errno;
        for (int fd : {input, fds[0], fds[1]})
            if (fd >= 0) close(fd);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The IDE's blocked signals and ignored SIGPIPE are not the checker's.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const std::string program = checkerProgram();
    const std::string parent = std::to_string(getpid());
    const std::string limit = std::to_string(memoryLimit);
    char* const argv[] = {const_cast<char*>("trenvio-check"), const_cast<char*>(parent.c_str()),
                          const_cast<char*>(limit.c_str()), nullptr};
    pid_t pid = -1;
    *error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(input);
    close(fds[1]);
    if (*error != 0) {
        close(fds[0]);
        return -1;
    }
    ++liveProcesses;
    *readEnd = fds[0];
    return pid;
}

// The report of a check whose checker is missing or broken: it names the checker, so that no broken installation
// passes for a script without errors.
QString checkerFailed(const QString& reason) {
    return QStringLiteral("InternalError: cannot run the syntax checker %1 (%2)")
        .arg(QString::fromStdString(checkerProgram()), reason);
}

// A checker that could not be started: for want of memory or processes as QuickJS reports a refused allocation.
QString notStarted(int error) {
    if (error == ENOMEM || error == EAGAIN) return QString::fromLatin1(kOutOfMemory);
    return checkerFailed(QString::fromLocal8Bit(strerror(error)));
}

void reap(pid_t pid, int* status) {
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
    --liveProcesses;
}

// The compile of checkScriptSyntax in a process of its own, which a stop (stop may be null) kills wherever it is;
// false when stop was set before the compile ended.
bool compileModule(const QString& text, const std::atomic<bool>* stop, size_t memoryLimit, SyntaxError& error) {
    if (text.isEmpty()) return true;
    if (stop && *stop) return false;
    // QuickJS counts a lone CR, U+2028 and U+2029 as line ends in some places and not in others; the editor never
    // does. A lone CR is an LF to the grammar everywhere, so QuickJS gets one; its lines are then mapped to the
    // editor's below.
    const bool keptLineEnds = hasLineEndsTheEditorKeeps(text);
    QString compiled = text;
    if (keptLineEnds) {
        for (int i = 0; i < compiled.size(); ++i)
            if (compiled[i] == '\r' && (i + 1 == compiled.size() || compiled[i + 1] != '\n')) compiled[i] = '\n';
    }
    const QByteArray utf8 = compiled.toUtf8();
    int in = -1, startError = 0;
    const pid_t pid = startChecker(utf8, memoryLimit, &in, &startError);
    if (pid < 0) {
        error = {true, 1, notStarted(startError)};
        return true;
    }
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        if (stop && stop->load()) {
            kill(pid, SIGKILL);
            close(in);
            int status = 0;
            reap(pid, &status);
            return false;
        }
        pollfd ready{in, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0) continue;
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        answer.append(buffer, int(n));
    }
    close(in);
    int status = 0;
    reap(pid, &status);
    const bool whole = WIFEXITED(status) && WEXITSTATUS(status) == kCheckAnswered;
    if (whole && answer == "O") return true;
    error.found = true;
    // Wrong arguments, or a checker the loader could not start (126, 127): not a fault of the script.
    if (WIFEXITED(status) && (WEXITSTATUS(status) == kCheckUnusable || WEXITSTATUS(status) >= 126)) {
        error.line = 1;
        error.message = checkerFailed(QStringLiteral("exit status %1").arg(WEXITSTATUS(status)));
        return true;
    }
    if (whole && answer.size() >= 5 && answer[0] == 'E') {
        int32_t line = 1;
        std::memcpy(&line, answer.constData() + 1, sizeof line);
        error.line = line;
        if (keptLineEnds && error.line > 1) {
            const std::vector<int> starts = quickJsLineStarts(compiled);
            const int start = size_t(error.line - 1) <= starts.size() ? starts[size_t(error.line - 2)] : text.size();
            error.line = 1 + int(text.leftRef(start).count(QLatin1Char('\n')));
        }
        error.message = QString::fromUtf8(answer.constData() + 5, answer.size() - 5);
    } else {
        error.line = 1;
        error.message = QString::fromLatin1(kOutOfMemory);
    }
    return true;
}

}  // namespace

SyntaxError checkScriptSyntax(const QString& text) {
    SyntaxError error;
    compileModule(text, nullptr, kSyntaxCheckMemoryLimit, error);
    return error;
}

bool checkScriptSyntax(const QString& text, const std::atomic<bool>& stop, SyntaxError* error, size_t memoryLimit) {
    SyntaxError result;
    if (!compileModule(text, &stop, memoryLimit, result)) return false;
    *error = result;
    return true;
}

void setSyntaxCheckerProgram(const std::string& path) {
    std::lock_guard<std::mutex> guard(checkerLock);
    checkerOverride = path;
}

long syntaxCheckProcesses() {
    return liveProcesses.load();
}

QString diagnosticLine(int line, const QString& message) {
    return QStringLiteral("%1%2%3%4").arg(line, 5).arg(QStringLiteral(":")).arg(QString(), 5).arg(message);
}

QString translateErrorMessage(const QString& message, const QMap<QString, QString>& table) {
    QString text = message;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        if (text.contains(it.key())) text.replace(it.key(), it.value());
    return text;
}

QString problemMessage(const QString& quickJsMessage, const QMap<QString, QString>& table) {
    QString prefix = QStringLiteral("[错误]");
    QString body = quickJsMessage;
    for (const KindPrefix& kind : kKinds) {
        if (quickJsMessage.startsWith(QLatin1String(kind.name))) {
            prefix = QString::fromUtf8(kind.prefix);
            body = quickJsMessage.mid(kind.dropped);
            break;
        }
    }
    return prefix + QStringLiteral(": ") + translateErrorMessage(body, table).trimmed();
}

const QMap<QString, QString>& errorMessageTable() {
    static const QMap<QString, QString> table = [] {
        const char* const pairs[][2] = {
            {"'await' is only allowed in async functions", "'await' 只能在 async 函数中使用"},
            {"'break' must be inside a loop", "'break' 语句必须在循环体内"},
            {"'continue' must be inside a loop", "'continue' 语句必须在循环体内"},
            {"'delete' is not allowed on a direct reference", "不能对变量直接使用 'delete'"},
            {"'return' must be inside a function", "'return' 语句必须在函数体内"},
            {"'super' can only be used in a class", "'super' 只能在类中使用"},
            {"'with' statement is not allowed in strict mode", "严格模式下禁用 'with' 语句"},
            {"'yield' is only allowed in generators", "'yield' 只能在生成器函数中使用"},
            {"BigInt negative exponent", "BigInt 的指数不能为负数"},
            {"JSON.parse: expected property name", "JSON解析失败：需要属性名"},
            {"JSON.parse: unexpected character", "JSON解析失败：意外的字符"},
            {"arguments or caller may not be accessed", "严格模式下不能访问 arguments 或 caller"},
            {"assigning to read-only property", "不能给只读属性赋值"},
            {"assignment to constant variable", "不能给常量重新赋值"},
            {"atom overflow", "标识符数量超出上限"},
            {"buffer too small", "缓冲区太小"},
            {"cannot access uninitialized variable", "变量在初始化之前被访问"},
            {"cannot convert to object", "无法转换为对象 (值为 null 或 undefined)"},
            {"cannot redefine property", "无法重新定义该属性"},
            {"cannot spread non-iterable", "无法展开不可迭代的值"},
            {"circular dependency", "模块循环依赖"},
            {"derived class constructor must call super()", "派生类的构造函数必须调用 super()"},
            {"destructuring identifier expected", "解构赋值需要标识符"},
            {"division by zero", "除数为零"},
            {"duplicate export", "重复导出"},
            {"duplicate group name", "正则中的分组名重复"},
            {"duplicate parameter name", "函数参数名重复"},
            {"expecting '('", "缺少左括号 '('"},
            {"expecting ')'", "缺少右括号 ')'"},
            {"expecting ','", "需要逗号 ','"},
            {"expecting '.'", "需要点号 '.'"},
            {"expecting ':'", "需要冒号 ':'"},
            {"expecting ';'", "缺少分号 ';'"},
            {"expecting '=>'", "箭头函数缺少 '=>'"},
            {"expecting '['", "缺少左中括号 '['"},
            {"expecting ']'", "缺少右中括号 ']'"},
            {"expecting 'extends'", "类声明缺少 'extends'"},
            {"expecting '{'", "缺少左大括号 '{'"},
            {"expecting '}'", "缺少右大括号 '}'"},
            {"identifier expected", "需要标识符 (变量名或函数名无效)"},
            {"invalid array length", "数组长度无效"},
            {"invalid base64 string", "Base64 字符串无效"},
            {"invalid character", "非法字符 (存在无法解析的符号)"},
            {"invalid character class", "正则字符类无效"},
            {"invalid date", "日期无效"},
            {"invalid destructuring target", "解构赋值的目标无效"},
            {"invalid group name", "正则分组名无效"},
            {"invalid number", "数字格式无效"},
            {"invalid object byte code", "字节码无效"},
            {"invalid private identifier", "私有字段名无效"},
            {"invalid regular expression", "正则表达式无效"},
            {"is not a bigint", "不是一个 BigInt 类型"},
            {"is not a function", "不是一个函数 (无法调用)"},
            {"is not a numeric type", "不是数字类型"},
            {"is not a string", "不是字符串"},
            {"is not a symbol", "不是 Symbol 类型"},
            {"is not an object", "不是对象"},
            {"is not defined", "未定义"},
            {"is not iterable", "不可迭代"},
            {"is read-only", "该属性为只读，无法修改"},
            {"keyword expected", "需要关键字"},
            {"malformed hexadecimal escape sequence", "十六进制转义序列格式错误"},
            {"malformed unicode escape sequence", "Unicode 转义序列格式错误"},
            {"missing variable name", "缺少变量名"},
            {"module not found", "找不到模块"},
            {"not a bigint", "不是一个大整数 (BigInt)"},
            {"not a constructor", "不是构造函数 (不能使用 new)"},
            {"null or undefined has no properties", "null 或 undefined 没有属性"},
            {"out of memory", "内存不足"},
            {"precision out of range", "精度超出范围"},
            {"private field already declared", "私有字段已声明"},
            {"private field not declared", "私有字段未声明"},
            {"promise reaction job", "Promise 回调任务出错"},
            {"redeclaration of", "重复声明变量"},
            {"rest element must be last", "剩余元素必须放在最后"},
            {"stack overflow", "栈溢出 (通常是死循环或递归过深)"},
            {"static block already declared", "静态块已声明"},
            {"too many arguments", "参数过多"},
            {"too many constants", "常量过多"},
            {"too many function arguments", "函数参数过多"},
            {"too many local variables", "局部变量过多"},
            {"top-level await is not allowed", "不允许在顶层使用 await"},
            {"undefined variable", "未定义的变量 (引用了不存在的对象)"},
            {"unexpected 'export'", "意外的 'export' (只能在模块顶层使用)"},
            {"unexpected 'import'", "意外的 'import' (确保处于 Module 模式)"},
            {"unexpected character", "意外的字符 (存在非法或无法识别的符号)"},
            {"unexpected token", "意外的标记 (语法错误)"},
            {"unhandled promise rejection", "未处理的 Promise 拒绝"},
            {"unterminated regular expression", "未闭合的正则表达式"},
            {"unterminated string literal", "未闭合的字符串 (引号未匹配)"},
            // Frequent QuickJS compile errors that none of the fragments above covers.
            {"unexpected end of input", "代码意外结束 (可能缺少右括号或右大括号)"},
            {"unexpected end of string", "字符串意外结束 (引号未闭合)"},
            {"unexpected end of comment", "注释意外结束 (缺少 '*/')"},
            {"unexpected end of regexp", "正则表达式意外结束"},
            {"invalid keyword: with", "严格模式下禁用 with 关键字"},
            {"return not in a function", "return 语句不在函数体内"},
            {"variable name expected", "需要变量名"},
            {"function name expected", "需要函数名"},
            {"missing formal parameter", "缺少形式参数"},
            {"missing initializer for const variable", "const 常量缺少初始值"},
            {"invalid assignment left-hand side", "赋值号左侧无效"},
            {"invalid redefinition of lexical identifier", "重复定义 (let、const 或 class 的名称已存在)"},
            {"invalid redefinition of global identifier", "重复定义全局名称 (let、const 或 class 的名称已存在)"},
            {"invalid lvalue in strict mode", "严格模式下无效的赋值目标"},
            {"octal literals are deprecated in strict mode", "严格模式下禁用八进制数字"},
            {"expecting catch or finally", "try 语句缺少 catch 或 finally"},
            {"from clause expected", "import/export 缺少 from 子句"},
            {"line terminator not allowed after throw", "throw 之后不允许换行"},
            {"invalid UTF-8 sequence", "无效的 UTF-8 编码"},
        };
        QMap<QString, QString> map;
        for (const auto& pair : pairs) map.insert(QString::fromUtf8(pair[0]), QString::fromUtf8(pair[1]));
        return map;
    }();
    return table;
}
