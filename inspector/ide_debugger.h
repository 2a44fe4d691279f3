#pragma once
// The IDE's debugger: a second V8 inspector session in this process, beside the DevTools front end's. It takes its
// breakpoints from the IDE's block "game_debug", reports every pause as a stop ("data") and steps or continues on
// the IDE's commands.
#include <v8-inspector.h>
#include <v8.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inspector/agent.h"

class IdeChannel;
class ScriptLineMap;

namespace inspector {

class IdeDebugger final : public v8_inspector::V8Inspector::Channel, public PauseHook {
public:
    // scriptName: the game script's resource name, whose lines `lines` maps to the project's files.
    IdeDebugger(v8_inspector::V8Inspector* inspector, IdeChannel& channel, const ScriptLineMap& lines,
                std::string scriptName);
    ~IdeDebugger() override;
    IdeDebugger(const IdeDebugger&) = delete;
    IdeDebugger& operator=(const IdeDebugger&) = delete;

    // Serves the game's window while paused; false once the window was asked to close (the game then ends).
    void SetWindowService(std::function<bool()> serve) { serveWindow = std::move(serve); }

    // Main thread, while the game runs: picks up changed breakpoints and commands (at most every 100 ms).
    void Poll();
    // PauseHook: reports the stop once, then carries out the IDE's command when one comes.
    void WhilePaused() override;

    // V8InspectorChannel.
    void sendResponse(int callId, std::unique_ptr<v8_inspector::StringBuffer> message) override;
    void sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) override;
    void flushProtocolNotifications() override {}

    // The most breakpoints taken at once; the rest are left out (and standard error says so).
    static constexpr size_t kMaxBreakpoints = 100;

private:
    struct Scope {
        std::string type;
        std::string objectId;
    };
    // Dispatches one protocol call and returns its response's text (the session answers these at once).
    std::string Call(const std::string& method, const std::string& params = "{}");
    void ApplyBreakpoints(const std::string& text);
    // Whether the stop is on a line of a project file; if so, reports it.
    bool ReportStop();
    std::vector<std::pair<std::string, std::string>> Variables();
    // An object of the given class shown with the values of its own accessors; empty when that fails.
    std::string DescribeOwnValues(const std::string& objectId, const std::string& className);
    // The IDE's process has gone (leaveChannel) or the window was closed: resumes the game and takes no part in
    // it any more.
    void Release(bool leaveChannel);
    bool IdeGoneCheckDue();

    IdeChannel& channel;
    const ScriptLineMap& lines;
    std::string scriptName;
    std::unique_ptr<v8_inspector::V8InspectorSession> session;
    int nextId = 1;
    std::map<int, std::string> responses;
    std::map<int, std::string> breakpointIds;  // by line of the game script, from 0
    size_t breakpointsReported = 0;            // the count last said to be over the cap
    std::chrono::steady_clock::time_point lastPoll, lastIdeCheck;
    std::function<bool()> serveWindow;
    bool released = false;
    bool stepping = false;    // a step was asked for and has not reached a project line yet
    size_t longestReply = 0;  // of the session's answers so far, in UTF-16 units (for the trace)
    // The pause being reported, from the last Debugger.paused.
    bool stopPending = false;
    std::string scriptId;  // the game script's, once V8 has parsed it
    std::string stopScriptId;
    int stopLine = 0;  // from 0, as the protocol counts
    std::vector<Scope> stopScopes;
};

// How the watch table shows a protocol RemoteObject (its JSON text): numbers, booleans, undefined and null as
// written in a script, strings quoted, arrays and plain objects as a short preview, functions by their head.
std::string describeRemoteObject(const std::string& remoteObjectJson);

}  // namespace inspector
