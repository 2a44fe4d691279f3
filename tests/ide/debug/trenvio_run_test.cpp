// The real Trenvio's "/run" job, with a stand-in runtime named Corvex beside it that records its arguments.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trenvio_sandbox.h"

namespace fs = std::filesystem;

namespace {

class RunSandbox : public testsupport::TrenvioSandbox {
public:
    RunSandbox() : TrenvioSandbox({"bin/runs"}) {
        fs::copy_file(CORVEX_STUB, bin() / "Corvex");
        fs::create_directories(root() / "games 50%41+x");
        fs::copy(IDEDEBUG_FIXTURES "/colours", root() / "games 50%41+x/colours", fs::copy_options::recursive);
    }
    // The stand-ins live in the sandbox's pid namespace, which ends with the sandbox; outside one, end them here.
    ~RunSandbox() {
        if (namespaces().ok()) return;
        for (const auto& record : records()) ::kill(std::stoi(record.substr(record.find('-') + 1)), SIGKILL);
    }
    testsupport::ProcessResult run(const std::vector<std::string>& args) const {
        return testsupport::runProcess(command(args), options(std::chrono::milliseconds(30000)));
    }
    // The stand-in's records, in start order.
    std::vector<std::string> records() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root() / "bin/runs")) {
            const std::string name = entry.path().filename().string();
            if (name.find(".part") == std::string::npos) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string arguments(const std::string& record) const {
        return testsupport::readFile(root() / "bin/runs" / record);
    }
    bool alive(const std::string& record) const {
        const std::string pid = record.substr(record.find('-') + 1);
        // The recorded pid is the one the stand-in saw, in the sandbox's pid namespace.
        const std::string stat = testsupport::readFile(namespaces().proc() + "/" + pid + "/stat");
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }
    std::string project() const { return (root() / "games 50%41+x/colours/colours.gmp").string(); }
    std::string encodedProject() const { return root().string() + "/games%2050%2541%2Bx/colours/colours.gmp"; }
};

}  // namespace

TEST(TrenvioRun, RunJobStagesCompilesAndStartsTheRuntimeBesideIt) {
    RunSandbox box;
    testsupport::ProcessResult result = box.run({"/run", box.project()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("开始调试"), std::string::npos) << result.err;
    ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; }));
    EXPECT_EQ(box.arguments(box.records()[0]), box.encodedProject() + "\ndebug\n");
    EXPECT_EQ(testsupport::readFile(box.root() / "bin/Data/note.txt"), "staged\n");
    EXPECT_TRUE(fs::exists(box.root() / "games 50%41+x/colours/scene/main.js"));

    // A release run; the IDE's start ends the game it started before, so one game is left.
    result = box.run({"/run", "/r", box.project()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 2; }));
    const std::vector<std::string> records = box.records();
    EXPECT_EQ(box.arguments(records[1]), box.encodedProject() + "\n");
    EXPECT_FALSE(box.alive(records[0]));
    EXPECT_TRUE(box.alive(records[1]));
}

TEST(TrenvioRun, RunJobWithoutMainScriptEndsWithTheError) {
    RunSandbox box;
    fs::remove(box.root() / "games 50%41+x/colours/main.js");
    const testsupport::ProcessResult result = box.run({"/run", box.project()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("错误：未找到主程序"), std::string::npos) << result.err;
    EXPECT_TRUE(box.records().empty());
}

// A stored project whose scene class would take the engine's Game: the job ends with the red line naming the scene
// file, and no game starts.
TEST(TrenvioRun, RunJobWithASceneNamedAfterTheEngineEndsWithTheError) {
    RunSandbox box;
    const fs::path project = box.root() / "games 50%41+x/colours";
    testsupport::writeFile(project / "colours.gmp",
                           R"({"proName":"colours","file":{"n":["game.js","main.js"]},)"
                           R"("scene":{"name":["game.scene"],"path":{"game.scene":"game.js"}}})");
    fs::rename(project / "scene/main.scene", project / "scene/game.scene");
    testsupport::writeFile(project / "game.js", "class Game extends GameUI {}\n");
    const testsupport::ProcessResult result = box.run({"/run", box.project()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(
        result.err.find("\33[1;31m[ERROR] 错误：场景文件 scene/game.scene 不可用：类 Game 与引擎定义的 Game 同名"),
        std::string::npos)
        << result.err;
    EXPECT_TRUE(box.records().empty());
}
