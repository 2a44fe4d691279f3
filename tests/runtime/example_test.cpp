// The bundled example games run to the end of their frame loop without errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

TEST(Examples, HelloRunsItsSceneAndEnds) {
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    std::filesystem::path project = std::filesystem::path(CORVEX_SOURCE_DIR) / "examples/hello/hello.gmp";
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb.display();
    options.env["CORVEX_TEST_FRAMES"] = "60";
    ProcessResult r = runCorvex({project.string()}, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find(" hello from WINDOWS\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bye\n"), std::string::npos) << r.out;
    // Nothing but the frame hook's line on standard error: no script or GL errors.
    EXPECT_EQ(r.err, "corvex-test: first frame swapped\n");
}
