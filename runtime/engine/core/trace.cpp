#include "runtime/engine/core/trace.h"

#include <cstdlib>
#include <cstring>

bool traceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("CORVEX_TRACE");
        return value && *value && std::strcmp(value, "0") != 0;
    }();
    return enabled;
}
