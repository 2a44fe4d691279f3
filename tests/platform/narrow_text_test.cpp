/*
 * Checks how CORVEX_NARROW_CODEPAGE picks the narrow code page. A known name is used and reported
 * in upper case. An empty or unknown value falls back to UTF-8, and the unknown one also prints a
 * warning naming it on standard error.
 */
#include "platform/narrow_text.h"

#include <gtest/gtest.h>

#include "tests/platform/self_probe.h"

namespace {

// The environment chooses the code page once, at first use.
TEST(NarrowText, CodePageFromEnvironment) {
    // Only the child process started by probe::run takes this branch; it writes what it found and
    // returns.
    if (const char* out = probe::outputFile()) {
        testsupport::writeFile(out, platform::narrowCodePage() + "\n" + platform::wideToNarrow(L"中") + "\n");
        return;
    }
    struct Case {
        std::string value;
        std::string codePage;
        std::string zhong;
        bool warns;
    };
    const Case cases[] = {
        {"GBK", "GBK", "\xD6\xD0", false},
        {"utf-8", "UTF-8", "中", false},
        {"", "UTF-8", "中", false},
        {"NO-SUCH-ENCODING", "UTF-8", "中", true},
    };
    for (const auto& c : cases) {
        // A new process for each case, since the setting is read only once per process.
        auto result = probe::run("NarrowText.CodePageFromEnvironment", {{"CORVEX_NARROW_CODEPAGE", c.value}});
        ASSERT_EQ(result.process.exitCode, 0) << c.value << result.process.out << result.process.err;
        EXPECT_EQ(result.written, c.codePage + "\n" + c.zhong + "\n") << c.value;
        EXPECT_EQ(result.process.err.find("NO-SUCH-ENCODING") != std::string::npos, c.warns) << result.process.err;
    }
}

}  // namespace
