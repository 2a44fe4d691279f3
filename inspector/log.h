#pragma once
#include <cstdio>

namespace inspector {

// The one stream that the debugger's "v8inspector: " lines go to (standard error unless set).
FILE* logStream();
void setLogStream(FILE* stream);
// Writes one formatted line to the log stream.
void logf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Whether developer traces are wanted: CORVEX_TRACE set to something other than "0".
bool traceEnabled();

}  // namespace inspector
