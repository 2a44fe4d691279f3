#pragma once
#include <QMap>
#include <QString>
#include <atomic>
#include <cstddef>
#include <string>

// The first error a compile-only QuickJS check finds in a script text.
struct SyntaxError {
    bool found = false;
    int line = 1;
    QString message;  // the exception as QuickJS renders it, e.g. "SyntaxError: expecting ')'"
};

// Compiles text as an ES module without running it, in a process of its own that has ended when the call returns: the
// checker program "trenvio-check" beside the running program. Import declarations resolve to an empty module. An empty
// text is not compiled and has no error. A compile that needs more than its memory limit (or whose process dies, or
// cannot be made for want of memory) reports "InternalError: out of memory" at line 1, as QuickJS reports a refused
// allocation; a checker that is missing or cannot run reports an "InternalError" naming it at line 1. Thread-safe; the
// process dies with the thread that started it.
const size_t kSyntaxCheckMemoryLimit = size_t(1) << 30;
SyntaxError checkScriptSyntax(const QString& text);
// The same check, given up as soon as stop is set (another thread may set it at any time): false then, with *error
// untouched and the check's process killed and reaped.
bool checkScriptSyntax(const QString& text, const std::atomic<bool>& stop, SyntaxError* error,
                       size_t memoryLimit = kSyntaxCheckMemoryLimit);

// Points the checks at another checker program (tests); an empty path goes back to the one beside the program.
void setSyntaxCheckerProgram(const std::string& path);

// Processes of checks alive right now, over all threads; 0 whenever no check runs.
long syntaxCheckProcesses();

// "%1%2%3%4": the line right-aligned in 5 columns, ":", five blanks, the message.
QString diagnosticLine(int line, const QString& message);

// The table of QuickJS message fragments and their Chinese explanations.
const QMap<QString, QString>& errorMessageTable();

// Replaces every occurrence of every key of the table, visiting the keys in the map's order (case-sensitive).
QString translateErrorMessage(const QString& message, const QMap<QString, QString>& table = errorMessageTable());

// The problems-list message of an error: a Chinese kind prefix, ": " and the translated, trimmed body.
QString problemMessage(const QString& quickJsMessage, const QMap<QString, QString>& table = errorMessageTable());
