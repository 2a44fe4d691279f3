// Random and mutated input against the frame reader and the request parser, built with
// AddressSanitizer; bounded by count and time so it fits in every CI run.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "inspector/inspector_socket.h"
#include "tests/inspector/raw_client.h"
#include "tests/inspector/server_harness.h"

using namespace inspector;
using namespace inspectortest;

namespace {

using Clock = std::chrono::steady_clock;

// Applies 0 to 6 random edits: overwrite a byte, erase 1 to 16 bytes (std::string::erase clamps at
// the end), insert a run of 1 to 300 'A's, or insert one random byte. It stops early once the text
// is empty.
std::string mutate(std::string text, std::mt19937& rng) {
    std::uniform_int_distribution<int> byte(0, 255);
    int edits = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < edits && !text.empty(); ++i) {
        size_t at = std::uniform_int_distribution<size_t>(0, text.size() - 1)(rng);
        switch (std::uniform_int_distribution<int>(0, 3)(rng)) {
            case 0:
                text[at] = static_cast<char>(byte(rng));
                break;
            case 1:
                text.erase(at, std::uniform_int_distribution<size_t>(1, 16)(rng));
                break;
            case 2:
                text.insert(at, std::string(std::uniform_int_distribution<size_t>(1, 300)(rng), 'A'));
                break;
            default:
                text.insert(at, 1, static_cast<char>(byte(rng)));
                break;
        }
    }
    return text;
}

// The length is uniform in 0..max. Each byte keeps only the low 8 bits of one generator output.
std::string randomBytes(std::mt19937& rng, size_t max) {
    std::string out(std::uniform_int_distribution<size_t>(0, max)(rng), '\0');
    for (char& c : out) c = static_cast<char>(rng());
    return out;
}

}  // namespace

TEST(Fuzz, FrameReaderKeepsItsBounds) {
    // A fixed seed makes the input sequence repeat from run to run; the time limit only shortens
    // it.
    std::mt19937 rng(12345);
    auto end = Clock::now() + std::chrono::seconds(3);
    for (int i = 0; i < 300000 && Clock::now() < end; ++i) {
        // Odd rounds feed up to 40 raw random bytes. Even rounds build a client frame around a
        // random payload and then mutate it, so the header is often nearly valid.
        std::string input = i % 2 ? randomBytes(rng, 40) : mutate(clientFrame(randomBytes(rng, 300)), rng);
        DecodedFrame frame = decodeFrame(input.data(), input.size(), 4096);
        ASSERT_LE(frame.consumed, input.size());
        if (frame.result == FrameResult::kText) {
            // A masked client frame has at least a two-byte header and a four-byte mask before its
            // payload.
            ASSERT_GE(frame.consumed, frame.payload.size() + 6);
        } else if (frame.result != FrameResult::kClose) {
            // Any result other than text or close must leave the input unconsumed.
            ASSERT_EQ(frame.consumed, 0u);
        }
    }
}

TEST(Fuzz, ServerSurvivesMutatedRequestsAndFrames) {
    ServerHarness harness;
    harness.echo = true;
    ASSERT_TRUE(harness.start());
    const std::string seeds[] = {
        "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        "GET /json/activate/0011-target HTTP/1.1\r\nHost: localhost:1\r\n\r\nGET /json/version HTTP/1.1\r\n"
        "Host: [::1]\r\n\r\n",
        "GET /0011-target HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: devtools://devtools\r\n\r\n",
    };
    std::mt19937 rng(777);
    auto end = Clock::now() + std::chrono::seconds(6);
    int rounds = 0;
    for (; rounds < 400 && Clock::now() < end; ++rounds) {
        RawClient client(harness.port());
        ASSERT_TRUE(client.connected());
        // Rounds cycle through the three seeds in order.
        const std::string& seed = seeds[static_cast<size_t>(rounds) % 3];
        // Every fourth round (3, 7, 11, ...) replaces the seed with random bytes.
        std::string input = rounds % 4 == 3 ? randomBytes(rng, 600) : mutate(seed, rng);
        // This step runs after the choice above. For example, round 11 is pure random by the
        // previous line but becomes the upgrade seed followed by mutated frames here.
        if (rounds % 3 == 2) input = seed + mutate(clientFrame(randomBytes(rng, 200)) + clientFrame("ok"), rng);
        client.send(input);
        // Half-closing the write side lets the server see end of input. The round passes only if
        // the server then closes within the read timeout.
        client.shutdownWrite();
        client.readAll(5000);
        ASSERT_TRUE(client.closed()) << rounds;
    }
    // At least 21 rounds must fit in the time budget, or the test proved too little.
    EXPECT_GT(rounds, 20);
    // Still serving, byte for byte.
    RawClient client(harness.port());
    ASSERT_TRUE(client.send("GET /json/version HTTP/1.1\r\nHost: localhost\r\n\r\n"));
    EXPECT_NE(client.readUntil("} ").find("\"Protocol-Version\": \"1.1\""), std::string::npos);
    EXPECT_TRUE(harness.stop());
}
