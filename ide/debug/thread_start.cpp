/*
 * Keeps one process-wide hook in a function-local static, which started() calls when it is set.
 */
#include "ide/debug/thread_start.h"

namespace threadstart {

namespace {
std::function<void()>& hook() {
    static std::function<void()> current;
    return current;
}
}  // namespace

void setHook(std::function<void()> newHook) {
    hook() = std::move(newHook);
}

void started() {
    if (hook()) hook()();
}

}  // namespace threadstart
