// trenvio-check: the problems check's compile, started by the IDE for each script it checks.
//   trenvio-check <IDE pid> <memory limit in bytes>
// Reads the script as UTF-8 on standard input and writes its answer on standard output (see script_compile.h).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ide/editor/script_compile.h"

namespace {

bool parseNumber(const char* text, unsigned long long* value) {
    if (!text || *text < '0' || *text > '9') return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

bool readAll(int fd, std::string* text) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (text->size() + size_t(n) > size_t(INT_MAX) - 1) return false;  // the IDE's texts are never this long
        text->append(buffer, size_t(n));
    }
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long long parent = 0, memoryLimit = 0;
    if (argc != 3 || !parseNumber(argv[1], &parent) || !parseNumber(argv[2], &memoryLimit) || parent == 0) {
        std::fprintf(stderr, "usage: trenvio-check <IDE pid> <memory limit in bytes>\n");
        return kCheckUnusable;
    }
    // Dies with the IDE's thread that started it; an IDE already gone before this line is caught by the pid.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != pid_t(parent)) return kCheckLimitReached;
    // Below the window: a compile of a large script must not slow typing down.
    setpriority(PRIO_PROCESS, 0, std::max(10, getpriority(PRIO_PROCESS, 0)));
    // Nothing of the IDE's stays open here but the script, the answer's pipe and standard error.
    syscall(SYS_close_range, 3U, UINT_MAX, 0U);
    std::string text;
    if (!readAll(0, &text)) return kCheckUnusable;
    close(0);
    return compileForCheck(text, size_t(memoryLimit), 1);
}
