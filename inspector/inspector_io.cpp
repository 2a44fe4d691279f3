#include "inspector_io.h"

#include <unicode/unistr.h>

#include <cstring>

#include "log.h"

namespace inspector {

namespace {

const char kRunRequest[] = "\"Runtime.runIfWaitingForDebugger\"";
const char kOwnPropertiesFilter[] = "\"ownProperties\":true";

std::unique_ptr<v8_inspector::StringBuffer> copyView(const v8_inspector::StringView& view) {
    return v8_inspector::StringBuffer::create(view);
}

// The protocol id of a request ("id": N), or -1.
long long requestId(const std::string& text) {
    size_t pos = text.find("\"id\"");
    if (pos == std::string::npos) return -1;
    pos += 4;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == ':')) ++pos;
    long long id = 0;
    size_t digits = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 15) {
        id = id * 10 + (text[pos++] - '0');
        ++digits;
    }
    return digits ? id : -1;
}

}  // namespace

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

struct InspectorIo::MainAsync {
    uv_async_t handle;
    Agent* agent;
};

// ---- InspectorIoDelegate (I/O thread) ----

InspectorIoDelegate::InspectorIoDelegate(InspectorIo* io, const std::string& scriptName,
                                         const std::string& scriptRealPath, const std::string& targetId,
                                         bool waitForFrontend)
    : io(io), scriptName(scriptName), scriptRealPath(scriptRealPath), targetId(targetId), waiting(waitForFrontend) {}

bool InspectorIoDelegate::AcceptSession(int sessionId, const std::string&) {
    if (connected) return false;
    connected = true;
    io->QueueIncoming(MessageKind::kSessionStart, sessionId, std::string());
    return true;
}

void InspectorIoDelegate::CloseSession(int sessionId) {
    connected = false;
    io->QueueIncoming(MessageKind::kSessionEnd, sessionId, std::string());
}

void InspectorIoDelegate::OnMessage(int sessionId, const std::string& message) {
    bool runRequest = waiting && message.find(kRunRequest) != std::string::npos;
    // Queued first, so that the main thread dispatches the run request before the script starts.
    io->QueueIncoming(MessageKind::kMessage, sessionId, message);
    if (runRequest) {
        waiting = false;
        io->PostStartSemaphore();
    }
}

std::vector<std::string> InspectorIoDelegate::ListTargets() {
    return {targetId};
}

std::string InspectorIoDelegate::TargetTitle(const std::string&) {
    if (!scriptName.empty()) return scriptName;
    char title[2048] = {};
    if (uv_get_process_title(title, sizeof title) == 0 && title[0] != '\0') return title;
    return "v8inspector";
}

std::string InspectorIoDelegate::TargetUrl(const std::string&) {
    return "file://" + scriptRealPath;
}

void InspectorIoDelegate::OnServerStopped() {
    io->OnServerStopped();
}

// ---- IoSessionDelegate, DispatchMessagesTask (main thread) ----

bool IoSessionDelegate::WaitForMessage() {
    InspectorIo* side = io;
    side->WaitForIncoming();
    // Handles what has arrived, including items an outer dispatch had taken over but not yet handled.
    // A session end handled here deletes this delegate: nothing of it is used afterwards.
    side->DispatchMessages();
    return true;
}

void IoSessionDelegate::SendToFrontend(const v8_inspector::StringView& message) {
    io->QueueOutgoing(MessageKind::kMessage, 0, message);
}

void DispatchMessagesTask::Run() {
    if (!agent->IsValid()) {
        logf("v8inspector: #### Invalid agent found in %s %d\n", __FILE__, __LINE__);
        return;
    }
    if (agent->io()) agent->io()->DispatchMessages();
}

// ---- InspectorIo ----

InspectorIo::InspectorIo(v8::Isolate* isolate, v8::Platform* platform, const std::string& scriptPath,
                         const std::string& host, bool waitForFrontend, const std::string& urlFilePath, Agent* agent,
                         const std::string& targetId)
    : platform(platform),
      isolate(isolate),
      scriptPath(scriptPath),
      host(host),
      urlFilePath(urlFilePath),
      targetId(targetId),
      agent(agent),
      waitForFrontend(waitForFrontend) {
    mainAsync = new MainAsync();
    mainAsync->agent = agent;
    uv_async_init(uv_default_loop(), &mainAsync->handle, [](uv_async_t* handle) {
        Agent* owner = static_cast<MainAsync*>(handle->data)->agent;
        if (owner->IsValid() && owner->io()) owner->io()->DispatchMessages();
    });
    mainAsync->handle.data = mainAsync;
    uv_unref(reinterpret_cast<uv_handle_t*>(&mainAsync->handle));
    uv_sem_init(&startSemaphore, 0);
    SetUpServer();
}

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
    delegate = threadData->delegate.get();

    bool started = false;
    bool fileOk = true;
    if (!urlFilePath.empty()) {
        threadData->urlFile = std::fopen(urlFilePath.c_str(), "w");
        if (!threadData->urlFile) {
            logf("v8inspector: Unable to open file %s\n", urlFilePath.c_str());
            fileOk = false;
        }
    }
    if (fileOk) {
        threadData->server.reset(new SocketServer(delegate, &threadData->loop, host, 0, threadData->urlFile));
        ioAsync->data = this;
        started = threadData->server->Start();
    }
    if (started) {
        boundPort = threadData->server->GetPort();
        if (!waitForFrontend) uv_sem_post(&startSemaphore);
        return;
    }
    state = IoState::kError;
    ioAsync->data = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(ioAsync), nullptr);
    // Completes this close and those of any listening socket that failed.
    uv_run(&threadData->loop, UV_RUN_DEFAULT);
    uv_loop_close(&threadData->loop);
    threadData->loopClosed = true;
    uv_sem_post(&startSemaphore);
}

InspectorIo::~InspectorIo() {
    if (!threadJoined) Stop();
    uv_sem_destroy(&startSemaphore);
    uv_close(reinterpret_cast<uv_handle_t*>(&mainAsync->handle),
             [](uv_handle_t* handle) { delete static_cast<MainAsync*>(handle->data); });
    sessionDelegate.reset();
}

void InspectorIo::RunIoThread(void* arg) {
    auto* self = static_cast<InspectorIo*>(arg);
    ThreadData* data = self->threadData;
    if (!data->loopClosed) {
        uv_run(&data->loop, UV_RUN_DEFAULT);
        data->ioAsync.data = nullptr;
        uv_loop_close(&data->loop);
    }
    self->delegate = nullptr;
    if (data->urlFile) std::fclose(data->urlFile);
    data->server.reset();
    data->delegate.reset();
    delete data;
    self->threadData = nullptr;
}

bool InspectorIo::Start() {
    if (threadStarted) return state != IoState::kError;
    threadStarted = uv_thread_create(&thread, RunIoThread, this) == 0;
    if (!threadStarted) {
        state = IoState::kError;
        return false;
    }
    uv_sem_wait(&startSemaphore);
    if (state == IoState::kError) return false;
    state = IoState::kAccepting;
    if (waitForFrontend) DispatchMessages();
    return true;
}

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

bool InspectorIo::IsConnected() const {
    return delegate && delegate->connected;
}

void InspectorIo::PostStartSemaphore() {
    uv_sem_post(&startSemaphore);
}

void InspectorIo::OnServerStopped() {
    uv_close(reinterpret_cast<uv_handle_t*>(ioAsync), nullptr);
}

void InspectorIo::QueueIncoming(MessageKind kind, int session, const std::string& text) {
    if (!agent->IsValid()) {
        logf("v8inspector: #### Invalid agent found in %s %d\n", __FILE__, __LINE__);
        return;
    }
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    QueuedMessage item{copyView(v8_inspector::StringView(reinterpret_cast<const uint16_t*>(wide.getBuffer()),
                                                         static_cast<size_t>(wide.length()))),
                       session, kind};
    bool wasEmpty;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        wasEmpty = incomingQueue.empty();
        incomingQueue.push_back(std::move(item));
    }
    if (wasEmpty) {
        platform->GetForegroundTaskRunner(isolate)->PostTask(std::make_unique<DispatchMessagesTask>(agent));
        isolate->RequestInterrupt(
            [](v8::Isolate*, void* data) {
                Agent* owner = static_cast<Agent*>(data);
                if (owner->IsValid() && owner->io()) owner->io()->DispatchMessages();
            },
            agent);
        uv_async_send(&mainAsync->handle);
    }
    std::lock_guard<std::mutex> lock(queueMutex);
    incomingCondition.notify_all();
}

void InspectorIo::WaitForIncoming() {
    dispatching = false;
    std::unique_lock<std::mutex> lock(queueMutex);
    if (incomingQueue.empty() && dispatchingQueue.empty()) incomingCondition.wait(lock);
}

void InspectorIo::DispatchMessages() {
    if (dispatching) return;
    dispatching = true;
    for (;;) {
        if (dispatchingQueue.empty()) {
            std::lock_guard<std::mutex> lock(queueMutex);
            dispatchingQueue.swap(incomingQueue);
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
                state = state == IoState::kShuttingDown ? IoState::kDone : IoState::kAccepting;
                agent->Disconnect();
                logf("v8inspector: Debugger disconnected.\n");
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
                        std::string reply = "{\"id\":" + std::to_string(id) +
                                            ",\"error\":{\"code\":-32601,\"message\":\"ownProperties requests are "
                                            "not served\"}}";
                        QueueOutgoing(
                            MessageKind::kMessage, sessionId,
                            v8_inspector::StringView(reinterpret_cast<const uint8_t*>(reply.data()), reply.size()));
                    }
                } else {
                    logf("v8inspector: Dispatching message: %s\n", shown.c_str());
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
    if (state == IoState::kShuttingDown || state == IoState::kError || threadJoined) return;
    QueuedMessage item{copyView(view), session ? session : sessionId, kind};
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        outgoingQueue.push_back(std::move(item));
    }
    uv_async_send(ioAsync);
}

void InspectorIo::SendOutgoing() {
    std::deque<QueuedMessage> items;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        items.swap(outgoingQueue);
    }
    SocketServer* server = threadData->server.get();
    for (QueuedMessage& item : items) {
        if (item.kind == MessageKind::kKill) {
            server->CloseAllSessions();
            server->Stop();
        } else {
            server->SendToSession(item.sessionId, viewToUtf8(item.text->string()));
        }
    }
}

}  // namespace inspector
