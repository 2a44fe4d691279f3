#pragma once
#include <uv.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "inspector/inspector_socket.h"

namespace inspector {

// What the debugger server asks of its owner; every call comes on the server's loop thread.
class SocketServerDelegate {
public:
    virtual bool AcceptSession(int sessionId, const std::string& targetId) = 0;
    virtual void CloseSession(int sessionId) = 0;
    virtual void OnMessage(int sessionId, const std::string& message) = 0;
    virtual std::vector<std::string> ListTargets() = 0;
    virtual std::string TargetTitle(const std::string& id) = 0;
    virtual std::string TargetUrl(const std::string& id) = 0;
    virtual void OnServerStopped() = 0;

protected:
    ~SocketServerDelegate() = default;
};

// Most connections open at once; a further one is closed as soon as it is accepted.
constexpr size_t kMaxConnections = 16;

// Address of the DevTools front end built into the browser, scheme word included.
extern const char kFrontendPrefix[];

// "host:port/id", the host bracketed when it is an IPv6 address; "ws://" in front when scheme is set.
std::string formatDebuggerAddress(const std::string& host, int port, const std::string& targetId, bool scheme);
// The front-end URL that opens the DevTools front end on this target.
std::string buildFrontendUrl(const std::string& host, int port, const std::string& targetId);
// The front-end URL for a person or another program to open (announced, written to the URL file and
// listed): the devtools:// form, which current browsers load.
std::string browserFrontendUrl(const std::string& host, int port, const std::string& targetId);

// The debugger's TCP server: HTTP discovery under /json and one WebSocket session per target.
class SocketServer {
public:
    SocketServer(SocketServerDelegate* delegate, uv_loop_t* loop, const std::string& host, int port, FILE* urlFile);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    bool Start();
    int GetPort() const;
    void SendToSession(int sessionId, const std::string& message);
    // Closes every connection, upgraded or not.
    void CloseAllSessions();
    void Stop();
    // Open connections and the memory their pending writes hold; loop thread only.
    size_t connectionCount() const { return connections.size(); }
    size_t queuedBytes() const;

private:
    struct ListenSocket;
    struct ClientSession;
    enum class State { kNew, kRunning, kStopping, kStopped };

    bool OnHandshakeEvent(ClientSession* session, HandshakeEvent event, const std::string& path);
    bool HandleGet(ClientSession* session, const std::string& path);
    void SendReply(InspectorSocket* socket, const std::string& body);
    void SendListReply(ClientSession* session);
    void OnSessionRead(ClientSession* session, ssize_t count, const char* data);
    void DropSession(ClientSession* session);
    void AnnounceTargets(int port);
    void OnNewConnection(ListenSocket* listener, int status);
    void OnListenerClosed(ListenSocket* listener);
    void ReportStoppedWhenIdle();
    bool TargetAttached(const std::string& id) const;

    uv_loop_t* loop;
    SocketServerDelegate* delegate;
    std::string host;
    int port;
    std::vector<ListenSocket*> listenSockets;
    std::map<int, ClientSession*> sessions;  // upgraded sessions only
    std::set<ClientSession*> connections;    // every open connection
    int nextSessionId = 0;
    FILE* urlFile;
    State state = State::kNew;
    bool stoppedReported = false;
};

}  // namespace inspector
