#pragma once
// The compile-only module check itself, as the checker program runs it: QuickJS and nothing of Qt.
#include <cstddef>
#include <string>

// How the checker's process ends. After kCheckAnswered its output holds "O" when the text compiled, or "E", the line
// (4 bytes, native order) and the exception's text. kCheckLimitReached: the memory limit refused an allocation (no
// answer). kCheckUnusable: started with arguments or input it cannot use.
enum CheckExit { kCheckAnswered = 0, kCheckLimitReached = 1, kCheckUnusable = 2 };

// Writes all of data to fd, going on after interruptions; false when a write fails.
bool writeAll(int fd, const char* data, size_t size);

// Compiles utf8 (which must hold a NUL after its text, as std::string does) and writes the answer to out. Frees
// nothing of QuickJS's: the process ends right after.
CheckExit compileForCheck(const std::string& utf8, size_t memoryLimit, int out);
