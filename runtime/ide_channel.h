#pragma once
// The game's end of the IDE's debug channel: the blocks "game_corvex" (one message at a time, either way) and
// "game_debug" (the breakpoint file's text) that a running IDE keeps. All texts are compact JSON.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/shared_block.h"
#include "runtime/json_text.h"

class IdeChannel {
public:
    // Attaches to the IDE's blocks in the folder that CORVEX_IDE_FOLDER names; null when CORVEX_IDE does not name a
    // running process by a plain pid above 1, or the IDE's "game_corvex" block does not exist.
    static std::unique_ptr<IdeChannel> attach();

    // Whether the IDE's process has ended: its pid is gone, a zombie, or another process's now.
    bool ideGone() const;
    // Leaves the blocks for good: nothing more is read or written.
    void leave();
    bool joined() const { return game_.attached(); }

    // Reports (a stop, an error, the end) go out one at a time: a report waits while the block holds a command the
    // game has not taken yet, or while the lock cannot be had, and is tried again by flush(). None is dropped.

    // {"type":"err","info":...}. Only the first error of a run is sent: the IDE ends the game on it.
    void sendError(const std::string& info);
    // {"type":"runend"}, unless an error was sent (which ends the run for the IDE already and must not be
    // overwritten before the IDE has read it). The game's last word: waits until the report waiting before it and
    // this one are in the block (a command still there is dropped, nothing takes it any more), or the IDE is gone.
    void sendRunEnd();
    // {"type":"data",...}: a stop at `line` of `fileName` (as the editor names files), the line's text and the
    // variables (name, value shown as text), cut down until the message fits the block.
    void sendStop(const std::string& fileName, int line, const std::string& text,
                  const std::vector<std::pair<std::string, std::string>>& variables);
    // Tries once more to write the waiting report; true when none waits any more.
    bool flush();
    // The game went on: a stop report still waiting says nothing true any more.
    void dropWaitingStop();
    bool reportWaiting() const { return !waiting_.empty(); }
    // Takes and clears a waiting command ({"type":"mingling","data":".c"}): ".c", ".s", ".n", ".o" (or whatever
    // else its "data" holds); empty when none waits. Other texts are left alone.
    std::string takeCommand();
    // The breakpoint text of "game_debug" when it differs from the one seen before (the first call sees any text);
    // false when it is unchanged or there is no such block.
    bool breakpointsChanged(std::string& text);
    bool errorSent() const { return errorSent_; }

private:
    // False once the channel is left; leaves it when the IDE is found gone.
    bool stillJoined();
    // Makes `message` the waiting report (it replaces an older one, except an error) and tries to write it.
    void write(const std::string& message, bool isStop = false);
    // One try under the lock; a waiting command of the IDE is kept unless `dropCommand`.
    bool writeWaiting(std::chrono::milliseconds timeout, bool dropCommand);

    platform::SharedBlock game_, debug_;
    long idePid_ = 0;
    unsigned long long ideStarted_ = 0;  // the IDE's start time when the game joined
    std::string lastBreakpoints_;
    bool breakpointsSeen_ = false;
    bool errorSent_ = false;
    std::string waiting_;        // the report not yet in the block
    bool waitingIsStop_ = false;
};

// The breakpoint file's text: each key a path inside the project folder, its value the lines joined by ",".
// Anything else (not JSON, other value types, parts that are not plain positive decimal numbers) is skipped.
std::map<std::string, std::vector<int>> parseBreakpoints(const std::string& text);
