#pragma once
// A Socket.IO 4 client (Engine.IO protocol 4 over WebSocket, plain or TLS) with
// its own network thread. Listeners and event handlers run on that thread.
#include <atomic>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/net/sio/message.h"

namespace sio {

class ClientImpl;

// One namespace of a client.
class Socket {
public:
    using EventHandler = std::function<void(const std::string& name, const MessageList& args)>;

    // Handler of one event name (replacing an earlier one).
    void on(const std::string& name, EventHandler handler);
    void off(const std::string& name);
    // Handler of events that have none of their own.
    void onAny(EventHandler handler);
    // Sends the event; before the namespace is connected it is held and sent on connection.
    void emit(const std::string& name, const MessageList& args = {});
    bool connected() const { return connectedFlag.load(); }
    const std::string& nsp() const { return nspName; }

    Socket(std::weak_ptr<ClientImpl> client, std::string nsp);

private:
    friend class ClientImpl;
    // The handler for the name, or the catch-all one.
    EventHandler handlerFor(const std::string& name) const;

    std::weak_ptr<ClientImpl> client;
    const std::string nspName;
    std::atomic<bool> connectedFlag{false};
    mutable std::mutex handlersLock;
    std::map<std::string, EventHandler> handlers;  // guarded by handlersLock
    EventHandler anyHandler;                       // guarded by handlersLock
};

struct Options {
    // The defaults of the official clients.
    bool reconnection = true;
    unsigned reconnectionAttempts = UINT_MAX;
    unsigned reconnectionDelay = 1000;     // ms, first delay
    unsigned reconnectionDelayMax = 5000;  // ms, cap
    double randomizationFactor = 0.5;
    unsigned timeout = 20000;  // ms for a connection attempt to reach the Engine.IO open packet
};

class Client {
public:
    using Listener = std::function<void()>;
    using SocketListener = std::function<void(const std::string& nsp)>;

    explicit Client(const Options& options = {});
    // Closes the connection and joins the network thread.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Set these before connect.
    void setOpenListener(Listener l);          // Engine.IO connection opened
    void setCloseListener(Listener l);         // an open connection ended
    void setFailListener(Listener l);          // a connection attempt failed, or a namespace was refused
    void setReconnectingListener(Listener l);  // a reconnection attempt begins
    void setSocketOpenListener(SocketListener l);
    void setSocketCloseListener(SocketListener l);

    // The socket of a namespace ("" and "/" are the main one); made on first request.
    std::shared_ptr<Socket> socket(const std::string& nsp = "");

    // Connects to http(s):// or ws(s):// URL with the query parameters. TLS verifies the
    // server certificate against the system's CA store (or SSL_CERT_FILE) and its host name.
    void connect(const std::string& url, const std::map<std::string, std::string>& query = {});
    // Leaves every namespace and closes; no reconnection follows.
    void close();
    bool opened() const;

private:
    std::shared_ptr<ClientImpl> impl;
};

}  // namespace sio
