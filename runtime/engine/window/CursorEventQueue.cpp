#include "runtime/engine/window/CursorEventQueue.h"

void CursorEventQueue::push(const ZVCursor& record) {
    std::lock_guard<std::mutex> guard(lock);
    records.push_back(record);
    while (records.size() > kCapacity) records.pop_front();
}

std::optional<ZVCursor> CursorEventQueue::pop() {
    std::lock_guard<std::mutex> guard(lock);
    if (records.empty()) return std::nullopt;
    ZVCursor oldest = records.front();
    records.pop_front();
    return oldest;
}

size_t CursorEventQueue::size() const {
    std::lock_guard<std::mutex> guard(lock);
    return records.size();
}
