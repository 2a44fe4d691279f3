// The real Trenvio's "/run" job, with a stand-in runtime named Corvex beside it that records its arguments.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// RunSandbox builds its TempDir into a home, tmp, work and runtime folder, a bin folder holding
// Trenvio with the Corvex program from CORVEX_STUB beside it, and a copied project under a folder
// whose name has a space, '%' and '+'. run starts Trenvio there, and records, arguments and alive
// read what each started Corvex leaves in bin/runs.
class RunSandbox {
public:
    RunSandbox() {
        for (const char* sub : {"home", "tmp", "work", "runtime", "bin/runs"}) fs::create_directories(dir.path() / sub);
        // owner_all with replace leaves mode 0700, the mode the XDG base directory rules ask of
        // the folder that run passes as XDG_RUNTIME_DIR.
        fs::permissions(dir.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // Trenvio comes from the folder of the built corvexBinary(), so the job under test is the
        // built one, while the Corvex it finds beside itself is the recording one.
        fs::copy_file(fs::path(testsupport::corvexBinary()).parent_path() / "Trenvio", dir.path() / "bin/Trenvio");
        fs::copy_file(CORVEX_STUB, dir.path() / "bin/Corvex");
        // encodedProject expects this name escaped as "games%2050%2541%2Bx", so a wrong or missing
        // escape of the space, '%' or '+' shows in the recorded argument.
        fs::create_directories(dir.path() / "games 50%41+x");
        fs::copy(IDEDEBUG_FIXTURES "/colours", dir.path() / "games 50%41+x/colours", fs::copy_options::recursive);
    }
    ~RunSandbox() {
        // The pid is the text after the first '-' in a record's name, so games still running when
        // a test ends get SIGKILL; the body runs before the member dir is destroyed, so bin/runs
        // can still be read here.
        for (const auto& record : records()) ::kill(std::stoi(record.substr(record.find('-') + 1)), SIGKILL);
    }
    testsupport::ProcessResult run(const std::vector<std::string>& args) const {
        testsupport::ProcessOptions options;
        options.cwd = (dir.path() / "work").string();
        // Every folder a run might write to points into the sandbox, and LC_ALL fixes the locale
        // so the compared output does not depend on the machine.
        options.env = {{"LC_ALL", "C.UTF-8"},
                       {"HOME", (dir.path() / "home").string()},
                       {"XDG_CONFIG_HOME", (dir.path() / "home/.config").string()},
                       {"XDG_RUNTIME_DIR", (dir.path() / "runtime").string()},
                       {"TMPDIR", (dir.path() / "tmp").string()}};
        // With these unset, a run cannot reach a display of the machine running the tests.
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        options.timeout = std::chrono::milliseconds(30000);
        std::vector<std::string> argv{(dir.path() / "bin/Trenvio").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return testsupport::runProcess(argv, options);
    }
    // The stand-in's records, in start order.
    std::vector<std::string> records() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path() / "bin/runs")) {
            const std::string name = entry.path().filename().string();
            // Names containing ".part" anywhere are skipped, so the size waited on in the tests
            // counts only the other records.
            if (name.find(".part") == std::string::npos) names.push_back(name);
        }
        // directory_iterator gives no order, so sorting is what keeps records()[0] the same entry
        // on every call.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string arguments(const std::string& record) const {
        return testsupport::readFile(dir.path() / "bin/runs" / record);
    }
    bool alive(const std::string& record) const {
        const std::string pid = record.substr(record.find('-') + 1);
        const std::string stat = testsupport::readFile("/proc/" + pid + "/stat");
        // The state letter is read two characters after the last ')', since the command name in
        // parentheses may hold spaces or ')'. In "1234 (Corvex) S 1 ..." that letter is 'S', so
        // the record is alive; no ')' or 'Z', a zombie, means gone.
        const size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }
    std::string project() const { return (dir.path() / "games 50%41+x/colours/colours.gmp").string(); }
    // Only the part below the sandbox is escaped; dir.str() is kept as it is.
    std::string encodedProject() const { return dir.str() + "/games%2050%2541%2Bx/colours/colours.gmp"; }

    testsupport::TempDir dir;
};

}  // namespace

TEST(TrenvioRun, RunJobStagesCompilesAndStartsTheRuntimeBesideIt) {
    RunSandbox box;
    testsupport::ProcessResult result = box.run({"/run", box.project()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("开始调试"), std::string::npos) << result.err;
    // Trenvio may have exited before its game has written a record, so the test waits for one.
    ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; }));
    EXPECT_EQ(box.arguments(box.records()[0]), box.encodedProject() + "\ndebug\n");
    EXPECT_EQ(testsupport::readFile(box.dir.path() / "bin/Data/note.txt"), "staged\n");
    EXPECT_TRUE(fs::exists(box.dir.path() / "games 50%41+x/colours/scene/main.js"));

    // A release run; the IDE's start ends the game it started before, so one game is left.
    result = box.run({"/run", "/r", box.project()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 2; }));
    const std::vector<std::string> records = box.records();
    EXPECT_EQ(box.arguments(records[1]), box.encodedProject() + "\n");
    // records[0] is the debug game of the first run; the second run has to have ended it.
    EXPECT_FALSE(box.alive(records[0]));
    EXPECT_TRUE(box.alive(records[1]));
}

TEST(TrenvioRun, RunJobWithoutMainScriptEndsWithTheError) {
    RunSandbox box;
    // Without main.js the job exits with 1 and starts no game, so bin/runs stays empty.
    fs::remove(box.dir.path() / "games 50%41+x/colours/main.js");
    const testsupport::ProcessResult result = box.run({"/run", box.project()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("错误：未找到主程序"), std::string::npos) << result.err;
    EXPECT_TRUE(box.records().empty());
}
