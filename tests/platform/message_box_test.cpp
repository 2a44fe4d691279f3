/*
 * showMessageBox writes its text to standard error as one line: each \r or \n becomes a space, a
 * newline ends it, and other bytes pass unchanged.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, OneLineOnStandardError) {
    const std::pair<std::string, std::string> cases[] = {
        {"chrome未找到", "chrome未找到\n"},
        {"two\nlines\r\n", "two lines  \n"},
        {"", "\n"},
    };
    for (const auto& [text, line] : cases) {
        testing::internal::CaptureStderr();
        platform::showMessageBox(text);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    }
}

}  // namespace
