// The bundled example games run to the end of their frame loop without errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/corvex_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

using namespace testsupport;
namespace fs = std::filesystem;

TEST(Examples, HelloRunsItsSceneAndEnds) {
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    // Corvex reads resources from Data/ beside itself: the example's resource folder, as the IDE stages it.
    TempDir dir;
    std::string corvex = copyCorvexTo(dir);
    fs::path example = fs::path(CORVEX_SOURCE_DIR) / "examples/hello";
    fs::create_directories(dir.path() / "Data");
    fs::copy(example / "resource", dir.path() / "Data", fs::copy_options::recursive);

    ProcessOptions options;
    options.env["DISPLAY"] = xvfb.display();
    options.env["CORVEX_TEST_FRAMES"] = "60";
    ProcessResult r = runProcess({corvex, (example / "hello.gmp").string()}, options);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find(" hello from WINDOWS\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bye\n"), std::string::npos) << r.out;
    // No missing texture or font, and nothing but the frame hook's line on standard error.
    EXPECT_EQ(r.out.find("Failed to load"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ERROR::FREETYPE"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "corvex-test: first frame swapped\n");
}
