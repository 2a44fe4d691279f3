#include "runtime/net/sio/message.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace sio {

namespace {

MessagePtr make(Message m) {
    return std::make_shared<const Message>(std::move(m));
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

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
            w.Int64(static_cast<int64_t>(attachments.size()));
            w.EndObject();
            attachments.push_back(m->bytes);
            break;
        case Message::Kind::Null:
            w.Null();
            break;
    }
}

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
            members[std::string(member.name.GetString(), member.name.GetStringLength())] = std::move(m);
        }
        out = Message::makeObject(std::move(members));
    }
    return true;
}

bool hexUnit(const std::string& text, size_t at, unsigned& unit) {
    if (at + 4 > text.size()) return false;
    unit = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return false;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

// Whether the JSON text may hold an escaped surrogate ("\uD800" to "\uDFFF").
bool hasSurrogateEscape(const std::string& json) {
    for (size_t at = json.find("\\u"); at != std::string::npos; at = json.find("\\u", at + 2)) {
        if (at + 3 >= json.size() || (json[at + 2] != 'd' && json[at + 2] != 'D')) continue;
        const char c = json[at + 3];
        if ((c >= '8' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) return true;
    }
    return false;
}

// The JSON text with every escaped lone surrogate ("\ud800" not followed by a low half, or a low half alone) as
// "\ufffd". JavaScript peers send them (a string is UTF-16 there); UTF-8 cannot hold them.
std::string replaceLoneSurrogates(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (size_t i = 0; i < json.size(); ++i) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out += json[i];
            continue;
        }
        unsigned unit = 0;
        if (json[i + 1] != 'u' || !hexUnit(json, i + 2, unit)) {
            out.append(json, i, 2);  // another escape, its character taken as it is
            ++i;
            continue;
        }
        unsigned low = 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 12 <= json.size() && json[i + 6] == '\\' &&
            json[i + 7] == 'u' && hexUnit(json, i + 8, low) && low >= 0xDC00 && low <= 0xDFFF) {
            out.append(json, i, 12);
            i += 11;
        } else {
            if (unit >= 0xD800 && unit <= 0xDFFF)
                out += "\\ufffd";
            else
                out.append(json, i, 6);
            i += 5;
        }
    }
    return out;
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

std::string encodeJson(const MessageList& values, std::vector<std::string>& attachments) {
    rapidjson::StringBuffer buffer;
    Writer w(buffer);
    w.StartArray();
    for (const auto& v : values) write(w, v, attachments);
    w.EndArray();
    return std::string(buffer.GetString(), buffer.GetSize());
}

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
    const bool surrogates = hasSurrogateEscape(json);
    const std::string repaired = surrogates ? replaceLoneSurrogates(json) : std::string();
    const std::string& text = surrogates ? repaired : json;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsArray()) return false;
    MessagePtr array;
    if (!read(doc, attachments, array, 0)) return false;
    out = array->array;
    return true;
}

}  // namespace sio
