#pragma once
#include <v8-inspector.h>
#include <v8.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#define CORVEX_EXPORT __attribute__((visibility("default")))

namespace inspector {

class InspectorIo;

// How a V8 session's channel reaches its front end.
class InspectorSessionDelegate {
public:
    virtual ~InspectorSessionDelegate() = default;
    // Blocks until the front end may have sent something; false ends a pause loop.
    virtual bool WaitForMessage() = 0;
    virtual void SendToFrontend(const v8_inspector::StringView& message) = 0;
};

// Another party that the paused main thread serves besides the DevTools front end (the IDE's debugger).
class PauseHook {
public:
    virtual ~PauseHook() = default;
    // Called again and again while the script is paused, at least every few tens of milliseconds; it may resume
    // the script through its own session.
    virtual void WhilePaused() = 0;
};

// The V8 inspector client: holds the main thread while the debugger has the script paused.
class CBInspectorClient : public v8_inspector::V8InspectorClient {
public:
    CBInspectorClient(v8::Isolate* isolate, v8::Platform* platform);
    ~CBInspectorClient() override;

    void runMessageLoopOnPause(int contextGroupId) override;
    void quitMessageLoopOnPause() override;
    v8::Local<v8::Context> ensureDefaultContextInGroup(int contextGroupId) override;
    double currentTimeMS() override;

    void ReportFatalException(v8::Local<v8::Value> error, v8::Local<v8::Message> message);
    void Connect(InspectorSessionDelegate* delegate);
    void Disconnect();
    void Dispatch(const v8_inspector::StringView& message);
    bool HasChannel() const { return channel != nullptr; }
    void SchedulePause(const v8_inspector::StringView& reason);
    v8_inspector::V8Inspector* inspector() { return v8Inspector.get(); }
    // With a hook the pause loop serves it too and waits for the front end at most waitForFrontend's milliseconds
    // at a time; a front end that detaches then no longer ends the pause. Null restores the plain loop.
    void SetPauseHook(PauseHook* hook, std::function<void(int milliseconds)> waitForFrontend);

private:
    class Channel;
    PauseHook* pauseHook = nullptr;
    std::function<void(int)> waitForFrontend;
    v8::Isolate* isolate;
    v8::Platform* platform;
    bool terminated = false;
    bool runningNestedLoop = false;
    std::unique_ptr<v8_inspector::V8Inspector> v8Inspector;
    std::unique_ptr<Channel> channel;
};

// The script debugger server over one isolate.
class Agent {
public:
    CORVEX_EXPORT Agent(const std::string& host, const std::string& urlFilePath, const std::string& targetId);
    CORVEX_EXPORT ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    CORVEX_EXPORT bool Start(v8::Isolate* isolate, v8::Platform* platform, const char* scriptPath);
    CORVEX_EXPORT bool Prepare(v8::Isolate* isolate, v8::Platform* platform, const char* scriptPath);
    CORVEX_EXPORT bool Run();
    CORVEX_EXPORT void Stop();
    CORVEX_EXPORT const std::string& GetFrontendURL();
    CORVEX_EXPORT void PauseOnNextJavascriptStatement(const std::string& reason);
    CORVEX_EXPORT void FatalException(v8::Local<v8::Value> error, v8::Local<v8::Message> message);
    CORVEX_EXPORT static void SetLogFileStream(FILE* stream);

    // Before Prepare: whether Run waits for a front end's run request (it does unless told otherwise).
    void SetWaitForFrontend(bool wait) { waitForFrontend = wait; }
    // After Prepare: see CBInspectorClient::SetPauseHook.
    void SetPauseHook(PauseHook* hook);
    v8_inspector::V8Inspector* inspector() { return client ? client->inspector() : nullptr; }

    // Like Run, but giveUp is asked a few times a second while the front end is awaited; a non-empty
    // answer ends the wait (false) and is kept in GiveUpReason.
    bool RunUnless(const std::function<std::string()>& giveUp);
    std::string GiveUpReason() const;

    // Used by the I/O side, on the main thread.
    void Connect(InspectorSessionDelegate* delegate);
    void Disconnect();
    void Dispatch(const v8_inspector::StringView& message);
    void RunPauseLoop();
    void CreateIo();
    InspectorIo* io() { return ioSide.get(); }
    const std::string& GetTargetId() const { return targetId; }

private:
    std::unique_ptr<CBInspectorClient> client;
    std::unique_ptr<InspectorIo> ioSide;
    v8::Platform* platform = nullptr;
    v8::Isolate* isolate = nullptr;
    std::string scriptPath;
    std::string host;
    std::string urlFilePath;
    std::string targetId;
    std::string frontendUrl;
    bool waitForFrontend = true;
};

std::unique_ptr<v8_inspector::StringBuffer> utf8ToStringBuffer(const std::string& text);
std::unique_ptr<v8_inspector::StringBuffer> valueToStringBuffer(v8::Isolate* isolate, v8::Local<v8::Value> value);
// 36 characters: eight random bytes in a UUID-like layout.
std::string generateTargetId();

}  // namespace inspector
