/*
 * Implements the script debugger in two layers. CBInspectorClient owns the V8 inspector and at
 * most one Channel; the channel's session takes front-end messages through Dispatch and returns
 * replies through the delegate. Its runMessageLoopOnPause holds the main thread while the script
 * is paused, serving a PauseHook, the front end, or both. Agent owns the client and an InspectorIo
 * server: Prepare creates both and announces the context, and Run or RunUnless starts the server.
 * The I/O side then calls back into Connect, Dispatch and RunPauseLoop. The destructor stops the
 * server before it releases the client.
 */
#include "inspector/agent.h"

#include <libplatform/libplatform.h>
#include <openssl/rand.h>
#include <unicode/unistr.h>
#include <uv.h>

#include <chrono>
#include <random>
#include <thread>

#include "inspector/inspector_io.h"
#include "inspector/log.h"
#include "inspector/socket_server.h"
#include "platform/clock.h"

namespace inspector {

namespace {

const char kVersion[] = "0.5.0";

}  // namespace

// Carries the V8 session's replies and notifications to the front end.
class CBInspectorClient::Channel final : public v8_inspector::V8Inspector::Channel {
public:
    Channel(v8_inspector::V8Inspector* inspector, InspectorSessionDelegate* delegate) : delegate(delegate) {
        // Session group 1 is the group that Prepare gives to contextCreated. The empty state view
        // starts the session with no saved state.
        session = inspector->connect(1, this, v8_inspector::StringView());
    }
    ~Channel() override = default;

    // Responses and notifications both go to the delegate unchanged; the call id is not used here.
    void sendResponse(int, std::unique_ptr<v8_inspector::StringBuffer> message) override {
        delegate->SendToFrontend(message->string());
    }
    void sendNotification(std::unique_ptr<v8_inspector::StringBuffer> message) override {
        delegate->SendToFrontend(message->string());
    }
    void flushProtocolNotifications() override {}

    InspectorSessionDelegate* delegate;
    std::unique_ptr<v8_inspector::V8InspectorSession> session;
};

std::unique_ptr<v8_inspector::StringBuffer> utf8ToStringBuffer(const std::string& text) {
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    return v8_inspector::StringBuffer::create(v8_inspector::StringView(
        reinterpret_cast<const uint16_t*>(wide.getBuffer()), static_cast<size_t>(wide.length())));
}

std::unique_ptr<v8_inspector::StringBuffer> valueToStringBuffer(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    // An empty handle or a non-string value, such as a missing resource name, gives an empty
    // buffer.
    if (value.IsEmpty() || !value->IsString()) return v8_inspector::StringBuffer::create(v8_inspector::StringView());
    v8::Local<v8::String> text = value.As<v8::String>();
    // Copies the string's UTF-16 units into a buffer sized to its length, with no terminator.
    std::u16string buffer(static_cast<size_t>(text->Length()), u'\0');
    text->Write(isolate, reinterpret_cast<uint16_t*>(&buffer[0]), 0, text->Length(), v8::String::NO_NULL_TERMINATION);
    return v8_inspector::StringBuffer::create(
        v8_inspector::StringView(reinterpret_cast<const uint16_t*>(buffer.data()), buffer.size()));
}

std::string generateTargetId() {
    unsigned char bytes[16];
    // RAND_bytes returns 1 on success. Any other result falls back to std::random_device, keeping
    // the low byte of each draw.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // Without the system's random source an id still has to be unlikely to repeat.
        std::random_device device;
        for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
    }
    char text[256];
    // Each of the first eight bytes prints as at least four hex digits. Adding 0x4000 and 0x8000
    // to the fourth and fifth bytes fixes their leading digit, so byte 0x3a in the fourth place
    // prints as "403a".
    std::snprintf(text, sizeof text, "%04x%04x-%04x-%04x-%04x-%04x%04x%04x", unsigned(bytes[0]), unsigned(bytes[1]),
                  unsigned(bytes[2]), unsigned(bytes[3]) + 0x4000, unsigned(bytes[4]) + 0x8000, unsigned(bytes[5]),
                  unsigned(bytes[6]), unsigned(bytes[7]));
    return text;
}

// ---- CBInspectorClient ----

CBInspectorClient::CBInspectorClient(v8::Isolate* isolate, v8::Platform* platform)
    : isolate(isolate), platform(platform) {
    // The client passes itself, so V8 calls back into runMessageLoopOnPause and the other
    // overrides below.
    v8Inspector = v8_inspector::V8Inspector::create(isolate, this);
}

CBInspectorClient::~CBInspectorClient() {
    // The channel holds a session made by v8Inspector, so it is destroyed before the inspector.
    channel.reset();
    v8Inspector.reset();
}

void CBInspectorClient::SetPauseHook(PauseHook* hook, std::function<void(int)> wait) {
    pauseHook = hook;
    waitForFrontend = std::move(wait);
}

void CBInspectorClient::runMessageLoopOnPause(int) {
    // A request while the loop already runs returns at once, and the running loop keeps serving.
    if (runningNestedLoop) return;
    // Clears an old quit, so only a resume requested during this pause ends it.
    terminated = false;
    runningNestedLoop = true;
    const int64_t pausedAt = platform::monotonicMillis();
    // The hook's party and the front end each may resume (quitMessageLoopOnPause); neither waits for the other.
    while (pauseHook && !terminated) {
        // With a hook, each round lets the hook act, gives the front end up to 50 ms, then drains
        // the platform's queued tasks. Any of these steps may call quitMessageLoopOnPause.
        pauseHook->WhilePaused();
        if (terminated) break;
        waitForFrontend(50);
        while (v8::platform::PumpMessageLoop(platform, isolate)) {
        }
    }
    // Without a hook, the loop blocks on the front end alone. A false wait, a resume or a dropped
    // channel ends it.
    while (!pauseHook && channel) {
        // A detach inside the wait deletes the channel and its delegate and sets terminated.
        if (!channel->delegate->WaitForMessage()) break;
        if (terminated) break;
        while (v8::platform::PumpMessageLoop(platform, isolate)) {
        }
        if (terminated) break;
    }
    // Time spent paused is no game time.
    platform::addPausedMillis(platform::monotonicMillis() - pausedAt);
    // Both flags are reset, so the next pause starts unquit and is not refused as nested.
    terminated = false;
    runningNestedLoop = false;
}

void CBInspectorClient::quitMessageLoopOnPause() {
    terminated = true;
}

v8::Local<v8::Context> CBInspectorClient::ensureDefaultContextInGroup(int) {
    // Every context group maps to the isolate's current context; Prepare creates only group 1.
    return isolate->GetCurrentContext();
}

double CBInspectorClient::currentTimeMS() {
    // uv_hrtime counts nanoseconds, so 2500000 ns becomes 2.5 ms.
    return static_cast<double>(uv_hrtime()) / 1000000.0;
}

void CBInspectorClient::ReportFatalException(v8::Local<v8::Value> error, v8::Local<v8::Message> message) {
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    int scriptId = message->GetScriptOrigin().ScriptId();
    v8::Local<v8::StackTrace> stack = message->GetStackTrace();
    // When the stack's top frame is in the message's own script, 0 is passed instead of the script
    // id, and the stack trace alone places the exception.
    if (!stack.IsEmpty() && stack->GetFrameCount() > 0 && stack->GetFrame(isolate, 0)->GetScriptId() == scriptId)
        scriptId = 0;
    auto detail = valueToStringBuffer(isolate, message->Get());
    auto url = valueToStringBuffer(isolate, message->GetScriptOrigin().ResourceName());
    const char uncaught[] = "Uncaught";
    // 8 is the length of "Uncaught" without its terminator. A missing line or column becomes 0.
    v8Inspector->exceptionThrown(context, v8_inspector::StringView(reinterpret_cast<const uint8_t*>(uncaught), 8),
                                 error, detail->string(), url->string(),
                                 static_cast<unsigned>(message->GetLineNumber(context).FromMaybe(0)),
                                 static_cast<unsigned>(message->GetStartColumn(context).FromMaybe(0)),
                                 v8Inspector->createStackTrace(stack), scriptId);
}

void CBInspectorClient::Connect(InspectorSessionDelegate* delegate) {
    // Resetting first ends the old session before the new one connects, so two sessions never
    // overlap.
    channel.reset();
    channel.reset(new Channel(v8Inspector.get(), delegate));
}

void CBInspectorClient::Disconnect() {
    // Another party may hold the pause: the front end going away does not end it.
    if (!pauseHook) quitMessageLoopOnPause();
    // Without a channel, Dispatch and SchedulePause do nothing until the next Connect.
    channel.reset();
}

void CBInspectorClient::Dispatch(const v8_inspector::StringView& message) {
    if (channel) channel->session->dispatchProtocolMessage(message);
}

void CBInspectorClient::SchedulePause(const v8_inspector::StringView& reason) {
    // The reason is given as both the break reason and its details.
    if (channel) channel->session->schedulePauseOnNextStatement(reason, reason);
}

// ---- Agent ----

Agent::Agent(const std::string& host, const std::string& urlFilePath, const std::string& targetId)
    : host(host), urlFilePath(urlFilePath), targetId(targetId.empty() ? generateTargetId() : targetId) {
    // An empty targetId was already replaced by a random one in the initializer, so the frontend
    // URL always has an id.
    logf("v8inspector: version %s Agent::Agent at 0X%p\n", kVersion, static_cast<void*>(this));
}

Agent::~Agent() {
    // Only a running server needs tearing down. A connected front end is detached first, which
    // ends a pause without a hook, and then the server stops.
    if (ioSide && ioSide->ThreadRunning()) {
        if (ioSide->IsConnected() && client) client->Disconnect();
        Stop();
    }
    logf("v8inspector: Agent deleted at 0X%p\n", static_cast<void*>(this));
    // The I/O side holds this agent, so it goes before the client it reaches through the agent.
    ioSide.reset();
    client.reset();
}

bool Agent::Start(v8::Isolate* isolate, v8::Platform* platform, const char* scriptPath) {
    // Prepare always returns true, so the result is Run's.
    return Prepare(isolate, platform, scriptPath) && Run();
}

bool Agent::Prepare(v8::Isolate* isolateArg, v8::Platform* platformArg, const char* scriptPathArg) {
    scriptPath = scriptPathArg ? scriptPathArg : "";
    isolate = isolateArg;
    client.reset(new CBInspectorClient(isolate, platformArg));
    {
        v8::HandleScope scope(isolate);
        auto name = utf8ToStringBuffer("CB debugger context");
        client->inspector()->contextCreated(
            v8_inspector::V8ContextInfo(isolate->GetCurrentContext(), 1, name->string()));
    }
    // CreateIo reads platform, isolate, scriptPath and waitForFrontend. SetWaitForFrontend
    // therefore has to come before Prepare.
    platform = platformArg;
    CreateIo();
    return true;
}

void Agent::CreateIo() {
    // A second call keeps the existing server.
    if (ioSide) return;
    ioSide.reset(new InspectorIo(isolate, platform, scriptPath, host, waitForFrontend, urlFilePath, this, targetId));
}

void Agent::SetPauseHook(PauseHook* hook) {
    if (!client) return;
    // Between hook calls the front end is served: what arrives within the given milliseconds is
    // dispatched. Without a server the wait just sleeps, so the hook still runs at that pace.
    client->SetPauseHook(hook, [this](int milliseconds) {
        if (ioSide) {
            ioSide->WaitForIncomingFor(milliseconds);
            ioSide->DispatchMessages();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
    });
}

bool Agent::Run() {
    return RunUnless({});
}

bool Agent::RunUnless(const std::function<std::string()>& giveUp) {
    // A missing server or a failed start drops the client, so later Connect, Dispatch and pause
    // requests do nothing.
    if (!ioSide || !ioSide->Start(giveUp)) {
        client.reset();
        return false;
    }
    return true;
}

std::string Agent::GiveUpReason() const {
    return ioSide ? ioSide->giveUpReason() : std::string();
}

void Agent::Stop() {
    if (!ioSide) return;
    ioSide->Stop();
    // Releasing the server after stopping it makes GetFrontendURL report port 0, and the
    // destructor skips a second stop.
    ioSide.reset();
}

const std::string& Agent::GetFrontendURL() {
    // Rebuilt on each call from the current port. The returned reference stays valid until the
    // next call.
    frontendUrl = buildFrontendUrl(host, ioSide ? ioSide->port() : 0, targetId);
    return frontendUrl;
}

void Agent::PauseOnNextJavascriptStatement(const std::string& reason) {
    // Without a connected session there is nothing to schedule the pause on.
    if (!client || !client->HasChannel()) return;
    auto text = utf8ToStringBuffer(reason);
    client->SchedulePause(text->string());
}

void Agent::FatalException(v8::Local<v8::Value> error, v8::Local<v8::Message> message) {
    if (!client) return;
    client->ReportFatalException(error, message);
    // The context is withdrawn after the report. The call then blocks until the front end
    // disconnects.
    client->inspector()->contextDestroyed(isolate->GetCurrentContext());
    if (ioSide) ioSide->WaitForDisconnect();
}

void Agent::SetLogFileStream(FILE* stream) {
    setLogStream(stream);
}

void Agent::Connect(InspectorSessionDelegate* delegate) {
    if (client) client->Connect(delegate);
}

void Agent::Disconnect() {
    if (client) client->Disconnect();
}

void Agent::Dispatch(const v8_inspector::StringView& message) {
    if (client) client->Dispatch(message);
}

void Agent::RunPauseLoop() {
    // The argument is the context group; 1 is the only group created here.
    if (client) client->runMessageLoopOnPause(1);
}

}  // namespace inspector
