#pragma once
// The engine's one Socket.IO client. Connection and server events arrive on the
// client's network thread and wait in a queue; the frame loop hands out one per
// iteration on the main thread.
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sio {
class Client;
class Socket;
struct Message;
}  // namespace sio

using NettyListener = std::function<void(std::string event, std::string payload)>;

class ZVNetty {
public:
    ZVNetty();
    ~ZVNetty();
    ZVNetty(const ZVNetty&) = delete;
    ZVNetty& operator=(const ZVNetty&) = delete;

    // Makes a new client for the namespace; an earlier client is closed and its thread joined first.
    void initIO(const std::string& nsp);
    // "a=1&b=2" becomes the query parameters of the connection.
    void connectIO(const std::string& url, const std::string& query);
    void disConnect();
    void emitMsg(const std::string& event, const std::string& text);
    bool isOpened() const;
    void on(const std::string& event, NettyListener listener);
    void setOpenListener(NettyListener listener);
    void setCloseListener(NettyListener listener);
    void setFailListener(NettyListener listener);
    void setReconnectListener(NettyListener listener);

    // Network thread: queues a server event whose name has a listener. False when the
    // queue is past its bound: the event is dropped and the connection must be closed.
    bool onEvent(const std::string& event, const sio::Message* message);
    // The text of a message (empty for binary, null and a missing message).
    static std::string toJson(const sio::Message* message);
    // Main thread, once per frame: hands the oldest pending event to its listener.
    void dispatchEvents();

    // The query parameters connectIO makes of its text.
    static std::map<std::string, std::string> parseQuery(const std::string& query);
    size_t pendingCount() const;

    // Server events not yet handed out may hold this many bytes; past it the connection
    // is closed (the script sees a disconnect) rather than the game running out of memory.
    static constexpr size_t kDefaultPendingLimit = size_t(64) << 20;
    void setPendingLimit(size_t bytes);

private:
    void queue(std::string event, std::string payload);
    void pushLocked(std::string event, std::string payload);  // caller holds lock
    void subscribe(const std::string& event);
    void storeListener(NettyListener& slot, NettyListener listener);  // takes lock

    std::unique_ptr<sio::Client> client;  // main thread only
    std::shared_ptr<sio::Socket> socket;  // main thread only
    mutable std::mutex lock;
    std::map<std::string, NettyListener> listeners;            // guarded by lock
    NettyListener openListener;                                // guarded by lock
    NettyListener closeListener;                               // guarded by lock
    NettyListener failListener;                                // guarded by lock
    NettyListener reconnectListener;                           // guarded by lock
    std::vector<std::pair<std::string, std::string>> pending;  // guarded by lock
    size_t pendingHead = 0;                                    // guarded by lock: pairs before it are done
    size_t pendingBytes = 0;                     // guarded by lock: server events' text not yet handed out
    size_t pendingLimit = kDefaultPendingLimit;  // guarded by lock
    bool overflowed = false;                     // guarded by lock: reported, closing
    bool openReported = false;                   // guarded by lock
};
