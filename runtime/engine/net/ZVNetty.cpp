/*
 * Carries events from a Socket.IO client's network thread to the main thread. Handlers installed
 * by initIO and subscribe turn connection changes and subscribed server events into (event,
 * payload) text pairs in pending. dispatchEvents pops one pair per call and runs its listener
 * outside the lock. Server payloads are flattened by toJson and checked against pendingLimit,
 * while connection events are queued without that check but still counted. initIO must run before
 * connectIO, emitMsg or any subscription can reach a socket; names given to on() earlier are kept
 * and subscribed once the socket exists.
 */
#include "runtime/engine/net/ZVNetty.h"

#include <cinttypes>
#include <cstdio>

#include "platform/text_encoding.h"
#include "runtime/engine/core/trace.h"
#include "runtime/net/sio/client.h"
#include "runtime/net/sio/message.h"

ZVNetty::ZVNetty() = default;

// The socket is dropped before the client that made it, the same order initIO uses. The queue and
// listeners that the handlers reach through this are destroyed only after this body.
ZVNetty::~ZVNetty() {
    socket.reset();
    client.reset();
}

void ZVNetty::initIO(const std::string& nsp) {
    // The old client's thread must be gone before a new one can queue events.
    socket.reset();
    client.reset();
    client = std::make_unique<sio::Client>();
    socket = client->socket(nsp);
    {
        std::lock_guard<std::mutex> guard(lock);
        // A new client starts with the queue accepting events again. Pairs still pending from the
        // old client are kept and still dispatched.
        overflowed = false;
    }
    client->setSocketOpenListener([this](const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        // Open is queued once per connection; close and fail clear openReported so that the next
        // open is reported again.
        if (openReported) return;
        openReported = true;
        pushLocked("open", "");
    });
    client->setSocketCloseListener([this](const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        openReported = false;
        pushLocked("close", "");
    });
    client->setFailListener([this] {
        std::lock_guard<std::mutex> guard(lock);
        openReported = false;
        pushLocked("fail", "");
    });
    client->setReconnectingListener([this] { queue("reconnect", ""); });
    // Names registered before the socket existed take effect now.
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& entry : listeners) names.push_back(entry.first);
    }
    // The names are copied under the lock and subscribed after it is released.
    for (const auto& name : names) subscribe(name);
}

std::map<std::string, std::string> ZVNetty::parseQuery(const std::string& query) {
    std::map<std::string, std::string> params;
    // A piece that splits into fewer than two parts is skipped, and one with more than two parts
    // maps its key to "". So if "c=x=y" splits into three parts, c maps to "". A repeated key
    // keeps its last value.
    for (const std::string& piece : splitString(query, '&')) {
        std::vector<std::string> parts = splitString(piece, '=');
        if (parts.size() < 2) continue;
        params[parts[0]] = parts.size() == 2 ? parts[1] : std::string();
    }
    return params;
}

void ZVNetty::connectIO(const std::string& url, const std::string& query) {
    // Without initIO there is no client and the call does nothing.
    if (!client) return;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Reopens the queue after an overflow has refused events.
        overflowed = false;
    }
    client->connect(url, parseQuery(query));
}

void ZVNetty::disConnect() {
    if (client) client->close();
}

void ZVNetty::emitMsg(const std::string& event, const std::string& text) {
    // The text is sent as one string argument; before initIO nothing is sent.
    if (socket) socket->emit(event, {sio::Message::makeString(text)});
}

bool ZVNetty::isOpened() const {
    return client && client->opened();
}

void ZVNetty::on(const std::string& event, NettyListener listener) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // A second call for the same name replaces the listener that dispatchEvents will call.
        listeners[event] = listener;
    }
    if (socket) subscribe(event);
}

void ZVNetty::subscribe(const std::string& event) {
    // The client outlives its network thread, which runs this handler.
    sio::Client* owner = client.get();
    socket->on(event, [this, owner](const std::string& name, const sio::MessageList& args) {
        // Only the first argument reaches onEvent. A false return means the queue is full, so the
        // connection is closed.
        if (!onEvent(name, args.empty() ? nullptr : args[0].get())) owner->close();
    });
}

void ZVNetty::setPendingLimit(size_t bytes) {
    std::lock_guard<std::mutex> guard(lock);
    pendingLimit = bytes;
}

void ZVNetty::storeListener(NettyListener& slot, NettyListener listener) {
    std::lock_guard<std::mutex> guard(lock);
    slot = std::move(listener);
}

void ZVNetty::setOpenListener(NettyListener listener) {
    storeListener(openListener, std::move(listener));
}

void ZVNetty::setCloseListener(NettyListener listener) {
    storeListener(closeListener, std::move(listener));
}

void ZVNetty::setFailListener(NettyListener listener) {
    storeListener(failListener, std::move(listener));
}

void ZVNetty::setReconnectListener(NettyListener listener) {
    storeListener(reconnectListener, std::move(listener));
}

void ZVNetty::queue(std::string event, std::string payload) {
    std::lock_guard<std::mutex> guard(lock);
    pushLocked(std::move(event), std::move(payload));
}

void ZVNetty::pushLocked(std::string event, std::string payload) {
    // Counts only the text sizes, and dispatchEvents subtracts the same sum.
    pendingBytes += event.size() + payload.size();
    pending.emplace_back(std::move(event), std::move(payload));
}

bool ZVNetty::onEvent(const std::string& event, const sio::Message* message) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Events without a listener are dropped without counting against the limit.
        if (!listeners.count(event)) return true;
    }
    std::string payload = toJson(message);
    // Payloads may be private: printed only when tracing is asked for.
    std::string line = traceEnabled() ? event + ":" + utf8ToAnsi(payload) + "\n" : std::string();
    {
        std::lock_guard<std::mutex> guard(lock);
        // After one overflow every later event is refused, and the message is printed only once,
        // until connectIO or initIO clears the flag.
        if (overflowed) return false;
        size_t bytes = event.size() + payload.size();
        // Ordered so that the arithmetic cannot wrap. With limit 100 and 60 bytes pending, a
        // 50-byte event is refused because 60 > 100 - 50.
        if (bytes > pendingLimit || pendingBytes > pendingLimit - bytes) {
            overflowed = true;
            std::fprintf(stderr,
                         "SocketIO: more than %zu bytes of events waiting for the game; closing the connection\n",
                         pendingLimit);
            return false;
        }
        pushLocked(event, std::move(payload));
    }
    if (!line.empty()) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    return true;
}

// Every value becomes a string: a nested array or object is the JSON text of a string that holds its own text.
std::string ZVNetty::toJson(const sio::Message* message) {
    if (!message) return std::string();
    using Kind = sio::Message::Kind;
    switch (message->kind) {
        case Kind::Integer:
            return std::to_string(message->integer);
        case Kind::Double: {
            char buffer[400];
            // %f gives six decimals, so 0.5 becomes "0.500000" and very small values print as
            // zeros. 400 bytes hold the longest %f text of any double.
            std::snprintf(buffer, sizeof buffer, "%f", message->number);
            return buffer;
        }
        case Kind::String:
            return message->bytes;
        case Kind::Boolean:
            // A boolean becomes "1" or "0", not true or false.
            return message->boolean ? "1" : "0";
        case Kind::Array: {
            std::string out = "[";
            for (size_t i = 0; i < message->array.size(); ++i) {
                if (i) out += ",";
                // Each element is quoted, so [1, "a"] becomes ["1","a"] and a nested array arrives
                // as a quoted string.
                out += sio::quoteJson(toJson(message->array[i].get()));
            }
            return out + "]";
        }
        case Kind::Object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [key, value] : message->object) {
                // Entries with an empty key are left out.
                if (key.empty()) continue;
                if (!first) out += ",";
                first = false;
                out += sio::quoteJson(key) + ":" + sio::quoteJson(toJson(value.get()));
            }
            return out + "}";
        }
        default:
            return std::string();
    }
}

size_t ZVNetty::pendingCount() const {
    std::lock_guard<std::mutex> guard(lock);
    // pending still holds the handed-out prefix before pendingHead, so that prefix is subtracted.
    return pending.size() - pendingHead;
}

void ZVNetty::dispatchEvents() {
    std::string event, payload;
    NettyListener listener;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (pendingHead >= pending.size()) return;
        event = std::move(pending[pendingHead].first);
        payload = std::move(pending[pendingHead].second);
        ++pendingHead;
        // Connection events were counted by pushLocked too, so after this pendingBytes again
        // matches what is still queued.
        pendingBytes -= event.size() + payload.size();
        // Drop the handed-out prefix now and then rather than shifting the queue every frame.
        if (pendingHead == pending.size()) {
            pending.clear();
            pendingHead = 0;
        } else if (pendingHead >= 1024) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingHead));
            pendingHead = 0;
        }
        // A server event named open, fail, close or reconnect goes to the connection listener
        // rather than to on()'s listener, and its payload is cleared.
        if (event == "open") {
            listener = openListener;
        } else if (event == "fail") {
            listener = failListener;
        } else if (event == "close") {
            listener = closeListener;
        } else if (event == "reconnect") {
            listener = reconnectListener;
        } else {
            auto it = listeners.find(event);
            if (it != listeners.end()) listener = it->second;
        }
    }
    // The listener was copied under the lock and runs after it is released, so the listener may
    // call on() or the setters. An event with no listener is dropped.
    if (!listener) return;
    if (event == "open" || event == "fail" || event == "close" || event == "reconnect") payload.clear();
    listener(event, payload);
}
