/*
 * Sends formatted debugger log lines to a stream that can be replaced at run time, standard error
 * while none is set, and reads the trace switch once.
 */
#include "inspector/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace inspector {

namespace {
std::atomic<FILE*> gLogStream{nullptr};
}

FILE* logStream() {
    FILE* stream = gLogStream.load();
    return stream ? stream : stderr;
}

void setLogStream(FILE* stream) {
    gLogStream.store(stream);
}

void logf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(logStream(), format, args);
    va_end(args);
}

bool traceEnabled() {
    // Computed on the first call only; later changes to the variable are not seen.
    static const bool enabled = [] {
        const char* value = std::getenv("CORVEX_TRACE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}

}  // namespace inspector
