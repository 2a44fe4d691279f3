/*
 * A steady millisecond clock, and an atomic running total of paused milliseconds that every thread
 * shares.
 */
#include "platform/clock.h"

#include <atomic>
#include <chrono>

namespace platform {

namespace {
std::atomic<int64_t> paused{0};
}

int64_t monotonicMillis() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t pausedMillis() {
    return paused.load();
}

void addPausedMillis(int64_t milliseconds) {
    // Zero and negative amounts are dropped, so the total never falls.
    if (milliseconds > 0) paused += milliseconds;
}

}  // namespace platform
