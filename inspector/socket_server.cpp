/*
 * Runs the debugger's TCP server on a libuv loop: it listens on each address the host resolves to,
 * answers HTTP discovery under /json and turns an upgraded connection into a session on one
 * target. Each accepted connection is a ClientSession kept in connections until DropSession frees
 * it; upgraded ones also sit in sessions. Handshake events from InspectorSocket drive the flow,
 * while the delegate lists targets, accepts sessions and takes messages.
 */
#include "inspector/socket_server.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include "inspector/log.h"

namespace inspector {

const char kFrontendPrefix[] = "chrome-devtools://devtools/bundled";

namespace {

const char kFrontendPage[] = "/js_app.html?experiments=true&v8only=true&ws=";
// What current browsers load when it is pasted or opened through their protocol.
const char kBrowserFrontendPrefix[] = "devtools://devtools/bundled/js_app.html?v8only=true&ws=";

// Changes only A to Z, so the result does not depend on the locale.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Whether path (already lower case) continues at pos with segment, followed by "/" or the end.
bool matchSegment(const std::string& path, size_t pos, const char* segment) {
    size_t n = std::strlen(segment);
    // A matching prefix is not enough: for /json/lists and segment list the next character is s,
    // so the check below fails.
    if (path.compare(pos, n, segment) != 0) return false;
    return pos + n == path.size() || path[pos + n] == '/';
}

// objectText writes values without escaping, so quotes and backslashes become underscores to keep
// each string literal closed.
std::string replaceQuotes(std::string text) {
    std::replace(text.begin(), text.end(), '"', '_');
    std::replace(text.begin(), text.end(), '\\', '_');
    return text;
}

// One key per line in the map's sorted key order, without escaping, ending in a brace and a space.
std::string objectText(const std::map<std::string, std::string>& entries) {
    std::string out = "{\n";
    bool first = true;
    for (const auto& entry : entries) {
        if (!first) out += ",\n";
        first = false;
        out += "  \"" + entry.first + "\": \"" + entry.second + "\"";
    }
    out += "\n} ";
    return out;
}

}  // namespace

std::string formatDebuggerAddress(const std::string& host, int port, const std::string& targetId, bool scheme) {
    std::string out = scheme ? "ws://" : "";
    if (host.find(':') != std::string::npos) {
        out += "[" + host + "]";
    } else {
        out += host;
    }
    return out + ":" + std::to_string(port) + "/" + targetId;
}

std::string buildFrontendUrl(const std::string& host, int port, const std::string& targetId) {
    return std::string(kFrontendPrefix) + kFrontendPage + formatDebuggerAddress(host, port, targetId, false);
}

std::string browserFrontendUrl(const std::string& host, int port, const std::string& targetId) {
    return kBrowserFrontendPrefix + formatDebuggerAddress(host, port, targetId, false);
}

// port stays -1 until the bound address has been read back.
struct SocketServer::ListenSocket {
    uv_tcp_t tcp;
    SocketServer* server;
    int port = -1;
};

// serverPort is the port of the listener that accepted the connection, used in the list reply's
// URLs.
struct SocketServer::ClientSession {
    int id;
    InspectorSocket socket;
    SocketServer* server;
    std::string targetId;
    int serverPort;
};

SocketServer::SocketServer(SocketServerDelegate* delegate, uv_loop_t* loop, const std::string& host, int port,
                           FILE* urlFile)
    : loop(loop), delegate(delegate), host(host), port(port), urlFile(urlFile) {}

SocketServer::~SocketServer() = default;

bool SocketServer::Start() {
    // A front end that goes away mid-write must cost an error code, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_flags = AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_family = AF_UNSPEC;
    uv_getaddrinfo_t request;
    std::string service = std::to_string(port);
    // Without a callback libuv resolves synchronously and fills request.addrinfo, which is freed
    // after the loop.
    int err = uv_getaddrinfo(loop, &request, nullptr, host.c_str(), service.c_str(), &hints);
    if (err < 0) {
        if (urlFile)
            std::fprintf(urlFile, "v8inspector: Unable to resolve \"%s\": %s\n", host.c_str(), uv_strerror(err));
        return false;
    }
    for (struct addrinfo* address = request.addrinfo; address; address = address->ai_next) {
        auto* listener = new ListenSocket();
        listener->server = this;
        err = uv_tcp_init(loop, &listener->tcp);
        if (err < 0) {
            delete listener;
            continue;
        }
        listener->tcp.data = listener;
        err = uv_tcp_bind(&listener->tcp, address->ai_addr, 0);
        if (err == 0) {
            err = uv_listen(reinterpret_cast<uv_stream_t*>(&listener->tcp), 1, [](uv_stream_t* server, int status) {
                auto* l = static_cast<ListenSocket*>(server->data);
                l->server->OnNewConnection(l, status);
            });
        }
        if (err == 0) {
            struct sockaddr_storage bound;
            int length = sizeof bound;
            // Read back because, when port 0 was asked for, each listener may get a port of its
            // own.
            err = uv_tcp_getsockname(&listener->tcp, reinterpret_cast<struct sockaddr*>(&bound), &length);
            if (err == 0) {
                listener->port = bound.ss_family == AF_INET6
                                     ? ntohs(reinterpret_cast<struct sockaddr_in6*>(&bound)->sin6_port)
                                     : ntohs(reinterpret_cast<struct sockaddr_in*>(&bound)->sin_port);
            }
        }
        if (err != 0) {
            // An initialized handle may only be freed after uv_close finishes, so the ListenSocket
            // is deleted in the close callback.
            uv_close(reinterpret_cast<uv_handle_t*>(&listener->tcp),
                     [](uv_handle_t* handle) { delete static_cast<ListenSocket*>(handle->data); });
            continue;
        }
        listenSockets.push_back(listener);
    }
    uv_freeaddrinfo(request.addrinfo);
    // err holds the code of the last address that failed, which is what the message reports.
    if (listenSockets.empty()) {
        if (urlFile) {
            std::fprintf(urlFile, "v8inspector: Starting inspector on %s:%d failed: %s\n", host.c_str(), port,
                         uv_strerror(err));
            std::fflush(urlFile);
        }
        return false;
    }
    state = State::kRunning;
    AnnounceTargets(listenSockets.front()->port);
    return true;
}

int SocketServer::GetPort() const {
    // Before Start has bound anything this is the configured port, possibly 0.
    return listenSockets.empty() ? port : listenSockets.front()->port;
}

void SocketServer::AnnounceTargets(int boundPort) {
    for (const std::string& id : delegate->ListTargets()) {
        std::string url = browserFrontendUrl(host, boundPort, id);
        if (urlFile) std::fprintf(urlFile, "%s\n", url.c_str());
        logf("v8inspector: Debugger connection SUCCESS; Copy URL and open in Chrom browser:\n%s\n", url.c_str());
    }
    if (urlFile) std::fflush(urlFile);
}

void SocketServer::OnNewConnection(ListenSocket* listener, int status) {
    if (status != 0) return;
    if (connections.size() >= kMaxConnections) {
        // Taken from the backlog only to be closed: each open connection may hold memory of its own.
        auto* refused = new uv_tcp_t;
        if (uv_tcp_init(loop, refused) != 0) {
            delete refused;
            return;
        }
        if (uv_accept(reinterpret_cast<uv_stream_t*>(&listener->tcp), reinterpret_cast<uv_stream_t*>(refused)) == 0)
            logf("v8inspector: Too many connections; dropping a new one\n");
        uv_close(reinterpret_cast<uv_handle_t*>(refused),
                 [](uv_handle_t* handle) { delete reinterpret_cast<uv_tcp_t*>(handle); });
        return;
    }
    auto* session = new ClientSession{nextSessionId++, {}, this, std::string(), listener->port};
    connections.insert(session);
    int err = session->socket.Accept(reinterpret_cast<uv_stream_t*>(&listener->tcp),
                                     [session](InspectorSocket*, HandshakeEvent event, const std::string& path) {
                                         return session->server->OnHandshakeEvent(session, event, path);
                                     });
    // With a handle the failed-handshake report frees the session once it has closed.
    if (err != 0 && !session->socket.handleInitialized()) {
        connections.erase(session);
        delete session;
    }
}

size_t SocketServer::queuedBytes() const {
    size_t total = 0;
    for (const ClientSession* session : connections) total += session->socket.queuedBytes();
    return total;
}

bool SocketServer::TargetAttached(const std::string& id) const {
    // Linear search over upgraded sessions; the list reply uses it to hide the URLs of attached
    // targets.
    for (const auto& entry : sessions)
        if (entry.second->targetId == id) return true;
    return false;
}

bool SocketServer::OnHandshakeEvent(ClientSession* session, HandshakeEvent event, const std::string& path) {
    switch (event) {
        case HandshakeEvent::kUpgrading: {
            // Path /abc gives target id abc; an empty path gives an empty id.
            std::string id = path.empty() ? std::string() : path.substr(1);
            std::vector<std::string> targets = delegate->ListTargets();
            // Refused while not running, for an unlisted target, or when the delegate declines;
            // false makes the socket reply 400.
            if (state != State::kRunning || std::find(targets.begin(), targets.end(), id) == targets.end() ||
                !delegate->AcceptSession(session->id, id))
                return false;
            sessions[session->id] = session;
            session->targetId = id;
            return true;
        }
        case HandshakeEvent::kUpgraded:
            session->socket.StartReading([session](InspectorSocket*, ssize_t count, const char* data) {
                session->server->OnSessionRead(session, count, data);
            });
            return true;
        case HandshakeEvent::kHttpGet:
            return HandleGet(session, path);
        // DropSession deletes the session together with its socket and unregisters it if it had
        // upgraded.
        case HandshakeEvent::kFailed:
            DropSession(session);
            return false;
    }
    return false;
}

bool SocketServer::HandleGet(ClientSession* session, const std::string& path) {
    // Matching ignores case, but the activate id below is taken from the original path.
    std::string lower = lowerAscii(path);
    if (!matchSegment(lower, 0, "/json")) return false;
    // 5 is the length of /json; a slash behind it is skipped, so /json and /json/ both get the
    // list.
    size_t pos = 5;
    if (pos < lower.size()) ++pos;  // the "/" behind "/json"
    if (pos == lower.size() || matchSegment(lower, pos, "list")) {
        SendListReply(session);
        return true;
    }
    if (matchSegment(lower, pos, "protocol")) {
        // No protocol description is available: the client gets 404, and true keeps the 400 reply
        // from following it.
        std::fputs("PROTOCOL_JSON not included!", stdout);
        std::fflush(stdout);
        session->socket.ReplyAndClose(kNotFoundReply);
        return true;
    }
    if (matchSegment(lower, pos, "version")) {
        SendReply(&session->socket, objectText({{"Browser", "v8inspector"}, {"Protocol-Version", "1.1"}}));
        return true;
    }
    if (matchSegment(lower, pos, "activate")) {
        // 8 is the length of activate, so idStart is the slash after it: /json/activate/abc gives
        // id abc.
        size_t idStart = pos + 8;
        std::string id = idStart < path.size() ? path.substr(idStart + 1) : std::string();
        std::vector<std::string> targets = delegate->ListTargets();
        if (std::find(targets.begin(), targets.end(), id) == targets.end()) return false;
        SendReply(&session->socket, "Target activated");
        return true;
    }
    return false;
}

void SocketServer::SendReply(InspectorSocket* socket, const std::string& body) {
    // The fixed text plus a 20-digit length is 129 bytes, within the buffer; head and body go out
    // as two writes.
    char head[160];
    int n = std::snprintf(head, sizeof head,
                          "HTTP/1.0 200 OK\r\nContent-Type: application/json; charset=UTF-8\r\n"
                          "Cache-Control: no-cache\r\nContent-Length: %zu\r\n\r\n",
                          body.size());
    socket->Write(head, static_cast<size_t>(n));
    socket->Write(body.data(), body.size());
}

void SocketServer::SendListReply(ClientSession* session) {
    std::string localHost;
    struct sockaddr_storage address;
    int length = sizeof address;
    // The local address of the accepted connection is the host the client reached; if unreadable,
    // the host part stays empty.
    if (uv_tcp_getsockname(session->socket.handle(), reinterpret_cast<struct sockaddr*>(&address), &length) == 0) {
        char name[INET6_ADDRSTRLEN] = {};
        int err = address.ss_family == AF_INET6
                      ? uv_ip6_name(reinterpret_cast<struct sockaddr_in6*>(&address), name, sizeof name)
                      : uv_ip4_name(reinterpret_cast<struct sockaddr_in*>(&address), name, sizeof name);
        if (err == 0) localHost = name;
    }
    std::string body = "[ ";
    bool first = true;
    for (const std::string& id : delegate->ListTargets()) {
        // Keys come out sorted: description, devtoolsFrontendUrl, id, title, type, url,
        // webSocketDebuggerUrl.
        std::map<std::string, std::string> entries{
            {"description", "v8inspector instance"},
            {"id", id},
            {"title", replaceQuotes(delegate->TargetTitle(id))},
            {"type", "node"},
            {"url", replaceQuotes(delegate->TargetUrl(id))},
        };
        // An attached target lists no front-end or WebSocket URL, so the list offers no second
        // connection to it.
        if (!TargetAttached(id)) {
            std::string address = formatDebuggerAddress(localHost, session->serverPort, id, false);
            entries["devtoolsFrontendUrl"] = kBrowserFrontendPrefix + address;
            entries["webSocketDebuggerUrl"] = "ws://" + address;
        }
        if (!first) body += ", ";
        first = false;
        body += objectText(entries);
    }
    body += "]\n\n";
    SendReply(&session->socket, body);
}

void SocketServer::SendToSession(int sessionId, const std::string& message) {
    auto it = sessions.find(sessionId);
    if (it == sessions.end()) return;
    it->second->socket.Write(message.data(), message.size());
}

void SocketServer::OnSessionRead(ClientSession* session, ssize_t count, const char* data) {
    // Only a positive count is a message; it reaches the delegate as its own string.
    if (count > 0) {
        delegate->OnMessage(session->id, std::string(data, static_cast<size_t>(count)));
        return;
    }
    // A close frame (0) or end of stream or error (negative) starts the closing handshake;
    // dropping waits for the handle to close.
    session->socket.Close([this, session](InspectorSocket*) { DropSession(session); });
}

void SocketServer::DropSession(ClientSession* session) {
    // Every connection leaves connections; only an upgraded one is also in sessions and reported
    // to the delegate.
    connections.erase(session);
    auto it = sessions.find(session->id);
    if (it != sessions.end()) {
        sessions.erase(it);
        delegate->CloseSession(session->id);
        // When the last session ends while running, the URLs are announced again so a new front
        // end can attach.
        if (sessions.empty() && state == State::kRunning && !listenSockets.empty())
            AnnounceTargets(listenSockets.front()->port);
    }
    session->socket.validityWord = kDeadWord;
    delete session;
    ReportStoppedWhenIdle();
}

void SocketServer::CloseAllSessions() {
    // Iterates over a copy, since closing leads to DropSession erasing from connections.
    std::vector<ClientSession*> open(connections.begin(), connections.end());
    for (ClientSession* session : open) {
        if (session->socket.upgraded()) {
            session->socket.Close([this, session](InspectorSocket*) { DropSession(session); }, true);
        } else {
            session->socket.CloseNow();
        }
    }
}

void SocketServer::Stop() {
    if (state == State::kStopping || state == State::kStopped) return;
    state = State::kStopping;
    // With no listener (Start failed or never ran) the server is stopped at once.
    if (listenSockets.empty()) {
        state = State::kStopped;
        ReportStoppedWhenIdle();
        return;
    }
    std::vector<ListenSocket*> listeners = listenSockets;
    for (ListenSocket* listener : listeners) {
        uv_close(reinterpret_cast<uv_handle_t*>(&listener->tcp), [](uv_handle_t* handle) {
            auto* l = static_cast<ListenSocket*>(handle->data);
            l->server->OnListenerClosed(l);
        });
    }
}

void SocketServer::OnListenerClosed(ListenSocket* listener) {
    // Stopped only after the last listener has closed; OnServerStopped may still wait for open
    // connections.
    listenSockets.erase(std::remove(listenSockets.begin(), listenSockets.end(), listener), listenSockets.end());
    delete listener;
    if (listenSockets.empty()) {
        state = State::kStopped;
        ReportStoppedWhenIdle();
    }
}

void SocketServer::ReportStoppedWhenIdle() {
    // Reports at most once, and only when stopped with no connection left.
    if (state != State::kStopped || !connections.empty() || stoppedReported) return;
    stoppedReported = true;
    delegate->OnServerStopped();
}

}  // namespace inspector
