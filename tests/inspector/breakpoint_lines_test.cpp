// The breakpoint text comes from another process; its parser is built here with the undefined-behaviour checks, so
// an overflow on any text ends the test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ide_channel.h"

namespace {

TEST(BreakpointLines, OnlyPlainDecimalNumbersAreLines) {
    const struct {
        std::string text;
        std::vector<int> lines;
    } cases[] = {
        {"{\"main.js\": \"7\\u00002,9\"}", {9}},
        {"{\"main.js\": \" 7,+8,9 ,0x1A,10\"}", {10}},
        {"{\"main.js\": \"1234567890,123456789\"}", {123456789}},
        {"{\"main.js\": \"99999999999999999999999999,8\"}", {8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = parseBreakpoints(c.text);
        ASSERT_EQ(parsed.count("main.js"), 1u);
        EXPECT_EQ(parsed.at("main.js"), c.lines);
    }
}

}  // namespace
