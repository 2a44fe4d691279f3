#pragma once
// Makes writes fail as on a full disk, also for root: files may not grow past a limit while an action runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

// Runs `what` while files may not grow past `limit` bytes (64 unless told): a longer write fails.
template <typename F>
void onFullDisk(F what, rlim_t limit = 64) {
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    what();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
}

}  // namespace testsupport
