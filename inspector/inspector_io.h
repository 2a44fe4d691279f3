#pragma once
#include <uv.h>
#include <v8-inspector.h>
#include <v8-platform.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace inspector {

class Agent;
class InspectorIo;
class InspectorIoDelegate;
class IoSessionDelegate;

enum class IoState { kNew, kAccepting, kConnected, kDone, kError, kShuttingDown };

enum class MessageKind { kSessionStart, kSessionEnd, kMessage, kKill };

// How the I/O thread reaches the main thread: it asks for the incoming queue to be dispatched, and the
// request runs there only while the I/O side it was made for still exists. Shared by the I/O side and
// every task, interrupt and wake-up in flight, so none of them can meet a freed agent.
class MainThreadHandle : public std::enable_shared_from_this<MainThreadHandle> {
public:
    // Main thread.
    MainThreadHandle(v8::Isolate* isolate, v8::Platform* platform, InspectorIo* io);
    ~MainThreadHandle();
    MainThreadHandle(const MainThreadHandle&) = delete;
    MainThreadHandle& operator=(const MainThreadHandle&) = delete;

    // Any thread: wakes the main thread three ways (platform task, isolate interrupt, default-loop
    // async); whichever runs first dispatches. False once the handle has expired.
    bool RequestDispatch();
    // Main thread: runs a dispatch request unless the handle has expired.
    void RunDispatch();
    // Main thread: from now on requests do nothing. Called by the I/O side while it still holds the
    // handle.
    void Expire();

private:
    struct WakeAsync;
    void RunInterrupt();

    std::mutex mutex;
    InspectorIo* io;                // guarded by mutex; null once expired
    bool interruptPending = false;  // guarded by mutex
    v8::Isolate* isolate;
    v8::Platform* platform;
    WakeAsync* wakeAsync;  // on the default loop, main thread; closed by Expire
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

    // Starts the I/O thread and waits for the front end's run request. While it waits, giveUp (when
    // set) is asked a few times a second; a non-empty answer ends the wait: false, and giveUpReason()
    // keeps the answer.
    bool Start(const std::function<std::string()>& giveUp = {});
    void Stop();
    void WaitForDisconnect();
    bool IsConnected() const { return connected; }
    bool ThreadRunning() const { return threadStarted && !threadJoined; }
    int port() const { return boundPort; }
    const std::string& giveUpReason() const { return gaveUp; }

    // Main thread.
    void DispatchMessages();
    void QueueOutgoing(MessageKind kind, int sessionId, const v8_inspector::StringView& view);
    // From the pause loop: waits for an incoming item unless one is already there.
    void WaitForIncoming();
    // The same, waiting at most this long.
    void WaitForIncomingFor(int milliseconds);

    // I/O thread, from the server's delegate.
    void QueueIncoming(MessageKind kind, int sessionId, const std::string& text);
    void SetConnected(bool value) { connected = value; }
    void PostRunRequest();
    void OnServerStopped();

private:
    struct ThreadData;
    struct Queues;

    void SetUpServer();
    void SendOutgoing();
    static void RunIoThread(void* arg);

    uv_thread_t thread;
    bool threadStarted = false;
    bool threadJoined = false;
    // The run request (or a failed start) lets Start go on.
    std::mutex startMutex;
    std::condition_variable startCondition;
    bool startPosted = false;  // guarded by startMutex
    std::string gaveUp;
    std::atomic<bool> connected{false};  // written on the I/O thread, read on the main thread
    IoState state = IoState::kNew;
    uv_async_t* ioAsync = nullptr;
    std::shared_ptr<MainThreadHandle> mainThread;
    std::unique_ptr<IoSessionDelegate> sessionDelegate;
    std::unique_ptr<Queues> queues;
    bool dispatching = false;  // main thread only
    int sessionId = 0;
    std::string scriptPath;
    std::string host;
    std::string urlFilePath;
    std::string targetId;
    Agent* agent;
    bool waitForFrontend;
    int boundPort = 0;
    ThreadData* threadData = nullptr;  // owned by the I/O thread once it runs
};

// UTF-8 text of a protocol message as V8 hands it over.
std::string viewToUtf8(const v8_inspector::StringView& view);

}  // namespace inspector
