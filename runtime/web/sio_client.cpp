// The Socket.IO client in the browser: the same interface as the desktop's
// client (runtime/net/sio/client.h), carried by the npm socket.io-client
// bundle that the page loads (global `io`). Everything runs on the page's one
// thread: events reach the listeners from the browser's event loop.
#include <emscripten.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/net/sio/client.h"

extern "C" {
// Returns the connection id, or 0 when the page has no client; impl is handed back to
// corvex_sio_event with every event.
int corvex_sio_connect(void* impl, const char* url, const char* query, const char* namespaces, const char* options);
void corvex_sio_emit(int id, const char* nsp, const char* name, const char* json);
void corvex_sio_close(int id);
void corvex_sio_forget(int id);
}

namespace sio {

// Owned by Client through a shared_ptr; each Socket holds only a weak_ptr to it, so sockets never
// keep it alive.
class ClientImpl : public std::enable_shared_from_this<ClientImpl> {
public:
    explicit ClientImpl(const Options& options) : options(options) {}
    ~ClientImpl() { shutdown(); }

    std::shared_ptr<Socket> socket(const std::string& nsp) {
        // An empty namespace means the root "/"; each name has one Socket, made on first request
        // and reused after.
        std::string name = nsp.empty() ? "/" : nsp;
        auto& slot = sockets[name];
        // weak_from_this needs the impl to be owned by a shared_ptr, which the Client constructor
        // ensures.
        if (!slot) slot = std::make_shared<Socket>(weak_from_this(), name);
        return slot;
    }

    void connect(const std::string& url, const std::map<std::string, std::string>& query) {
        // Any earlier connection is shut down first, so one impl has at most one live id.
        shutdown();
        // The query becomes a JSON object of strings, e.g. {a: 1, b: x} gives {"a":"1","b":"x"},
        // keys in the map's sorted order.
        std::string queryJson = "{";
        for (const auto& [key, value] : query) {
            if (queryJson.size() > 1) queryJson += ",";
            queryJson += quoteJson(key) + ":" + quoteJson(value);
        }
        queryJson += "}";
        std::string namespaces = "[";
        // Only sockets made before connect are named; with none, the list is ["/"].
        for (const auto& entry : sockets) {
            if (namespaces.size() > 1) namespaces += ",";
            namespaces += quoteJson(entry.first);
        }
        if (sockets.empty()) namespaces += "\"/\"";
        namespaces += "]";
        // snprintf truncates a result longer than 256 bytes rather than overrunning the buffer.
        char optionsJson[256];
        std::snprintf(optionsJson, sizeof optionsJson,
                      "{\"reconnection\":%s,\"reconnectionAttempts\":%u,\"reconnectionDelay\":%u,"
                      "\"reconnectionDelayMax\":%u,\"randomizationFactor\":%g,\"timeout\":%u}",
                      options.reconnection ? "true" : "false", options.reconnectionAttempts, options.reconnectionDelay,
                      options.reconnectionDelayMax, options.randomizationFactor, options.timeout);
        id = corvex_sio_connect(this, url.c_str(), queryJson.c_str(), namespaces.c_str(), optionsJson);
        // With no id, the fail listener runs at once, since the glue will send no events.
        if (!id) {
            std::fputs("SocketIO: the page has no Socket.IO client (socket.io.min.js)\n", stderr);
            if (failListener) failListener();
        }
    }

    void close() {
        // Keeps the id, unlike shutdown, so a later connect or the destructor still runs shutdown
        // and forgets it.
        if (id) corvex_sio_close(id);
        openFlag = false;
    }

    void shutdown() {
        // Safe to call repeatedly: with no id it does nothing.
        if (!id) return;
        corvex_sio_close(id);
        corvex_sio_forget(id);
        id = 0;
        openFlag = false;
        // Sockets are marked disconnected here because the glue sends no further events for a
        // forgotten id.
        for (auto& entry : sockets) entry.second->connectedFlag = false;
    }

    void emit(const std::string& nsp, const std::string& name, const MessageList& args) {
        // Emitting before connect or after shutdown is a no-op.
        if (!id) return;
        std::vector<std::string> attachments;
        std::string json = encodeJson(args, attachments);
        corvex_sio_emit(id, nsp.c_str(), name.c_str(), json.c_str());
    }

    // An event from the glue: 1 open, 2 close, 3 fail, 4 reconnecting, 5 namespace
    // connected, 6 namespace disconnected, 7 server event.
    void event(int kind, const std::string& nsp, const std::string& name, const std::string& json) {
        switch (kind) {
            case 1:
                openFlag = true;
                if (openListener) openListener();
                break;
            case 2:
                openFlag = false;
                if (closeListener) closeListener();
                break;
            case 3:
                if (failListener) failListener();
                break;
            case 4:
                if (reconnectingListener) reconnectingListener();
                break;
            case 5:
            case 6: {
                // A namespace with no Socket still reaches the listeners; only the connected flag
                // needs an entry.
                auto it = sockets.find(nsp);
                if (it != sockets.end()) it->second->connectedFlag = kind == 5;
                if (kind == 5 && socketOpenListener) socketOpenListener(nsp);
                if (kind == 6 && socketCloseListener) socketCloseListener(nsp);
                break;
            }
            case 7: {
                auto it = sockets.find(nsp);
                if (it == sockets.end()) break;
                MessageList values;
                // Events for unknown namespaces or with malformed JSON are dropped without notice.
                if (!decodeJsonArray(json, {}, values)) break;
                // An empty handler (no named one and no onAny) means the event is ignored.
                if (Socket::EventHandler handler = it->second->handlerFor(name)) handler(name, values);
                break;
            }
            default:
                break;
        }
    }

    Options options;
    int id = 0;
    bool openFlag = false;
    std::map<std::string, std::shared_ptr<Socket>> sockets;
    Client::Listener openListener, closeListener, failListener, reconnectingListener;
    Client::SocketListener socketOpenListener, socketCloseListener;
};

Socket::Socket(std::weak_ptr<ClientImpl> c, std::string nsp) : client(std::move(c)), nspName(std::move(nsp)) {}

void Socket::on(const std::string& name, EventHandler handler) {
    handlers[name] = std::move(handler);
}

void Socket::off(const std::string& name) {
    handlers.erase(name);
}

void Socket::onAny(EventHandler handler) {
    anyHandler = std::move(handler);
}

Socket::EventHandler Socket::handlerFor(const std::string& name) const {
    auto it = handlers.find(name);
    // A handler registered for the name wins; otherwise the onAny handler, which may be empty.
    return it != handlers.end() ? it->second : anyHandler;
}

void Socket::emit(const std::string& name, const MessageList& args) {
    // Emits nothing once the client's impl has been destroyed.
    if (auto c = client.lock()) c->emit(nspName, name, args);
}

Client::Client(const Options& options) : impl(std::make_shared<ClientImpl>(options)) {}

Client::~Client() {
    // Shuts down so the glue stops delivering events to this impl.
    impl->shutdown();
}

void Client::setOpenListener(Listener l) {
    impl->openListener = std::move(l);
}

void Client::setCloseListener(Listener l) {
    impl->closeListener = std::move(l);
}

void Client::setFailListener(Listener l) {
    impl->failListener = std::move(l);
}

void Client::setReconnectingListener(Listener l) {
    impl->reconnectingListener = std::move(l);
}

void Client::setSocketOpenListener(SocketListener l) {
    impl->socketOpenListener = std::move(l);
}

void Client::setSocketCloseListener(SocketListener l) {
    impl->socketCloseListener = std::move(l);
}

std::shared_ptr<Socket> Client::socket(const std::string& nsp) {
    return impl->socket(nsp);
}

void Client::connect(const std::string& url, const std::map<std::string, std::string>& query) {
    impl->connect(url, query);
}

void Client::close() {
    impl->close();
}

bool Client::opened() const {
    return impl->openFlag;
}

}  // namespace sio

extern "C" EMSCRIPTEN_KEEPALIVE void corvex_sio_event(void* impl, int kind, const char* nsp, const char* name,
                                                      const char* json) {
    // impl is the pointer passed to corvex_sio_connect; the strings are copied into std::string
    // for event.
    static_cast<sio::ClientImpl*>(impl)->event(kind, nsp, name, json);
}
