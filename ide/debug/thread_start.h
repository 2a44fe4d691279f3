#pragma once
// A hook that runs on the starting thread right after each of the IDE's worker threads (debug poller, game output
// reader, local socket listener) has been started. Tests hold the starter back there, so that a thread's first
// moments can never depend on what its starter does after start().
#include <functional>

namespace threadstart {

// Set or clear (empty function) the hook; not thread-safe: set it before the threads start.
void setHook(std::function<void()> hook);

// Runs the hook, if any.
void started();

}  // namespace threadstart
