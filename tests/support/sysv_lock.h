#pragma once
// Reads a System V semaphore set's state for tests that check who made, took or left a lock.
#include <sys/ipc.h>
#include <sys/sem.h>

namespace testsupport {

// The state of the semaphore set `id` in `info`; false when it cannot be read (removed, or not this user's).
inline bool lockState(int id, semid_ds& info) {
    union {
        int val;
        semid_ds* buf;
    } argument{};
    argument.buf = &info;
    return ::semctl(id, 0, IPC_STAT, argument) == 0;
}

}  // namespace testsupport
