// Socket.IO packet and message coding, the payload text of ZVNetty, its query
// parsing and event queue, and the URL parsing of ZVHttp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/engine/net/ZVHttp.h"
#include "runtime/engine/net/ZVNetty.h"
#include "runtime/net/sio/message.h"
#include "runtime/net/sio/packet.h"

using sio::Message;

namespace {

// The text is a type digit, then an optional attachment count ending in "-", an optional namespace
// ending in ",", an optional ack id and the JSON data. An absent namespace reads as "/" and an
// absent id as -1. Each case is also encoded back to its own text, so the parser and encoder
// agree.
TEST(SioPacket, ParsesEveryShape) {
    struct Case {
        const char* text;
        sio::PacketType type;
        const char* nsp;
        int attachments;
        int64_t id;
        const char* data;
    };
    const Case cases[] = {
        {"0", sio::PacketType::Connect, "/", 0, -1, ""},
        {"0/chat,{\"sid\":\"x\"}", sio::PacketType::Connect, "/chat", 0, -1, "{\"sid\":\"x\"}"},
        {"1/chat,", sio::PacketType::Disconnect, "/chat", 0, -1, ""},
        {"2[\"a\",1]", sio::PacketType::Event, "/", 0, -1, "[\"a\",1]"},
        {"2/r,12[\"a\"]", sio::PacketType::Event, "/r", 0, 12, "[\"a\"]"},
        {"51-[\"b\",{\"_placeholder\":true,\"num\":0}]", sio::PacketType::BinaryEvent, "/", 1, -1,
         "[\"b\",{\"_placeholder\":true,\"num\":0}]"},
        {"4{\"message\":\"no\"}", sio::PacketType::ConnectError, "/", 0, -1, "{\"message\":\"no\"}"},
    };
    for (const Case& c : cases) {
        sio::Packet p;
        ASSERT_TRUE(sio::parsePacket(c.text, p)) << c.text;
        EXPECT_EQ(p.type, c.type) << c.text;
        EXPECT_EQ(p.nsp, c.nsp) << c.text;
        EXPECT_EQ(p.attachments, c.attachments) << c.text;
        EXPECT_EQ(p.id, c.id) << c.text;
        EXPECT_EQ(p.data, c.data) << c.text;
        EXPECT_EQ(sio::encodePacket(p), c.text) << "round trip";
    }
    sio::Packet p;
    // Refused inputs: empty text, type 7, a non-digit type, a binary event without its "-" count,
    // a "-" with no count before it, and an ack id of nineteen digits.
    for (const char* bad : {"", "7", "x", "5[\"a\"]", "5-[]", "21234567890123456789[]"})
        EXPECT_FALSE(sio::parsePacket(bad, p)) << bad;
}

// encodeJson moves each binary value's bytes into attachments and leaves a placeholder object
// whose num is that index, here 0. Quotes in strings are escaped, non-ASCII bytes stay raw, and
// decodeJsonArray uses the same vector to put the bytes back.
TEST(SioMessage, EncodesAndDecodesWithBinaryAttachments) {
    std::vector<std::string> attachments;
    std::string json = sio::encodeJson({Message::makeString("ev \"q\" 中"), Message::makeInteger(-3),
                                        Message::makeDouble(0.5), Message::makeBinary(std::string("\0\1", 2)),
                                        Message::makeObject({{"k", Message::makeBoolean(true)}}), Message::makeNull()},
                                       attachments);
    EXPECT_EQ(json, "[\"ev \\\"q\\\" 中\",-3,0.5,{\"_placeholder\":true,\"num\":0},{\"k\":true},null]");
    ASSERT_EQ(attachments.size(), 1u);

    sio::MessageList back;
    ASSERT_TRUE(sio::decodeJsonArray(json, attachments, back));
    ASSERT_EQ(back.size(), 6u);
    EXPECT_EQ(back[0]->bytes, "ev \"q\" 中");
    EXPECT_EQ(back[1]->kind, Message::Kind::Integer);
    EXPECT_EQ(back[2]->kind, Message::Kind::Double);
    EXPECT_EQ(back[3]->kind, Message::Kind::Binary);
    EXPECT_EQ(back[3]->bytes, std::string("\0\1", 2));
    EXPECT_EQ(back[5]->kind, Message::Kind::Null);

    // A placeholder without its attachment, trailing text and non-arrays are refused.
    EXPECT_FALSE(sio::decodeJsonArray("[{\"_placeholder\":true,\"num\":1}]", attachments, back));
    EXPECT_FALSE(sio::decodeJsonArray("[1] x", {}, back));
    EXPECT_FALSE(sio::decodeJsonArray("{\"a\":1}", {}, back));
    // A thousand levels are already refused, so the depth bound is at most 1000.
    std::string deep(1000, '[');
    EXPECT_FALSE(sio::decodeJsonArray(deep + std::string(1000, ']'), {}, back));
    // Nesting far deeper than any stack: refused, not a crash of the network thread.
    const size_t levels = 4 << 20;
    EXPECT_FALSE(sio::decodeJsonArray(std::string(levels, '[') + std::string(levels, ']'), {}, back));
    EXPECT_FALSE(sio::decodeJsonArray(std::string(levels, '['), {}, back));
}

// JavaScript peers send lone surrogates escaped; each becomes U+FFFD, and nothing else changes.
TEST(SioMessage, LoneSurrogatesBecomeReplacementCharacters) {
    // An escaped high half (d800 to dbff) not followed by a low half, or a low half alone, becomes
    // EF BF BD. A proper pair decodes normally: d800 dc00 is U+10000, F0 90 80 80. An escaped
    // backslash followed by "ud800" is plain text and stays as it is.
    const struct {
        const char* json;
        const char* text;
    } cases[] = {
        {R"(["\ud800x"])", "\xEF\xBF\xBDx"},
        {R"(["a\udc00"])", "a\xEF\xBF\xBD"},
        {R"(["\ud800\ud800\udc00"])", "\xEF\xBF\xBD\xF0\x90\x80\x80"},  // a lone high half, then a pair
        {R"(["\uDBFF"])", "\xEF\xBF\xBD"},
        {R"(["\\ud800"])", "\\ud800"},  // an escaped backslash, then text
        {R"(["\"\ud800\\"])", "\"\xEF\xBF\xBD\\"},
    };
    for (const auto& c : cases) {
        sio::MessageList back;
        ASSERT_TRUE(sio::decodeJsonArray(c.json, {}, back)) << c.json;
        ASSERT_EQ(back.size(), 1u) << c.json;
        EXPECT_EQ(back[0]->bytes, c.text) << c.json;
    }
    sio::MessageList back;
    // The same replacement applies to strings inside object values.
    ASSERT_TRUE(sio::decodeJsonArray(R"(["ev",{"s":"\ud800x"}])", {}, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1]->object.at("s")->bytes, "\xEF\xBF\xBDx");
    // A string left unterminated after the escape is refused.
    EXPECT_FALSE(sio::decodeJsonArray(R"(["\ud800)", {}, back));
}

// Integers print in decimal, doubles with six decimals (2.5 gives 2.500000) and booleans as 1 or
// 0. A top-level string comes out raw, without quotes. Arrays and objects become JSON in which
// every element is a string, with object keys in sorted order and an empty key dropped. Binary,
// null and nullptr give empty text.
TEST(NettyToJson, TextOfEachKind) {
    auto obj = Message::makeObject(
        {{"b", Message::makeInteger(1)}, {"a", Message::makeString("x")}, {"", Message::makeString("dropped")}});
    struct Case {
        sio::MessagePtr message;
        const char* text;
    };
    const Case cases[] = {
        {Message::makeInteger(42), "42"},
        {Message::makeInteger(-42), "-42"},
        {Message::makeDouble(2.5), "2.500000"},
        {Message::makeString("a \"b\""), "a \"b\""},
        {Message::makeBoolean(true), "1"},
        {Message::makeBoolean(false), "0"},
        {Message::makeArray({Message::makeInteger(1), Message::makeString("a")}), "[\"1\",\"a\"]"},
        {obj, "{\"a\":\"x\",\"b\":\"1\"}"},
        // Between the quotes, escaped: a nested value is a string holding its own text.
        {Message::makeArray({Message::makeArray({Message::makeInteger(1)})}), R"(["[\"1\"]"])"},
        {Message::makeObject({{"k\"\\", Message::makeString("\"\\\n\t\x01中")}}), R"({"k\"\\":"\"\\\n\t\u0001中"})"},
        {Message::makeBinary("xyz"), ""},
        {Message::makeNull(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ZVNetty::toJson(c.message.get()), c.text);
    EXPECT_EQ(ZVNetty::toJson(nullptr), "");
}

// The query splits on "&", then each piece on "=". Two parts make a pair, more than two keep the
// key with an empty value, and one part is dropped. A later duplicate key overwrites the earlier
// one.
TEST(NettyQuery, SplitsPiecesAndPairs) {
    using Map = std::map<std::string, std::string>;
    EXPECT_EQ(ZVNetty::parseQuery("a=1&b=2=3&c"), (Map{{"a", "1"}, {"b", ""}}));
    EXPECT_EQ(ZVNetty::parseQuery("a=1&a=2"), (Map{{"a", "2"}}));
    EXPECT_EQ(ZVNetty::parseQuery(""), Map{});
    EXPECT_EQ(ZVNetty::parseQuery("=v&k="), (Map{{"", "v"}}));  // "k=" splits into one part
}

// Each delivery is recorded as "event=payload", in the order the dispatches hand them out.
std::vector<std::string> delivered;
void record(std::string event, std::string payload) {
    delivered.push_back(event + "=" + payload);
}

// onEvent queues only names registered with on, so "unheard" is dropped. A nullptr payload is
// queued as empty text. The server event named open arrives as "open=", not "open=a".
TEST(NettyQueue, OneEventPerDispatchInOrderAndOnlyForListenedNames) {
    delivered.clear();
    ZVNetty netty;
    // Before initIO: nothing to talk to, nothing breaks.
    EXPECT_FALSE(netty.isOpened());
    netty.connectIO("http://127.0.0.1:1", "a=1");
    netty.emitMsg("x", "y");
    netty.disConnect();

    netty.on("A", record);
    netty.on("B", record);
    netty.on("open", record);  // a server event named like a connection event
    netty.setOpenListener(record);
    auto a = Message::makeString("a");
    netty.onEvent("A", a.get());
    netty.onEvent("unheard", a.get());
    netty.onEvent("B", Message::makeInteger(2).get());
    netty.onEvent("A", nullptr);
    netty.onEvent("open", a.get());
    EXPECT_EQ(netty.pendingCount(), 4u);

    std::vector<std::string> perDispatch;
    // Five dispatches for four entries: the last finds the queue empty and delivers nothing, so
    // perDispatch repeats "open=".
    for (int i = 0; i < 5; ++i) {
        netty.dispatchEvents();
        perDispatch.push_back(delivered.empty() ? "" : delivered.back());
    }
    EXPECT_EQ(delivered, (std::vector<std::string>{"A=a", "B=2", "A=", "open="}));
    EXPECT_EQ(perDispatch, (std::vector<std::string>{"A=a", "B=2", "A=", "open=", "open="}));
    EXPECT_EQ(netty.pendingCount(), 0u);
}

TEST(HttpParseUrl, Table) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        bool tls;
        const char* requestPath;
    };
    // Rows run in order on one object: a URL without a scheme keeps the previous TLS flag.
    const Case cases[] = {
        {"noscheme:81/x", "noscheme", 81, false, "/x"},  // a fresh object starts without TLS
        {"http://H:8080/api/list?x=1", "H", 8080, false, "/api/list?x=1"},
        {"https://example.org/a", "example.org", 443, true, "/a"},
        {"b:81/x", "b", 81, true, "/x"},
        {"b/x", "b", 443, true, "/x"},
        {"http://example.org/a", "example.org", 80, false, "/a"},
        {"http://example.org", "example.org", 80, false, "/"},
        {"HTTP://h/x", "HTTP", 0, false, "//h/x"},
        {"http://h:abc/", "h", 0, false, "/"},
        {"http://h:12ab/", "h", 12, false, "/"},
    };
    ZVHttp http;
    for (const Case& c : cases) {
        http.setUrl(c.url);
        http.parseUrl();
        EXPECT_EQ(http.getHost(), c.host) << c.url;
        EXPECT_EQ(http.getPort(), c.port) << c.url;
        EXPECT_EQ(http.isTls(), c.tls) << c.url;
        EXPECT_EQ(http.requestPath(), c.requestPath) << c.url;
    }
}

}  // namespace
