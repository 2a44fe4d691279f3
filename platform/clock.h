#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock with an arbitrary origin; only differences mean anything.
int64_t monotonicMillis();

}  // namespace platform
