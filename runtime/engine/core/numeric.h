#pragma once
#include <cstdint>
#include <limits>

// Truncates toward zero to a 32-bit integer; NaN gives 0 and values beyond the
// range saturate (a plain cast of such values is undefined behaviour).
inline int32_t saturatingInt(double value) {
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
