/*
 * Converts between Socket.IO packet text and Packet records. parsePacket reads the type digit,
 * then the attachment count for binary types, then an optional namespace up to a comma, then an
 * optional ack id, and keeps the rest as data; encodePacket writes those fields back in the same
 * order.
 */
#include "runtime/net/sio/packet.h"

namespace sio {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::string normaliseNamespace(const std::string& nsp) {
    if (nsp.empty()) return "/";
    return nsp[0] == '/' ? nsp : "/" + nsp;
}

bool parsePacket(const std::string& text, Packet& out) {
    // Type digits run 0 to 6, one per PacketType value; anything else, including empty text, is
    // malformed.
    if (text.empty() || text[0] < '0' || text[0] > '6') return false;
    Packet p;
    p.type = static_cast<PacketType>(text[0] - '0');
    size_t i = 1;
    if (p.type == PacketType::BinaryEvent || p.type == PacketType::BinaryAck) {
        size_t start = i;
        int64_t count = 0;
        while (i < text.size() && isDigit(text[i]) && i - start < 6) count = count * 10 + (text[i++] - '0');
        // At most six count digits are read, so a seventh sits where the '-' is required and
        // fails; "51-[...]" gives one attachment.
        if (i == start || i >= text.size() || text[i] != '-') return false;
        ++i;
        p.attachments = static_cast<int>(count);
    }
    if (i < text.size() && text[i] == '/') {
        size_t comma = text.find(',', i);
        if (comma == std::string::npos) {
            p.nsp = text.substr(i);
            i = text.size();
        } else {
            p.nsp = text.substr(i, comma - i);
            i = comma + 1;
        }
    }
    size_t idStart = i;
    int64_t id = 0;
    while (i < text.size() && isDigit(text[i])) {
        if (i - idStart >= 15) return false;
        id = id * 10 + (text[i++] - '0');
    }
    if (i > idStart) p.id = id;
    p.data = text.substr(i);
    // Only a fully parsed packet reaches out; on false it is left untouched.
    out = std::move(p);
    return true;
}

std::string encodePacket(const Packet& p) {
    std::string out(1, static_cast<char>('0' + static_cast<int>(p.type)));
    if (p.type == PacketType::BinaryEvent || p.type == PacketType::BinaryAck)
        out += std::to_string(p.attachments) + "-";
    // The default "/" namespace and an id of -1 are omitted: an Event on "/chat" with id 7 and
    // data "[1]" encodes as "2/chat,7[1]".
    if (p.nsp != "/") out += p.nsp + ",";
    if (p.id >= 0) out += std::to_string(p.id);
    out += p.data;
    return out;
}

}  // namespace sio
