/*
 * Carries DevTools protocol traffic between a socket server, which runs on its own libuv loop and
 * thread, and the V8 inspector session on the main thread. The server's delegate turns each
 * session start, session end and message into a UTF-16 item on a mutex-guarded incoming queue and
 * wakes the main thread through the shared MainThreadHandle. DispatchMessages drains that queue on
 * the main thread: it connects or disconnects the agent and hands messages to it. Replies go onto
 * an outgoing queue, and an async handle on the I/O loop makes SendOutgoing write them to the
 * socket. Start blocks until a run request is posted; Stop queues a kill, joins the thread and
 * drains what is left.
 */
#include "inspector/inspector_io.h"

#include <unicode/unistr.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <vector>

#include "inspector/agent.h"
#include "inspector/log.h"
#include "inspector/socket_server.h"

namespace inspector {

namespace {

// Searched for as raw text in each incoming message while the delegate waits. The quotes make it
// match only the whole method string.
const char kRunRequest[] = "\"Runtime.runIfWaitingForDebugger\"";
// An incoming message containing this exact text, with no spaces, is not dispatched;
// DispatchMessages answers it with an error instead.
const char kOwnPropertiesFilter[] = "\"ownProperties\":true";

std::unique_ptr<v8_inspector::StringBuffer> copyView(const v8_inspector::StringView& view) {
    return v8_inspector::StringBuffer::create(view);
}

// The protocol id of a request ("id": N), or -1.
long long requestId(const std::string& text) {
    // Takes the first "id" key in the text and skips the spaces and colons after it. For example,
    // {"id": 42,"method":…} gives 42, and text with no digits there gives -1.
    size_t pos = text.find("\"id\"");
    if (pos == std::string::npos) return -1;
    pos += 4;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ':')) ++pos;
    long long id = 0;
    size_t digits = 0;
    // Fifteen digits at most, so the value stays far below the largest long long.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 15) {
        id = id * 10 + (text[pos++] - '0');
        ++digits;
    }
    return digits ? id : -1;
}

}  // namespace

// For incoming items, text is UTF-16 converted by QueueIncoming, and it is empty for session start
// and end. Kill items carry an empty view.
struct QueuedMessage {
    std::unique_ptr<v8_inspector::StringBuffer> text;
    int sessionId;
    MessageKind kind;
};

// The server's owner: runs on the I/O thread.
class InspectorIoDelegate final : public SocketServerDelegate {
public:
    // waiting starts as waitForFrontend; when that is false, SetUpServer has already posted the
    // run request.
    InspectorIoDelegate(InspectorIo* io, const std::string& scriptName, const std::string& scriptRealPath,
                        const std::string& targetId, bool waitForFrontend)
        : io(io),
          scriptName(scriptName),
          scriptRealPath(scriptRealPath),
          targetId(targetId),
          waiting(waitForFrontend) {}

    bool AcceptSession(int sessionId, const std::string& targetId) override;
    void CloseSession(int sessionId) override;
    void OnMessage(int sessionId, const std::string& message) override;
    std::vector<std::string> ListTargets() override { return {targetId}; }
    std::string TargetTitle(const std::string& id) override;
    std::string TargetUrl(const std::string&) override { return "file://" + scriptRealPath; }
    void OnServerStopped() override { io->OnServerStopped(); }

private:
    InspectorIo* io;
    bool connected = false;  // a front end holds the one session
    std::string scriptName;
    std::string scriptRealPath;
    std::string targetId;
    bool waiting;  // the run request has not come yet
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

// Runs a dispatch request on the main thread through the platform's task queue.
class DispatchMessagesTask final : public v8::Task {
public:
    explicit DispatchMessagesTask(std::shared_ptr<MainThreadHandle> handle) : handle(std::move(handle)) {}
    void Run() override { handle->RunDispatch(); }

private:
    std::shared_ptr<MainThreadHandle> handle;
};

struct InspectorIo::Queues {
    std::mutex mutex;                            // guards the three queues and nothing else
    std::condition_variable incoming;            // notified whenever an incoming item is queued
    std::deque<QueuedMessage> incomingQueue;     // guarded by mutex
    std::deque<QueuedMessage> outgoingQueue;     // guarded by mutex
    std::deque<QueuedMessage> dispatchingQueue;  // main thread only
};

std::string viewToUtf8(const v8_inspector::StringView& view) {
    if (view.is8Bit()) return std::string(reinterpret_cast<const char*>(view.characters8()), view.length());
    icu::UnicodeString text(reinterpret_cast<const char16_t*>(view.characters16()),
                            static_cast<int32_t>(view.length()));
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct InspectorIo::ThreadData {
    uv_loop_t loop;
    uv_async_t ioAsync;
    std::unique_ptr<InspectorIoDelegate> delegate;
    std::unique_ptr<SocketServer> server;
    FILE* urlFile = nullptr;
    bool loopClosed = false;
};

// ---- InspectorIoDelegate (I/O thread) ----

bool InspectorIoDelegate::AcceptSession(int sessionId, const std::string&) {
    // Only one front end at a time: a second session is refused while one is connected. The start
    // is queued, so the main thread connects the agent in order with that session's messages.
    if (connected) return false;
    connected = true;
    io->SetConnected(true);
    io->QueueIncoming(MessageKind::kSessionStart, sessionId, std::string());
    return true;
}

// The end is queued behind any messages already received, so the main thread handles those before
// it disconnects the agent.
void InspectorIoDelegate::CloseSession(int sessionId) {
    connected = false;
    io->SetConnected(false);
    io->QueueIncoming(MessageKind::kSessionEnd, sessionId, std::string());
}

void InspectorIoDelegate::OnMessage(int sessionId, const std::string& message) {
    // Only the first run request while waiting releases Start; any later one is just dispatched
    // like other messages.
    bool runRequest = waiting && message.find(kRunRequest) != std::string::npos;
    // Queued first, so that the main thread dispatches the run request before the script starts.
    io->QueueIncoming(MessageKind::kMessage, sessionId, message);
    if (runRequest) {
        waiting = false;
        io->PostRunRequest();
    }
}

std::string InspectorIoDelegate::TargetTitle(const std::string&) {
    if (!scriptName.empty()) return scriptName;
    // Falls back from the script name to the process title, and then to a fixed name when the
    // title cannot be read or is empty.
    char title[2048] = {};
    if (uv_get_process_title(title, sizeof title) == 0 && title[0] != '\0') return title;
    return "v8inspector";
}

// ---- IoSessionDelegate (main thread) ----

bool IoSessionDelegate::WaitForMessage() {
    InspectorIo* side = io;
    side->WaitForIncoming();
    // Handles what has arrived, including items an outer dispatch had taken over but not yet handled.
    // A session end handled here deletes this delegate: nothing of it is used afterwards.
    side->DispatchMessages();
    return true;
}

void IoSessionDelegate::SendToFrontend(const v8_inspector::StringView& message) {
    // Session 0 makes QueueOutgoing use the currently connected session's id.
    io->QueueOutgoing(MessageKind::kMessage, 0, message);
}

// ---- MainThreadHandle ----

struct MainThreadHandle::WakeAsync {
    uv_async_t handle;
    MainThreadHandle* owner;  // valid while the handle is open
};

MainThreadHandle::MainThreadHandle(v8::Isolate* isolate, v8::Platform* platform, InspectorIo* io)
    : io(io), isolate(isolate), platform(platform), wakeAsync(new WakeAsync()) {
    // WakeAsync is a separate heap object, so the close callback can free it whenever libuv
    // finishes closing, whatever has become of the MainThreadHandle by then.
    wakeAsync->owner = this;
    wakeAsync->handle.data = wakeAsync;
    uv_async_init(uv_default_loop(), &wakeAsync->handle,
                  [](uv_async_t* handle) { static_cast<WakeAsync*>(handle->data)->owner->RunDispatch(); });
    // The wake-up must not keep the default loop alive.
    uv_unref(reinterpret_cast<uv_handle_t*>(&wakeAsync->handle));
}

// io is still set here only if Expire never ran; otherwise Expire has already closed the async
// handle.
MainThreadHandle::~MainThreadHandle() {
    // The I/O side expires the handle before it lets go of it; this is only a safety net.
    if (io)
        uv_close(reinterpret_cast<uv_handle_t*>(&wakeAsync->handle),
                 [](uv_handle_t* handle) { delete static_cast<WakeAsync*>(handle->data); });
}

namespace {

// Expired handles that an isolate interrupt still points at. V8 cannot take a requested interrupt
// back, so such a handle stays here until the interrupt has run (never, when the isolate goes first).
std::mutex parkedMutex;
std::vector<std::shared_ptr<MainThreadHandle>>& parkedHandles() {
    static auto* parked = new std::vector<std::shared_ptr<MainThreadHandle>>();  // lives until the process ends
    return *parked;
}

}  // namespace

// Wakes the main thread three ways: a foreground task for when the platform pumps its queue, an
// isolate interrupt that also runs while script executes, and an async on the default loop.
// Returns false once the handle is expired, and QueueIncoming then logs the drop.
bool MainThreadHandle::RequestDispatch() {
    // Held while waking, so that Expire cannot close the async handle under us.
    std::lock_guard<std::mutex> lock(mutex);
    if (!io) return false;
    platform->GetForegroundTaskRunner(isolate)->PostTask(std::make_unique<DispatchMessagesTask>(shared_from_this()));
    // One interrupt at a time: its callback gets this handle, kept alive by the I/O side or, once
    // expired, by the parked list.
    if (!interruptPending) {
        interruptPending = true;
        // V8 receives a raw this. It stays valid because the I/O side holds the handle, and once
        // Expire runs, the parked list holds it until this interrupt runs.
        isolate->RequestInterrupt(
            [](v8::Isolate*, void* data) { static_cast<MainThreadHandle*>(data)->RunInterrupt(); }, this);
    }
    uv_async_send(&wakeAsync->handle);
    return true;
}

// Clears the pending flag under the mutex, so the next RequestDispatch may request a new
// interrupt.
void MainThreadHandle::RunInterrupt() {
    bool parked;
    {
        std::lock_guard<std::mutex> lock(mutex);
        interruptPending = false;
        parked = io == nullptr;
    }
    if (!parked) {
        RunDispatch();
        return;
    }
    // The last use of this handle: leaving the list may free it.
    std::shared_ptr<MainThreadHandle> self;
    // self is declared before the lock, so the list's mutex is released first and only then may
    // self's destruction free this handle.
    std::lock_guard<std::mutex> lock(parkedMutex);
    auto& parkedList = parkedHandles();
    for (auto it = parkedList.begin(); it != parkedList.end(); ++it) {
        if (it->get() == this) {
            self = std::move(*it);
            parkedList.erase(it);
            break;
        }
    }
}

// io is read under the mutex, because Expire clears it.
void MainThreadHandle::RunDispatch() {
    InspectorIo* target;
    {
        std::lock_guard<std::mutex> lock(mutex);
        target = io;
    }
    // Only the main thread expires the handle, and this runs on it: target stays valid.
    if (target) target->DispatchMessages();
}

// Expiring twice does nothing. The async handle is closed under the mutex, so RequestDispatch
// cannot send on it afterwards. A pending interrupt parks the handle, so the pointer V8 holds
// stays alive.
void MainThreadHandle::Expire() {
    bool park;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!io) return;
        io = nullptr;
        uv_close(reinterpret_cast<uv_handle_t*>(&wakeAsync->handle),
                 [](uv_handle_t* handle) { delete static_cast<WakeAsync*>(handle->data); });
        park = interruptPending;
    }
    if (park) {
        std::lock_guard<std::mutex> lock(parkedMutex);
        parkedHandles().push_back(shared_from_this());
    }
}

// ---- InspectorIo ----

InspectorIo::InspectorIo(v8::Isolate* isolate, v8::Platform* platform, const std::string& scriptPath,
                         const std::string& host, bool waitForFrontend, const std::string& urlFilePath, Agent* agent,
                         const std::string& targetId)
    : scriptPath(scriptPath),
      host(host),
      urlFilePath(urlFilePath),
      targetId(targetId),
      agent(agent),
      waitForFrontend(waitForFrontend) {
    // The queues and the handle must exist before SetUpServer, because it may call PostRunRequest,
    // and later steps queue items and request dispatches.
    queues.reset(new Queues());
    mainThread = std::make_shared<MainThreadHandle>(isolate, platform, this);
    SetUpServer();
}

// Runs on the constructing thread before the I/O thread exists. ioAsync->data stays null until the
// server exists, so the async callback skips SendOutgoing while there is no server.
void InspectorIo::SetUpServer() {
    threadData = new ThreadData();
    uv_loop_init(&threadData->loop);
    ioAsync = &threadData->ioAsync;
    uv_async_init(&threadData->loop, ioAsync, [](uv_async_t* handle) {
        if (handle->data) static_cast<InspectorIo*>(handle->data)->SendOutgoing();
    });
    ioAsync->data = nullptr;

    std::string realPath;
    if (!scriptPath.empty()) {
        uv_fs_t request;
        if (uv_fs_realpath(&threadData->loop, &request, scriptPath.c_str(), nullptr) == 0 && request.ptr)
            realPath = static_cast<const char*>(request.ptr);
        uv_fs_req_cleanup(&request);
    }
    threadData->delegate.reset(new InspectorIoDelegate(this, scriptPath, realPath, targetId, waitForFrontend));

    bool started = false;
    bool fileOk = true;
    // The URL file is opened for writing. If it cannot be opened, no server is created and the
    // setup ends in the error state.
    if (!urlFilePath.empty()) {
        threadData->urlFile = std::fopen(urlFilePath.c_str(), "w");
        if (!threadData->urlFile) {
            logf("v8inspector: Unable to open file %s\n", urlFilePath.c_str());
            fileOk = false;
        }
    }
    if (fileOk) {
        threadData->server.reset(
            new SocketServer(threadData->delegate.get(), &threadData->loop, host, 0, threadData->urlFile));
        ioAsync->data = this;
        started = threadData->server->Start();
    }
    if (started) {
        boundPort = threadData->server->GetPort();
        // Without waiting, the run request is posted at once, so Start returns without a front
        // end.
        if (!waitForFrontend) PostRunRequest();
        return;
    }
    // On failure, the async handle is closed and the loop is run until the closes complete and
    // then closed. loopClosed tells RunIoThread not to run it again. The run request is posted so
    // Start does not block, and Start then sees kError.
    state = IoState::kError;
    ioAsync->data = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(ioAsync), nullptr);
    // Completes this close and those of any listening socket that failed.
    uv_run(&threadData->loop, UV_RUN_DEFAULT);
    uv_loop_close(&threadData->loop);
    threadData->loopClosed = true;
    PostRunRequest();
}

// Stop joins the I/O thread first. Expire then makes later wake requests fail, and the session
// delegate goes last.
InspectorIo::~InspectorIo() {
    if (!threadJoined) Stop();
    mainThread->Expire();
    sessionDelegate.reset();
}

// uv_run returns only once every handle is closed: after a kill, the server stops and
// OnServerStopped closes ioAsync. Stop also calls this directly on the main thread when no thread
// was started, just to free the data.
void InspectorIo::RunIoThread(void* arg) {
    auto* self = static_cast<InspectorIo*>(arg);
    ThreadData* data = self->threadData;
    if (!data->loopClosed) {
        uv_run(&data->loop, UV_RUN_DEFAULT);
        data->ioAsync.data = nullptr;
        uv_loop_close(&data->loop);
    }
    if (data->urlFile) std::fclose(data->urlFile);
    data->server.reset();
    data->delegate.reset();
    delete data;
    self->threadData = nullptr;
}

// Calling Start again only reports the earlier result. With giveUp, the wait wakes every 100 ms
// and calls giveUp without holding the lock, so PostRunRequest can still take startMutex. A
// non-empty answer is kept in gaveUp and makes Start return false.
bool InspectorIo::Start(const std::function<std::string()>& giveUp) {
    if (threadStarted) return state != IoState::kError;
    threadStarted = uv_thread_create(&thread, RunIoThread, this) == 0;
    if (!threadStarted) {
        state = IoState::kError;
        return false;
    }
    {
        std::unique_lock<std::mutex> lock(startMutex);
        while (!startPosted) {
            if (!giveUp) {
                startCondition.wait(lock);
                continue;
            }
            startCondition.wait_for(lock, std::chrono::milliseconds(100));
            if (startPosted) break;
            lock.unlock();
            gaveUp = giveUp();
            lock.lock();
            if (!gaveUp.empty()) return false;
        }
    }
    if (state == IoState::kError) return false;
    state = IoState::kAccepting;
    // When waiting for a front end, whatever it sent is dispatched before the script starts,
    // including the run request that QueueIncoming queued before posting.
    if (waitForFrontend) DispatchMessages();
    return true;
}

// The kill makes the I/O loop close the sessions and stop the server. If Start never ran, a thread
// is started here only to act on it. After the join, kShuttingDown makes QueueOutgoing drop
// everything, and a last dispatch handles items still queued.
void InspectorIo::Stop() {
    if (threadJoined) return;
    if (state != IoState::kError) {
        QueueOutgoing(MessageKind::kKill, 0, v8_inspector::StringView());
        // Without a running thread nobody would act on the kill.
        if (!threadStarted) threadStarted = uv_thread_create(&thread, RunIoThread, this) == 0;
    }
    if (threadStarted) {
        uv_thread_join(&thread);
    } else if (threadData) {
        // A failed start closed the loop already; only its data is left to free.
        RunIoThread(this);
    }
    threadJoined = true;
    state = IoState::kShuttingDown;
    DispatchMessages();
}

// With no front end attached, the run is simply done. With one attached, the agent's pause loop
// runs; a session end handled there moves kShuttingDown to kDone.
void InspectorIo::WaitForDisconnect() {
    if (state == IoState::kAccepting) {
        state = IoState::kDone;
    } else if (state == IoState::kConnected) {
        state = IoState::kShuttingDown;
        logf("v8inspector: Waiting for the debugger to disconnect...\n");
        std::fflush(logStream());
        agent->RunPauseLoop();
    }
}

void InspectorIo::PostRunRequest() {
    std::lock_guard<std::mutex> lock(startMutex);
    startPosted = true;
    startCondition.notify_all();
}

// Closing ioAsync leaves the I/O loop with nothing open, so RunIoThread's uv_run can return.
void InspectorIo::OnServerStopped() {
    uv_close(reinterpret_cast<uv_handle_t*>(ioAsync), nullptr);
}

// Converts the UTF-8 text to a UTF-16 copy. Only the item that finds the queue empty requests a
// dispatch, but each item wakes the threads blocked in WaitForIncoming.
void InspectorIo::QueueIncoming(MessageKind kind, int session, const std::string& text) {
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    QueuedMessage item{copyView(v8_inspector::StringView(reinterpret_cast<const uint16_t*>(wide.getBuffer()),
                                                         static_cast<size_t>(wide.length()))),
                       session, kind};
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(queues->mutex);
        wasEmpty = queues->incomingQueue.empty();
        queues->incomingQueue.push_back(std::move(item));
    }
    // One wake-up per batch.
    if (wasEmpty && !mainThread->RequestDispatch())
        logf("v8inspector: A message arrived for a debugger that has gone; dropped\n");
    std::lock_guard<std::mutex> lock(queues->mutex);
    queues->incoming.notify_all();
}

// Clears dispatching, so that a DispatchMessages called from a pause nested inside an outer
// dispatch handles items instead of returning at once. Waits at most once.
void InspectorIo::WaitForIncoming() {
    dispatching = false;
    std::unique_lock<std::mutex> lock(queues->mutex);
    if (queues->incomingQueue.empty() && queues->dispatchingQueue.empty()) queues->incoming.wait(lock);
}

void InspectorIo::WaitForIncomingFor(int milliseconds) {
    dispatching = false;
    std::unique_lock<std::mutex> lock(queues->mutex);
    if (queues->incomingQueue.empty() && queues->dispatchingQueue.empty())
        queues->incoming.wait_for(lock, std::chrono::milliseconds(milliseconds));
}

// The whole incoming queue is swapped out under the lock and handled outside it, so the I/O thread
// can keep queueing while V8 works. Items still left in dispatchingQueue are taken up by a nested
// dispatch.
void InspectorIo::DispatchMessages() {
    if (dispatching) return;
    dispatching = true;
    for (;;) {
        std::deque<QueuedMessage>& dispatchingQueue = queues->dispatchingQueue;
        if (dispatchingQueue.empty()) {
            std::lock_guard<std::mutex> lock(queues->mutex);
            dispatchingQueue.swap(queues->incomingQueue);
        }
        if (dispatchingQueue.empty()) break;
        QueuedMessage item = std::move(dispatchingQueue.front());
        dispatchingQueue.pop_front();
        switch (item.kind) {
            case MessageKind::kSessionStart:
                sessionId = item.sessionId;
                state = IoState::kConnected;
                logf("v8inspector: Debugger attached.\n");
                sessionDelegate.reset(new IoSessionDelegate(this));
                agent->Connect(sessionDelegate.get());
                break;
            case MessageKind::kSessionEnd:
                // A session end during shutdown finishes the run; otherwise the server is
                // accepting again and a new front end may attach.
                state = state == IoState::kShuttingDown ? IoState::kDone : IoState::kAccepting;
                agent->Disconnect();
                logf("v8inspector: Debugger disconnected.\n");
                // This may delete the IoSessionDelegate whose WaitForMessage called this dispatch.
                sessionDelegate.reset();
                break;
            case MessageKind::kMessage: {
                v8_inspector::StringView view = item.text->string();
                size_t length = 0;
                while (length < view.length() && view.characters16()[length] != 0) ++length;
                std::string shown = viewToUtf8(v8_inspector::StringView(view.characters16(), length));
                if (shown.find(kOwnPropertiesFilter) != std::string::npos) {
                    logf("v8inspector: SKIPPING message: %s\n", shown.c_str());
                    // Answered with an error, so a front end waiting for the reply does not hang.
                    long long id = requestId(shown);
                    if (id >= 0) {
                        // -32601 is the JSON-RPC "method not found" code. For a request with id 7,
                        // the reply is {"id":7,"error":{…}}.
                        std::string reply = "{\"id\":" + std::to_string(id) +
                                            ",\"error\":{\"code\":-32601,\"message\":\"ownProperties requests are "
                                            "not served\"}}";
                        QueueOutgoing(
                            MessageKind::kMessage, sessionId,
                            v8_inspector::StringView(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
                    }
                } else {
                    if (traceEnabled()) logf("v8inspector: Dispatching message: %s\n", shown.c_str());
                    agent->Dispatch(view);
                }
                break;
            }
            case MessageKind::kKill:
                break;
        }
        // A pause inside the handling may have run a nested dispatch, which clears the flag.
        dispatching = true;
    }
    dispatching = false;
}

void InspectorIo::QueueOutgoing(MessageKind kind, int session, const v8_inspector::StringView& view) {
    // Once the I/O thread is stopped or was never set up, nothing would send the item, so it is
    // dropped.
    if (state == IoState::kShuttingDown || state == IoState::kError || threadJoined) return;
    QueuedMessage item{copyView(view), session ? session : sessionId, kind};
    {
        std::lock_guard<std::mutex> lock(queues->mutex);
        queues->outgoingQueue.push_back(std::move(item));
    }
    // Several sends may wake the loop only once; SendOutgoing drains everything queued by then.
    uv_async_send(ioAsync);
}

// Runs on the I/O thread. The queue is swapped out under the lock, so the socket writes happen
// without holding it.
void InspectorIo::SendOutgoing() {
    std::deque<QueuedMessage> items;
    {
        std::lock_guard<std::mutex> lock(queues->mutex);
        items.swap(queues->outgoingQueue);
    }
    SocketServer* server = threadData->server.get();
    for (QueuedMessage& item : items) {
        if (item.kind == MessageKind::kKill) {
            server->CloseAllSessions();
            server->Stop();
        } else {
            // The session's socket takes UTF-8, whatever width the queued view has.
            server->SendToSession(item.sessionId, viewToUtf8(item.text->string()));
        }
    }
}

}  // namespace inspector
