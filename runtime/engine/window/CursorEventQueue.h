#pragma once
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

// One queued pointer event. A button record fills button, action and mods; a
// wheel record fills x and y with the wheel offsets. Unused fields stay 0.
struct ZVCursor {
    int button = 0;  // 0 left, 1 right, 2 middle ...
    int action = 0;  // 1 press, 0 release
    int mods = 0;    // GLFW modifier bits
    float x = 0;
    float y = 0;
};

// FIFO of pointer records holding at most kCapacity of them: a push beyond
// that drops the oldest. Pushed from GLFW callbacks and popped by the frame
// loop; the lock makes it safe from any thread all the same.
class CursorEventQueue {
public:
    static constexpr size_t kCapacity = 15;

    void push(const ZVCursor& record);
    // The oldest record, or nothing when the queue is empty.
    std::optional<ZVCursor> pop();
    size_t size() const;

private:
    mutable std::mutex lock;
    std::deque<ZVCursor> records;  // guarded by lock
};
