#pragma once
// The values a Socket.IO event carries: JSON values plus binary attachments.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sio {

struct Message;
using MessagePtr = std::shared_ptr<const Message>;
using MessageList = std::vector<MessagePtr>;

struct Message {
    enum class Kind { Integer, Double, String, Boolean, Array, Object, Binary, Null };

    Kind kind = Kind::Null;
    int64_t integer = 0;
    double number = 0;
    bool boolean = false;
    std::string bytes;  // String text (UTF-8) or Binary data
    MessageList array;
    std::map<std::string, MessagePtr> object;  // keys in ascending byte order

    static MessagePtr makeInteger(int64_t value);
    static MessagePtr makeDouble(double value);
    static MessagePtr makeString(std::string value);
    static MessagePtr makeBoolean(bool value);
    static MessagePtr makeBinary(std::string data);
    static MessagePtr makeNull();
    static MessagePtr makeArray(MessageList items);
    static MessagePtr makeObject(std::map<std::string, MessagePtr> members);
};

// JSON text of the values with binary parts replaced by placeholders; the parts are
// appended to attachments in placeholder order.
std::string encodeJson(const MessageList& values, std::vector<std::string>& attachments);

// Parses a JSON array into its elements, resolving binary placeholders from the
// attachments; an escaped lone surrogate in a string becomes U+FFFD. False when the text is not a JSON array or a
// placeholder is out of range.
bool decodeJsonArray(const std::string& json, const std::vector<std::string>& attachments, MessageList& out);

// The text as a JSON string, quotes included: '"', '\\' and control characters escaped, every other byte as it is.
std::string quoteJson(const std::string& text);

}  // namespace sio
