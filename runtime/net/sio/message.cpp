/*
 * Converts between Message trees and the JSON text of Socket.IO event arguments. encodeJson walks
 * each value with write, replacing every Binary value with a placeholder object whose num is the
 * index at which its bytes are appended to attachments. decodeJsonArray parses the text with
 * RapidJSON, then read walks the parsed tree, turning placeholder objects back into Binary values
 * taken from attachments. The make* factories build every Message, and all of them hand out shared
 * pointers to const values.
 */
#include "runtime/net/sio/message.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/text_encoding.h"

namespace sio {

namespace {

// Every factory ends here, so a Message cannot be changed once it is shared.
MessagePtr make(Message m) {
    return std::make_shared<const Message>(std::move(m));
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// A null pointer is written as JSON null, the same as a Null message.
void write(Writer& w, const MessagePtr& m, std::vector<std::string>& attachments) {
    if (!m) {
        w.Null();
        return;
    }
    switch (m->kind) {
        case Message::Kind::Integer:
            w.Int64(m->integer);
            break;
        case Message::Kind::Double:
            w.Double(m->number);
            break;
        case Message::Kind::String:
            w.String(m->bytes.data(), static_cast<rapidjson::SizeType>(m->bytes.size()));
            break;
        case Message::Kind::Boolean:
            w.Bool(m->boolean);
            break;
        case Message::Kind::Array:
            w.StartArray();
            for (const auto& item : m->array) write(w, item, attachments);
            w.EndArray();
            break;
        case Message::Kind::Object:
            w.StartObject();
            for (const auto& [key, value] : m->object) {
                w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
                write(w, value, attachments);
            }
            w.EndObject();
            break;
        case Message::Kind::Binary:
            w.StartObject();
            w.Key("_placeholder");
            w.Bool(true);
            w.Key("num");
            // num is taken before the push, so it equals the index the bytes get. For example,
            // [bin, {"x": bin}] with empty attachments writes num 0, then num 1, and leaves two
            // attachments in that order.
            w.Int64(static_cast<int64_t>(attachments.size()));
            w.EndObject();
            attachments.push_back(m->bytes);
            break;
        case Message::Kind::Null:
            w.Null();
            break;
    }
}

// Nesting deeper than 256 levels fails the whole decode instead of recursing further; the root
// array is read at depth 0.
bool read(const rapidjson::Value& v, const std::vector<std::string>& attachments, MessagePtr& out, int depth) {
    if (depth > 256) return false;
    if (v.IsNull()) {
        out = Message::makeNull();
    } else if (v.IsBool()) {
        out = Message::makeBoolean(v.GetBool());
    } else if (v.IsInt64()) {
        out = Message::makeInteger(v.GetInt64());
    } else if (v.IsNumber()) {
        out = Message::makeDouble(v.GetDouble());
    } else if (v.IsString()) {
        out = Message::makeString(std::string(v.GetString(), v.GetStringLength()));
    } else if (v.IsArray()) {
        MessageList items;
        items.reserve(v.Size());
        for (const auto& item : v.GetArray()) {
            MessagePtr m;
            if (!read(item, attachments, m, depth + 1)) return false;
            items.push_back(std::move(m));
        }
        out = Message::makeArray(std::move(items));
    } else {
        auto placeholder = v.FindMember("_placeholder");
        auto num = v.FindMember("num");
        // An object counts as a placeholder when _placeholder is true and num is unsigned,
        // whatever other members it has. A num past the end of attachments fails the decode rather
        // than producing a value.
        if (placeholder != v.MemberEnd() && placeholder->value.IsBool() && placeholder->value.GetBool() &&
            num != v.MemberEnd() && num->value.IsUint64()) {
            uint64_t index = num->value.GetUint64();
            if (index >= attachments.size()) return false;
            out = Message::makeBinary(attachments[index]);
            return true;
        }
        std::map<std::string, MessagePtr> members;
        for (const auto& member : v.GetObject()) {
            MessagePtr m;
            if (!read(member.value, attachments, m, depth + 1)) return false;
            // If a key appears twice, the later member replaces the earlier one.
            members[std::string(member.name.GetString(), member.name.GetStringLength())] = std::move(m);
        }
        out = Message::makeObject(std::move(members));
    }
    return true;
}

}  // namespace

MessagePtr Message::makeInteger(int64_t value) {
    Message m;
    m.kind = Kind::Integer;
    m.integer = value;
    return make(std::move(m));
}

MessagePtr Message::makeDouble(double value) {
    Message m;
    m.kind = Kind::Double;
    m.number = value;
    return make(std::move(m));
}

MessagePtr Message::makeString(std::string value) {
    Message m;
    m.kind = Kind::String;
    m.bytes = std::move(value);
    return make(std::move(m));
}

MessagePtr Message::makeBoolean(bool value) {
    Message m;
    m.kind = Kind::Boolean;
    m.boolean = value;
    return make(std::move(m));
}

MessagePtr Message::makeBinary(std::string data) {
    Message m;
    m.kind = Kind::Binary;
    m.bytes = std::move(data);
    return make(std::move(m));
}

MessagePtr Message::makeNull() {
    // A default Message already has Kind::Null and empty fields.
    return make(Message{});
}

MessagePtr Message::makeArray(MessageList items) {
    Message m;
    m.kind = Kind::Array;
    m.array = std::move(items);
    return make(std::move(m));
}

MessagePtr Message::makeObject(std::map<std::string, MessagePtr> members) {
    Message m;
    m.kind = Kind::Object;
    m.object = std::move(members);
    return make(std::move(m));
}

// Attachments are appended, not cleared, so when the vector already holds entries, placeholder
// numbers start at its current size.
std::string encodeJson(const MessageList& values, std::vector<std::string>& attachments) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const auto& v : values) write(w, v, attachments);
    w.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

// The result includes the surrounding quotes.
std::string quoteJson(const std::string& text) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool decodeJsonArray(const std::string& json, const std::vector<std::string>& attachments, MessageList& out) {
    rapidjson::Document doc;
    // Iterative, so deeply nested text from the server cannot exhaust the stack.
    // RapidJSON refuses a lone high surrogate and writes a lone low one as bytes that are not UTF-8.
    const bool surrogates = hasJsonSurrogateEscape(json);
    // The repaired copy is built only when an escaped surrogate is present; text refers to
    // whichever string gets parsed.
    const std::string repaired = surrogates ? jsonWithLoneSurrogatesReplaced(json) : std::string();
    const std::string& text = surrogates ? repaired : json;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsArray()) return false;
    MessagePtr array;
    if (!read(doc, attachments, array, 0)) return false;
    // out is assigned only on success, so a failed decode leaves it as it was.
    out = array->array;
    return true;
}

}  // namespace sio
