#pragma once
#include <cstdint>

namespace platform {

// Milliseconds of a monotonic clock with an arbitrary origin; only differences mean anything.
int64_t monotonicMillis();

// Milliseconds the script debugger has held the game paused, in all (any thread may read it); the game's clock
// leaves them out.
int64_t pausedMillis();
void addPausedMillis(int64_t milliseconds);

}  // namespace platform
