// Every example tagged js in the AI assistant's knowledge base runs to its end in the real Corvex, window and all.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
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

// Runs examples as the main.js of a project beside a private copy of Corvex, under a private Xvfb.
class ExampleRunner {
public:
    ExampleRunner() : corvex(copyCorvexTo(dir)) {}
    bool ok() const { return xvfb.ok(); }
    const TempDir& folder() const { return dir; }
    ProcessResult run(const std::string& script, int frames) {
        Process game({corvex, writeMainOnlyProject(dir, script)}, options(frames));
        return game.wait();
    }
    // Runs the example until it has logged `last` (drawn frames outnumber updates by a varying factor), at most
    // 30 s; returns what it logged.
    std::string logsUntil(const std::string& script, const std::string& last) {
        Process game({corvex, writeMainOnlyProject(dir, script)}, options(100000));
        waitUntil([&] { return game.outSoFar().find(last) != std::string::npos || !game.running(); },
                  std::chrono::seconds(30));
        game.kill(SIGKILL);
        return game.wait().out;
    }

private:
    ProcessOptions options(int frames) const {
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        options.env["CORVEX_TEST_FRAMES"] = std::to_string(frames);
        options.env["ALSOFT_DRIVERS"] = "null";
        options.env["LC_ALL"] = "C.UTF-8";
        return options;
    }

    XvfbServer xvfb;
    TempDir dir;
    std::string corvex;
};

TEST(KnowledgeBaseExamples, RunInCorvex) {
    const std::vector<std::string> examples = jsExamples(readFile(AI_KNOWLEDGE_BASE));
    ASSERT_GE(examples.size(), 10u);
    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    const std::filesystem::path data = runner.folder().path() / "Data";
    std::filesystem::create_directories(data / "img");
    std::filesystem::create_directories(data / "fonts");
    std::filesystem::copy_file(fixturesDir() + "/images/icon_2x3.png", data / "img" / "icon.png");
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", data / "fonts" / "DejaVuSans.ttf");

    for (size_t i = 0; i < examples.size(); ++i) {
        ProcessResult result = runner.run(examples[i], 5);
        EXPECT_EQ(result.exitCode, 1) << "example " << i << ":\n" << examples[i] << "\nstderr:\n" << result.err;
        EXPECT_EQ(result.err.find("Uncaught"), std::string::npos) << "example " << i << ":\n" << result.err;
    }
}

// The example whose first line is `first`, or an empty text.
std::string exampleStarting(const std::string& doc, const std::string& first) {
    for (const std::string& example : jsExamples(doc))
        if (example.rfind(first + "\n", 0) == 0) return example;
    return std::string();
}

// What the reference says of the physics world holds in Corvex: a setSpeed(100, 0) body crosses about 600 px a
// second, setSpeed after the body exists changes only what getSpeed returns, removeBody holds a body where it is,
// and two boxes' rectangles tell when one has landed on the other.
TEST(KnowledgeBaseExamples, PhysicsStatementsHoldInCorvex) {
    const std::string doc = readFile(AI_KNOWLEDGE_BASE);
    EXPECT_NE(doc.find("`setSpeed(100, 0)` 的物体在屏幕上起初约每秒移动 600 像素"), std::string::npos);
    EXPECT_NE(doc.find("`getSpeed()` 返回最后一次用 `setSpeed` 设置的值"), std::string::npos);
    const std::string speed = exampleStarting(
        doc, "// setSpeed(100, 0) 在屏幕上约每秒 600 像素；getSpeed 返回设置的值；removeBody 让物体停住");
    const std::string contact = exampleStarting(doc, "// 没有碰撞事件：每帧比较矩形，相距不到 1 像素就算接触");
    ASSERT_FALSE(speed.empty());
    ASSERT_FALSE(contact.empty());

    ExampleRunner runner;
    ASSERT_TRUE(runner.ok()) << "Xvfb did not start";
    const std::string moving = runner.logsUntil(speed, "停住不动");
    const std::string said = "每秒约移动 ";
    const size_t at = moving.find(said);
    ASSERT_NE(at, std::string::npos) << moving;
    const int pixels = std::atoi(moving.c_str() + at + said.size());
    EXPECT_GE(pixels, 500) << moving;  // damping slows it a little from the start
    EXPECT_LE(pixels, 620) << moving;
    EXPECT_NE(moving.find("getSpeed().x = 0\n"), std::string::npos) << moving;
    EXPECT_NE(moving.find("停住不动: true"), std::string::npos) << moving;

    EXPECT_NE(runner.logsUntil(contact, "落地了").find("落地了"), std::string::npos);
}

}  // namespace
