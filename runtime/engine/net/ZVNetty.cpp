#include "runtime/engine/net/ZVNetty.h"

#include <cinttypes>
#include <cstdio>

#include "runtime/net/sio/client.h"
#include "platform/text_encoding.h"

ZVNetty::ZVNetty() = default;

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
    client->setSocketOpenListener([this](const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        if (openReported) return;
        openReported = true;
        pending.emplace_back("open", "");
    });
    client->setSocketCloseListener([this](const std::string&) {
        std::lock_guard<std::mutex> guard(lock);
        openReported = false;
        pending.emplace_back("close", "");
    });
    client->setFailListener([this] {
        std::lock_guard<std::mutex> guard(lock);
        openReported = false;
        pending.emplace_back("fail", "");
    });
    client->setReconnectingListener([this] { queue("reconnect", ""); });
    // Names registered before the socket existed take effect now.
    std::vector<std::string> names;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (const auto& entry : listeners) names.push_back(entry.first);
    }
    for (const auto& name : names) subscribe(name);
}

std::map<std::string, std::string> ZVNetty::parseQuery(const std::string& query) {
    std::map<std::string, std::string> params;
    for (const std::string& piece : splitString(query, '&')) {
        std::vector<std::string> parts = splitString(piece, '=');
        if (parts.size() < 2) continue;
        params[parts[0]] = parts.size() == 2 ? parts[1] : std::string();
    }
    return params;
}

void ZVNetty::connectIO(const std::string& url, const std::string& query) {
    if (client) client->connect(url, parseQuery(query));
}

void ZVNetty::disConnect() {
    if (client) client->close();
}

void ZVNetty::emitMsg(const std::string& event, const std::string& text) {
    if (socket) socket->emit(event, {sio::Message::makeString(text)});
}

bool ZVNetty::isOpened() const {
    return client && client->opened();
}

void ZVNetty::on(const std::string& event, NettyListener listener) {
    {
        std::lock_guard<std::mutex> guard(lock);
        listeners[event] = listener;
    }
    if (socket) subscribe(event);
}

void ZVNetty::subscribe(const std::string& event) {
    socket->on(event, [this](const std::string& name, const sio::MessageList& args) {
        onEvent(name, args.empty() ? nullptr : args[0].get());
    });
}

void ZVNetty::setOpenListener(NettyListener listener) {
    std::lock_guard<std::mutex> guard(lock);
    openListener = listener;
}

void ZVNetty::setCloseListener(NettyListener listener) {
    std::lock_guard<std::mutex> guard(lock);
    closeListener = listener;
}

void ZVNetty::setFailListener(NettyListener listener) {
    std::lock_guard<std::mutex> guard(lock);
    failListener = listener;
}

void ZVNetty::setReconnectListener(NettyListener listener) {
    std::lock_guard<std::mutex> guard(lock);
    reconnectListener = listener;
}

void ZVNetty::queue(std::string event, std::string payload) {
    std::lock_guard<std::mutex> guard(lock);
    pending.emplace_back(std::move(event), std::move(payload));
}

void ZVNetty::onEvent(const std::string& event, const sio::Message* message) {
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!listeners.count(event)) return;
    }
    std::string payload = toJson(message);
    std::string line = event + ":" + utf8ToAnsi(payload) + "\n";
    queue(event, std::move(payload));
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

std::string ZVNetty::toJson(const sio::Message* message) {
    if (!message) return std::string();
    using Kind = sio::Message::Kind;
    switch (message->kind) {
        case Kind::Integer:
            return std::to_string(message->integer);
        case Kind::Double: {
            char buffer[400];
            std::snprintf(buffer, sizeof buffer, "%f", message->number);
            return buffer;
        }
        case Kind::String:
            return message->bytes;
        case Kind::Boolean:
            return message->boolean ? "1" : "0";
        case Kind::Array: {
            std::string out = "[";
            for (size_t i = 0; i < message->array.size(); ++i) {
                if (i) out += ",";
                out += "\"" + toJson(message->array[i].get()) + "\"";
            }
            return out + "]";
        }
        case Kind::Object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [key, value] : message->object) {
                if (key.empty()) continue;
                if (!first) out += ",";
                first = false;
                out += "\"" + key + "\":\"" + toJson(value.get()) + "\"";
            }
            return out + "}";
        }
        default:
            return std::string();
    }
}

size_t ZVNetty::pendingCount() const {
    std::lock_guard<std::mutex> guard(lock);
    return pending.size() - pendingHead;
}

void ZVNetty::dispatchEvents() {
    std::string event, payload;
    NettyListener listener = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (pendingHead >= pending.size()) return;
        event = std::move(pending[pendingHead].first);
        payload = std::move(pending[pendingHead].second);
        ++pendingHead;
        // Drop the handed-out prefix now and then rather than shifting the queue every frame.
        if (pendingHead == pending.size()) {
            pending.clear();
            pendingHead = 0;
        } else if (pendingHead >= 1024) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(pendingHead));
            pendingHead = 0;
        }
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
    if (!listener) return;
    if (event == "open" || event == "fail" || event == "close" || event == "reconnect") payload.clear();
    listener(event, payload);
}
