/*
 * Checks that monotonicMillis advances in step with std::chrono::steady_clock across a wait of at
 * least 60 ms.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"

namespace {

TEST(Clock, CountsMilliseconds) {
    using namespace std::chrono;
    auto start = steady_clock::now();
    int64_t first = platform::monotonicMillis();
    ASSERT_TRUE(testsupport::waitUntil([&] { return steady_clock::now() - start >= milliseconds(60); }));
    int64_t counted = platform::monotonicMillis() - first;
    int64_t real = duration_cast<milliseconds>(steady_clock::now() - start).count();
    // 59 rather than 60 allows for rounding between the two clocks' readings.
    EXPECT_GE(counted, 59);
    // The steady_clock reads enclose both monotonicMillis reads, so the count cannot exceed the
    // real span beyond one millisecond of rounding.
    EXPECT_LE(counted, real + 1);
}

}  // namespace
