// A test and the programs it starts keep their per-user files inside the test's own temporary folder: nothing lands
// in the developer's home or, from the JVM, in /tmp.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

bool onPath(const std::string& program) {
    return testsupport::runProcess({"sh", "-c", "command -v " + program}).exitCode == 0;
}

TEST(TestSurroundings, ProgramsATestStartsHaveTheirHomeAndXdgFoldersInsideTheTestsFolder) {
    const char* const variables[] = {"HOME",          "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                     "XDG_DATA_HOME", "XDG_STATE_HOME",  "XDG_RUNTIME_DIR"};
    std::string script;
    for (const char* name : variables) script += std::string("printf '%s\\n' \"$") + name + "\"; ";
    const testsupport::ProcessResult r = testsupport::runProcess({"sh", "-c", script});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    const std::string own = testsupport::privateTempFolder() + "/";
    for (const char* name : variables) {
        std::string value;
        ASSERT_TRUE(std::getline(lines, value)) << name;
        EXPECT_EQ(value.compare(0, own.size(), own), 0) << name << "=" << value;
    }
}

// keytool's JVM writes /tmp/hsperfdata_<user> unless its performance data is off; TMPDIR does not move it.
TEST(TestSurroundings, KeytoolsJvmKeepsNoPerformanceData) {
    if (!onPath("keytool")) GTEST_SKIP() << "keytool is not installed";
    const testsupport::ProcessResult r = testsupport::runProcess({"keytool", "-J-XX:+PrintFlagsFinal", "-help"});
    EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(bool UsePerfData\s+= false)"))) << r.out.substr(0, 2000);
}

}  // namespace
