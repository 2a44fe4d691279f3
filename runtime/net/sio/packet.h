#pragma once
// Socket.IO protocol 5 packets as carried in Engine.IO "4" messages.
#include <cstdint>
#include <string>

namespace sio {

enum class PacketType {
    Connect = 0,
    Disconnect = 1,
    Event = 2,
    Ack = 3,
    ConnectError = 4,
    BinaryEvent = 5,
    BinaryAck = 6
};

struct Packet {
    PacketType type = PacketType::Event;
    std::string nsp = "/";
    int attachments = 0;  // binary frames that follow (binary packets only)
    int64_t id = -1;      // acknowledgement id, -1 when none
    std::string data;     // JSON text, possibly empty
};

// Parses the text after the Engine.IO "4" prefix. False for a malformed packet.
bool parsePacket(const std::string& text, Packet& out);
std::string encodePacket(const Packet& packet);

// "/chat" for "chat", "/" for "".
std::string normaliseNamespace(const std::string& nsp);

}  // namespace sio
