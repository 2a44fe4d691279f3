#pragma once
#include <uv.h>
#include <v8-inspector.h>
#include <v8-platform.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "agent.h"
#include "socket_server.h"

namespace inspector {

enum class IoState { kNew, kAccepting, kConnected, kDone, kError, kShuttingDown };

enum class MessageKind { kSessionStart, kSessionEnd, kMessage, kKill };

struct QueuedMessage {
    std::unique_ptr<v8_inspector::StringBuffer> text;
    int sessionId;
    MessageKind kind;
};

class InspectorIo;

// The server's owner: runs on the I/O thread.
class InspectorIoDelegate final : public SocketServerDelegate {
public:
    InspectorIoDelegate(InspectorIo* io, const std::string& scriptName, const std::string& scriptRealPath,
                        const std::string& targetId, bool waitForFrontend);
    virtual ~InspectorIoDelegate() = default;

    bool AcceptSession(int sessionId, const std::string& targetId) override;
    void CloseSession(int sessionId) override;
    void OnMessage(int sessionId, const std::string& message) override;
    std::vector<std::string> ListTargets() override;
    std::string TargetTitle(const std::string& id) override;
    std::string TargetUrl(const std::string& id) override;
    void OnServerStopped() override;

    bool connected = false;  // read without a lock by InspectorIo::IsConnected

private:
    InspectorIo* io;
    std::string scriptName;
    std::string scriptRealPath;
    std::string targetId;
    bool waiting;
};

// The attached front end as the V8 session's channel sees it: runs on the main thread.
class IoSessionDelegate final : public InspectorSessionDelegate {
public:
    explicit IoSessionDelegate(InspectorIo* io) : io(io) {}
    bool WaitForMessage() override;
    void SendToFrontend(const v8_inspector::StringView& message) override;

private:
    InspectorIo* io;
};

class DispatchMessagesTask final : public v8::Task {
public:
    explicit DispatchMessagesTask(Agent* agent) : agent(agent) {}
    void Run() override;

private:
    Agent* agent;
};

// The debugger's I/O side: a private loop on its own thread serving the front end, and the queues
// that carry protocol messages between that thread and the main thread.
class InspectorIo {
public:
    InspectorIo(v8::Isolate* isolate, v8::Platform* platform, const std::string& scriptPath, const std::string& host,
                bool waitForFrontend, const std::string& urlFilePath, Agent* agent, const std::string& targetId);
    ~InspectorIo();
    InspectorIo(const InspectorIo&) = delete;
    InspectorIo& operator=(const InspectorIo&) = delete;

    bool Start();
    void Stop();
    void WaitForDisconnect();
    bool IsConnected() const;
    bool ThreadRunning() const { return threadStarted && !threadJoined; }
    int port() const { return boundPort; }

    void DispatchMessages();
    void QueueIncoming(MessageKind kind, int sessionId, const std::string& text);
    void QueueOutgoing(MessageKind kind, int sessionId, const v8_inspector::StringView& view);
    // Main thread, from the pause loop: waits for an incoming item unless one is already there.
    void WaitForIncoming();
    void PostStartSemaphore();
    void OnServerStopped();

private:
    struct ThreadData;
    struct MainAsync;

    void SetUpServer();
    void SendOutgoing();
    static void RunIoThread(void* arg);

    uv_thread_t thread;
    bool threadStarted = false;
    bool threadJoined = false;
    uv_sem_t startSemaphore;
    InspectorIoDelegate* delegate = nullptr;
    IoState state = IoState::kNew;
    uv_async_t* ioAsync = nullptr;
    MainAsync* mainAsync = nullptr;
    std::unique_ptr<IoSessionDelegate> sessionDelegate;
    v8::Platform* platform;
    v8::Isolate* isolate;
    std::condition_variable incomingCondition;
    std::mutex queueMutex;
    std::deque<QueuedMessage> incomingQueue;     // guarded by queueMutex
    std::deque<QueuedMessage> outgoingQueue;     // guarded by queueMutex
    std::deque<QueuedMessage> dispatchingQueue;  // main thread only
    bool dispatching = false;
    int sessionId = 0;
    std::string scriptPath;
    std::string host;
    std::string urlFilePath;
    std::string targetId;
    Agent* agent;
    bool waitForFrontend;
    int boundPort = 0;
    ThreadData* threadData = nullptr;
};

// UTF-8 text of a protocol message as V8 hands it over.
std::string viewToUtf8(const v8_inspector::StringView& view);

}  // namespace inspector
