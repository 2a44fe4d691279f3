#include "ide/editor/syntax_check.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

extern "C" {
#include "quickjs.h"
}

#include "ide/editor/module_pieces.h"

namespace {

std::atomic<long> liveProcesses{0};

// What an ended check says when its process gave no result: the memory limit was reached (or the process could not
// be started), as QuickJS reports a refused allocation.
const char kOutOfMemory[] = "InternalError: out of memory";

int initEmptyModule(JSContext*, JSModuleDef*) {
    return 0;
}

// Every import resolves to a module without exports: only the importing script's own syntax is checked, and a
// compile-only check never links names.
JSModuleDef* loadEmptyModule(JSContext* ctx, const char* name, void*) {
    return JS_NewCModule(ctx, name, initEmptyModule);
}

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


// The check's process allocates through these: QuickJS's own accounting against its limit, and a note when the limit
// refused memory, after which nothing QuickJS says is trusted.
bool limitReached = false;

void* limitedMalloc(JSMallocState* s, size_t size) {
    if (s->malloc_size + size > s->malloc_limit) {
        limitReached = true;
        return nullptr;
    }
    void* p = std::malloc(size);
    if (!p) return nullptr;
    s->malloc_count++;
    s->malloc_size += malloc_usable_size(p) + 8;
    return p;
}

void limitedFree(JSMallocState* s, void* p) {
    if (!p) return;
    s->malloc_count--;
    s->malloc_size -= malloc_usable_size(p) + 8;
    std::free(p);
}

void* limitedRealloc(JSMallocState* s, void* p, size_t size) {
    if (!p) return size == 0 ? nullptr : limitedMalloc(s, size);
    if (size == 0) {
        limitedFree(s, p);
        return nullptr;
    }
    const size_t old = malloc_usable_size(p);
    if (s->malloc_size + size - old > s->malloc_limit) {
        limitReached = true;
        return nullptr;
    }
    void* q = std::realloc(p, size);
    if (!q) return nullptr;
    s->malloc_size += malloc_usable_size(q) - old;
    return q;
}

size_t usableSize(const void* p) {
    return malloc_usable_size(const_cast<void*>(p));
}

const JSMallocFunctions kLimitedMalloc = {limitedMalloc, limitedFree, limitedRealloc, usableSize};

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// A context for one compile, whose runtime refuses memory past limit once the context is complete (while it is being
// built, QuickJS cannot even make the error that reports a refused allocation).
JSContext* newContext(size_t memoryLimit) {
    JSRuntime* rt = JS_NewRuntime2(&kLimitedMalloc, nullptr);
    JSContext* ctx = rt ? JS_NewContext(rt) : nullptr;
    if (!ctx) return nullptr;
    JS_SetModuleLoaderFunc(rt, nullptr, loadEmptyModule, nullptr);
    JS_SetMemoryLimit(rt, memoryLimit);
    return ctx;
}

JSValue compileModule(JSContext* ctx, const char* text, size_t size) {
    return JS_Eval(ctx, text, size, "input.js", JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
}

// Pieces of about this size cost little to compile; QuickJS's cost grows with the square of a piece's declarations.
const int kPieceBytes = 32 * 1024;

// True when the text is shown to compile whole from its pieces: each compiles, and no top-level name of one piece is
// declared by another unless both declare it with var (QuickJS refuses the other pairs in one text, depending on
// their order), and no two pieces export one name. False when that is not shown; the whole text says then.
bool piecesCompile(JSContext* ctx, const QByteArray& utf8) {
    const PieceCuts cuts = cutAtStatements(utf8, kPieceBytes);
    if (!cuts.usable || cuts.starts.empty() || !predefinedAtomsMatch(ctx)) return false;
    std::unordered_map<std::string, bool> declared;  // lexical in any piece
    std::unordered_set<std::string> exported;
    for (size_t k = 0; k <= cuts.starts.size(); ++k) {
        const int from = k == 0 ? 0 : cuts.starts[k - 1];
        const int to = k < cuts.starts.size() ? cuts.starts[k] : utf8.size();
        const QByteArray piece = utf8.mid(from, to - from);  // ends with the NUL QuickJS reads after the text
        JSValue module = compileModule(ctx, piece.constData(), size_t(piece.size()));
        if (JS_IsException(module)) return false;
        size_t size = 0;
        uint8_t* data = JS_WriteObject(ctx, &size, module, JS_WRITE_OBJ_BYTECODE);
        if (!data) return false;
        ModuleNames names;
        const bool read = readModuleNames(data, size, &names);
        js_free(ctx, data);
        if (!read) return false;
        std::unordered_map<std::string, bool> own;
        for (const ModuleNames::Declared& name : names.declared) own[name.name] |= name.lexical;
        for (const auto& name : own) {
            const auto known = declared.emplace(name.first, name.second);
            if (!known.second && (name.second || known.first->second || cuts.functionNames.count(name.first)))
                return false;
        }
        for (const std::string& name : names.exported)
            if (!exported.insert(name).second) return false;
    }
    return true;
}

// The compile, in the check's own process: writes "O" when the text compiled, or "E", the line (4 bytes) and the
// exception's text, then ends the process; nothing when the memory limit was reached. Nothing is freed: the process
// ends at once.
[[noreturn]] void compileInChild(const QByteArray& utf8, size_t memoryLimit, int out) {
    JSContext* ctx = newContext(memoryLimit);
    if (!ctx) _exit(1);
    if (piecesCompile(ctx, utf8) && !limitReached) _exit(writeAll(out, "O", 1) ? 0 : 1);
    if (limitReached) _exit(1);
    // The whole text in a runtime of its own, so the limit counts its compile alone.
    ctx = newContext(memoryLimit);
    if (!ctx) _exit(1);
    JSValue result = compileModule(ctx, utf8.constData(), size_t(utf8.size()));
    if (limitReached) _exit(1);
    if (!JS_IsException(result)) _exit(writeAll(out, "O", 1) ? 0 : 1);
    JSValue exception = JS_GetException(ctx);
    int32_t line = 1;
    JSValue lineNumber = JS_GetPropertyStr(ctx, exception, "lineNumber");
    if (JS_IsNumber(lineNumber)) JS_ToInt32(ctx, &line, lineNumber);
    const char* message = JS_ToCString(ctx, exception);
    if (!message || limitReached) _exit(1);
    char head[5] = {'E'};
    std::memcpy(head + 1, &line, sizeof line);
    _exit(writeAll(out, head, sizeof head) && writeAll(out, message, std::strlen(message)) ? 0 : 1);
}

// Starts the check's process. It dies with the thread that started it (the IDE killed), keeps no descriptor of the
// IDE's but its end of the pipe and runs below nothing the thread did not already run below.
pid_t startChild(const QByteArray& utf8, size_t memoryLimit, int* readEnd) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(1);
        // Below the window: a compile of a large script must not slow typing down.
        setpriority(PRIO_PROCESS, 0, std::max(10, getpriority(PRIO_PROCESS, 0)));
        const int out = fds[1] == 3 ? 3 : dup2(fds[1], 3);
        if (out != 3) _exit(1);
        syscall(SYS_close_range, 4U, UINT_MAX, 0U);
        for (int fd = 0; fd < 3; ++fd) close(fd);
        compileInChild(utf8, memoryLimit, 3);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    ++liveProcesses;
    *readEnd = fds[0];
    return pid;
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
    int in = -1;
    const pid_t pid = startChild(utf8, memoryLimit, &in);
    if (pid < 0) {
        error = {true, 1, QString::fromLatin1(kOutOfMemory)};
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
    const bool whole = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (whole && answer == "O") return true;
    error.found = true;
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
