// Main of the tests without widgets: the test process and everything it starts keep their per-user files in a
// private home inside the process's own temporary folder, removed when the process ends.
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/user_folders.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::usePrivateUserFolders(testsupport::privateTempFolder() + "/home");
    return RUN_ALL_TESTS();
}
