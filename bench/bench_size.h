#pragma once
// Sizes that a benchmark fixes in its code, shrunk when CORVEX_BENCH_SMOKE is set (and not "0"): the smoke runs of
// the test suite then take the same paths as a full run in a few seconds. Their figures mean nothing.
#include <cstdlib>
#include <cstring>
#include <string>

inline bool benchSmoke() {
    const char* value = std::getenv("CORVEX_BENCH_SMOKE");
    return value && *value && std::strcmp(value, "0") != 0;
}

// `full` in a real run, `smoke` in a smoke run.
template <class T>
T benchSize(T full, T smoke) {
    return benchSmoke() ? smoke : full;
}

// 20000 as "20,000", for labels that name a size.
inline std::string benchCount(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}
