// Start-up helpers that need no process: the front-end URL rewrite.
#include <gtest/gtest.h>

#include "runtime/startup.h"

TEST(StartupHelpers, RewriteDevToolsUrl) {
    struct Case {
        const char* url;
        const char* expected;
    } cases[] = {
        {"chrome-devtools://devtools/bundled/inspector.html?ws=127.0.0.1:9229/abc",
         "devtools://devtools/bundled/inspector.html?ws=127.0.0.1:9229/abc"},
        {"chrome-x?experiments=true&v8only=true&experiments=true&ws=h", "x?v8only=true&ws=h"},
        {"chrome-x?experiments=experiments=true&true&ws=h", "x?experiments=true&ws=h"},
        {"short", ""},
        {"", ""},
    };
    // A leading "chrome-" is dropped and each "experiments=true&" is removed in a single pass: the
    // nested case keeps the inner text that the removal joins up. Inputs without the prefix, such
    // as "short" and the empty string, give "".
    for (const auto& c : cases) EXPECT_EQ(rewriteDevToolsUrl(c.url), c.expected) << c.url;
}
