// Every example tagged js in the AI assistant's knowledge base runs to its end in the real Corvex, window and all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

std::vector<std::string> jsExamples(const std::string& doc) {
    std::vector<std::string> blocks;
    const std::string open = "```js\n", close = "\n```";
    for (size_t at = doc.find(open); at != std::string::npos; at = doc.find(open, at)) {
        const size_t from = at + open.size();
        const size_t to = doc.find(close, from);
        if (to == std::string::npos) break;
        blocks.push_back(doc.substr(from, to - from));
        at = to + close.size();
    }
    return blocks;
}

TEST(KnowledgeBaseExamples, RunInCorvex) {
    const std::vector<std::string> examples = jsExamples(readFile(AI_KNOWLEDGE_BASE));
    ASSERT_GE(examples.size(), 10u);
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok()) << "Xvfb did not start";
    TempDir dir;
    const std::string corvex = copyCorvexTo(dir);
    const std::filesystem::path data = dir.path() / "Data";
    std::filesystem::create_directories(data / "img");
    std::filesystem::create_directories(data / "fonts");
    std::filesystem::copy_file(fixturesDir() + "/images/icon_2x3.png", data / "img" / "icon.png");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", data / "fonts" / "DejaVuSans.ttf");

    for (size_t i = 0; i < examples.size(); ++i) {
        const std::string project = writeMainOnlyProject(dir, examples[i]);
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        options.env["CORVEX_TEST_FRAMES"] = "5";
        options.env["ALSOFT_DRIVERS"] = "null";
        options.env["LC_ALL"] = "C.UTF-8";
        ProcessResult result = runProcess({corvex, project}, options);
        EXPECT_EQ(result.exitCode, 1) << "example " << i << ":\n" << examples[i] << "\nstderr:\n" << result.err;
        EXPECT_EQ(result.err.find("Uncaught"), std::string::npos) << "example " << i << ":\n" << result.err;
    }
}

}  // namespace
