// The real Trenvio's export jobs, and the exported program run from a folder moved elsewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "formats/packed_script.h"
#include "tests/export/export_sandbox.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trenvio_sandbox.h"

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::readFile;

namespace {

fs::path builtPrograms() {
    return fs::path(testsupport::corvexBinary()).parent_path();
}

// Links where the file system allows it (the runtime's library is large), copies otherwise.
void linkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links, error);
    if (error) fs::copy(from, to, fs::copy_options::recursive);
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A copy of Trenvio with the export templates beside it, a private HOME, TMPDIR and working folder, no display.
class Sandbox : public ExportSandbox {
public:
    explicit Sandbox(const std::string& fixture = "export/exported") : ExportSandbox(fixture) {
        for (const char* templ : {"CreateExe", "CreateHtml", "CreateWeixin"})
            linkOrCopy(builtPrograms() / templ, bin() / templ);
    }
    ProcessResult run(const std::vector<std::string>& args) const {
        return runAlone(args, options(std::chrono::milliseconds(60000)));
    }
};

TEST(TrenvioExport, ProgramExportRunsFromAMovedFolder) {
    Sandbox sandbox;
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(occurrences(r.err, "[SUCCESS] exported 生成windows应用（.exe）成功！"), 1u) << r.err;

    const fs::path folder = exports / "exported_exe";
    for (const char* file : {"run", "libnode.so.108", "jsdata", "Data"}) EXPECT_TRUE(fs::exists(folder / file)) << file;
    EXPECT_FALSE(readPackedScript((folder / "jsdata").string()).empty());
    // The project's resources, staged beside Trenvio and copied from there.
    EXPECT_EQ(readFile(folder / "Data/img/a.png"), "a");
    EXPECT_EQ(readFile(folder / "Data/readme.txt"), "notes\n");

    // The folder on its own, somewhere else, started from yet another folder: the runtime finds its library and
    // its packed script beside itself.
    testsupport::TempDir elsewhere;
    const fs::path moved = elsewhere.path() / "game";
    fs::rename(folder, moved);
    ProcessOptions options;
    options.cwd = elsewhere.str();
    options.unsetEnv = {"LD_LIBRARY_PATH", "DISPLAY"};
    const ProcessResult game = testsupport::runProcess({(moved / "run").string()}, options);
    EXPECT_EQ(game.exitCode, 1) << game.err;
    EXPECT_EQ(game.out, " hello export\n game is object\n");
}

// The compiler's visit of every scene element is a developer's trace: an export prints none of it.
TEST(TrenvioExport, SceneCompilingPrintsNoTraceLines) {
    Sandbox sandbox("idedebug/colours");
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::exists(exports / "colours_exe/jsdata"));
    EXPECT_EQ(r.err.find("Element:"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Element:"), std::string::npos) << r.out;
}

TEST(TrenvioExport, FailuresEndWithExitCodeOne) {
    struct Case {
        const char* name;
        bool blockJsdata;  // a folder "jsdata" in the program template
        bool withFolder;
        const char* expected;
    } cases[] = {
        {"the job fails", true, true, "exported 生成windows应用（.exe）失败！"},
        {"no folder given", false, false, "No directory was selected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        if (c.blockJsdata) fs::create_directories(sandbox.bin() / "CreateExe/jsdata");
        std::vector<std::string> args{"/be", sandbox.project()};
        if (c.withFolder) args.push_back((sandbox.path() / "exports").string());
        const ProcessResult r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(occurrences(r.err, c.expected), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
    }
}

TEST(TrenvioExport, AllPlatformChainRunsEveryStepInOrder) {
    Sandbox sandbox;
    // The web page step fails; the chain goes on and the program ends with 1 at its end.
    fs::create_directories(sandbox.bin() / "CreateHtml/runjs.js");
    // A packaging environment whose Cordova makes the project; the Android job then fails on the same
    // "runjs.js" as the web page.
    const fs::path cordova = sandbox.bin() / "CreateAndroid/PortableNode/npm-global/bin/cordova";
    fs::create_directories(cordova.parent_path());
    std::ofstream(cordova) << "#!/bin/sh\ncase \"$1\" in create) mkdir -p \"$2/www\";; esac\n";
    fs::permissions(cordova, fs::perms::owner_all);
    const fs::path exports = sandbox.path() / "all";
    const ProcessResult r = sandbox.run({"/ba", sandbox.project(), exports.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const char* const order[] = {
        "正在整理导出文件：exe",
        "exported 生成windows应用（.exe）成功！",
        "正在整理导出文件：html",
        "exported 生成网页Web（.html）失败！",
        "正在整理导出文件：微信小游戏",
        "exported 生成微信小游戏 [横屏] 成功！",
        "exported 生成安卓 Debug 测试版 [横屏] 应用（apk）失败！",
        "所有平台导出任务完成",
    };
    size_t at = 0;
    for (const char* line : order) {
        const size_t found = r.err.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\n" << r.err;
        at = found;
    }
    EXPECT_TRUE(fs::exists(exports / "exported_exe/jsdata"));
    const fs::path wx = exports / "exported_wx";
    EXPECT_EQ(readFile(wx / "game.json"),
              "{\r\n\t\"deviceOrientation\": \"landscape\",\r\n\t\"renderer\": \"webgl2\"\r\n}\r\n");
    EXPECT_NE(readFile(wx / "project.config.json").find("\"appid\": \"\""), std::string::npos);
    EXPECT_TRUE(fs::exists(wx / "rungame.js"));
}

TEST(TrenvioExport, PortraitWeixinKeepsTheTemplatesGameJson) {
    Sandbox sandbox;
    const fs::path exports = sandbox.path() / "wx";
    const ProcessResult r = sandbox.run({"/bw", "/p", sandbox.project(), exports.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(occurrences(r.err, "exported 生成微信小游戏 [竖屏] 成功！"), 1u) << r.err;
    const fs::path wx = exports / "exported_wx";
    EXPECT_EQ(readFile(wx / "game.json"), readFile(sandbox.bin() / "CreateWeixin/game.json"));
    EXPECT_NE(readFile(wx / "project.config.json").find("\"appid\": \"\""), std::string::npos);
}

}  // namespace
