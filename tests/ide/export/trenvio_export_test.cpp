// The real Trenvio's export jobs, and the exported program run from a folder moved elsewhere.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "formats/packed_script.h"
#include "tests/ide/export/engine_stand_in.h"
#include "tests/ide/export/export_sandbox.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/namespaces.h"
#include "tests/support/other_user.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trenvio_sandbox.h"

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using namespace std::string_literals;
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
        exporttest::standInBrowserEngine(bin());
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
    EXPECT_EQ(occurrences(r.err, "[SUCCESS] exported 生成Linux应用（程序文件夹）成功！"), 1u) << r.err;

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

// Every export job takes the project and the output folder relative to the working folder, as a user types them
// beside the project.
TEST(TrenvioExport, JobsTakePathsRelativeToTheWorkingFolder) {
    const struct {
        const char* job;
        const char* made;  // relative to the working folder
    } cases[] = {{"/be", "out/exported_exe/jsdata"},
                 {"/bh", "out/exported_html/Data/img/a.png"},
                 {"/bw", "out/exported_wx/game.json"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.job);
        Sandbox sandbox;
        ProcessOptions options = sandbox.options(std::chrono::milliseconds(60000));
        options.cwd = (sandbox.path() / "projects").string();
        const ProcessResult r = sandbox.runAlone({c.job, "exported/exported.gmp", "out"}, options);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 1u) << r.err;
        EXPECT_TRUE(fs::exists(sandbox.path() / "projects" / c.made)) << r.err;
    }
}

// The exported program names the project's files and lines in its errors, as the same project run from the IDE
// does: a callback's error in a file after the first, and an error at the top level of main.js.
TEST(TrenvioExport, ProgramNamesProjectFilesAndLinesInErrors) {
    Sandbox sandbox("export/errs");
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    ProcessOptions options;
    options.unsetEnv = {"DISPLAY", "CORVEX_IDE"};
    const ProcessResult exported = testsupport::runProcess({(exports / "errs_exe/run").string()}, options);
    EXPECT_EQ(exported.out, " reply \"\"\n after the reply\n");
    EXPECT_EQ(occurrences(exported.err, "回调异常: errs/lib/score.js:5: ReferenceError: showScore is not defined\n"),
              1u)
        << exported.err;
    EXPECT_NE(exported.err.find("\nerrs/main.js:3: Uncaught SyntaxError: "), std::string::npos) << exported.err;
    EXPECT_EQ(exported.err.find("zvjs.js"), std::string::npos) << exported.err;
    // Word for word what the project run says.
    const ProcessResult run = testsupport::runProcess({testsupport::corvexBinary(), sandbox.project()}, options);
    EXPECT_EQ(exported.err, run.err);
}

// A listed script that is missing stops every export with a line naming each such script, as one too large to
// edit does; the runtime names the file it could not open and why.
TEST(TrenvioExport, ListedScriptsMissingOrTooLargeStopEveryExport) {
    const char* const jobs[] = {"/be", "/bh", "/bw"};
    for (const char* job : jobs) {
        SCOPED_TRACE(job);
        Sandbox sandbox;
        const fs::path folder = fs::path(sandbox.project()).parent_path();
        // Without a "scene" member, which a refused job does not add: the project keeps every file as it was.
        const std::string gmp =
            R"({"proName":"exported","file":{"n":["gone.js","main.js","lib"],"c":{"lib":{"n":["greet.js","lost.js"]}}}})";
        testsupport::writeFile(sandbox.project(), gmp);
        ProcessResult r = sandbox.run({job, sandbox.project(), (sandbox.path() / "exports").string()});
        EXPECT_EQ(readFile(sandbox.project()), gmp);
        EXPECT_NE(r.exitCode, 0) << r.err;
        EXPECT_EQ(occurrences(r.err, "错误：工程列出的脚本 exported/gone.js 无法打开（文件不存在），游戏无法运行"), 1u)
            << r.err;
        EXPECT_EQ(occurrences(r.err, "错误：工程列出的脚本 exported/lib/lost.js 无法打开（文件不存在），游戏无法运行"),
                  1u)
            << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
        // Nor is a scene compiled for it.
        testsupport::writeFile(folder / "scene/s.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
        testsupport::writeFile(sandbox.project(), R"({"proName":"exported","file":{"n":["gone.js","main.js"]},)"
                                                  R"("scene":{"name":["s.scene"]}})");
        r = sandbox.run({job, sandbox.project(), (sandbox.path() / "exports").string()});
        EXPECT_EQ(occurrences(r.err, "错误：工程列出的脚本 exported/gone.js 无法打开（文件不存在），游戏无法运行"), 1u)
            << r.err;
        EXPECT_FALSE(fs::exists(folder / "scene/s.js")) << r.err;
        fs::remove_all(folder / "scene");
        testsupport::writeFile(sandbox.project(), gmp);

        if (std::string(job) == "/be") {
            ProcessOptions options;
            options.unsetEnv = {"DISPLAY", "CORVEX_IDE"};
            const ProcessResult game =
                testsupport::runProcess({testsupport::corvexBinary(), sandbox.project()}, options);
            EXPECT_NE(game.err.find("Failed to open file! " + (folder / "gone.js").string() +
                                    ": No such file or directory\n"),
                      std::string::npos)
                << game.err;
        }

        // Too large for the game (sparse): named, and never read.
        std::ofstream(sandbox.project(), std::ios::trunc)
            << R"({"proName":"exported","file":{"n":["main.js","big.js"]},"scene":{"name":[]}})";
        std::ofstream(folder / "big.js").close();
        fs::resize_file(folder / "big.js", 1200ull << 20);
        r = sandbox.run({job, sandbox.project(), (sandbox.path() / "exports").string()});
        EXPECT_NE(r.exitCode, 0) << r.err;
        EXPECT_EQ(occurrences(r.err, "错误：exported/big.js 有 1200.0 MB，超过游戏能运行的 512 MB，游戏无法运行"), 1u)
            << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
    }
}

// A game's run from its project, without the IDE.
ProcessResult runProject(const std::string& project) {
    ProcessOptions options;
    options.unsetEnv = {"DISPLAY", "CORVEX_IDE"};
    return testsupport::runProcess({testsupport::corvexBinary(), project}, options);
}

ProcessResult runExported(const fs::path& folder) {
    ProcessOptions options;
    options.unsetEnv = {"DISPLAY", "CORVEX_IDE"};
    return testsupport::runProcess({(folder / "run").string()}, options);
}

// The exported program of /be's export and the runtime given the project run the same scripts: a repeated key counts
// by its last occurrence in both, a folder's name is the same folder in both (percent-encoded for the runtime, as the
// IDE gives it, typed for the job), and a ".." after a link leaves the folder the kernel resolves in both.
TEST(TrenvioExport, ProgramAndRuntimeReadTheProjectPathAndFileAlike) {
    Sandbox sandbox;
    const fs::path projects = sandbox.path() / "projects";
    const auto put = [&](const std::string& relative, const std::string& text) {
        testsupport::writeFile(projects / relative, text);
    };
    put("dup/dup.gmp", R"({"proName":"dup","file":{"n":["first.js","main.js"]},"scene":{},"file":)"
                       R"({"n":["last.js","lib","main.js"],"c":{"lib":{"n":["first.js"]},"lib":{"n":["last.js"]}}}})");
    for (const char* script : {"first.js", "last.js", "lib/first.js", "lib/last.js", "main.js"})
        put(std::string("dup/") + script, std::string("log('") + script + "');\n");
    put("mate game/Ms.gmp", R"({"proName":"Ms","file":{"n":["main.js"]},"scene":{}})");
    put("mate game/main.js", "log('mate game');\n");
    // deep/sub is a link to other/x/y: deep/sub/../Mx is other/x/Mx for the kernel; deep/Mx is another project.
    for (const std::string folder : {"deep/Mx", "other/x/Mx"}) {
        put(folder + "/Mx.gmp", R"({"proName":"Mx","file":{"n":["main.js"]},"scene":{}})");
        put(folder + "/main.js", "log('" + folder + "');\n");
    }
    fs::create_directories(projects / "other/x/y");
    fs::create_directory_symlink(projects / "other/x/y", projects / "deep/sub");
    const struct {
        const char* runtimePath;
        const char* jobPath;
        const char* logs;
    } cases[] = {
        {"dup/dup.gmp", "dup/dup.gmp", " last.js\n lib/last.js\n main.js\n"},
        {"mate%20game/Ms.gmp", "mate game/Ms.gmp", " mate game\n"},
        {"deep/sub/../Mx/Mx.gmp", "deep/sub/../Mx/Mx.gmp", " other/x/Mx\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jobPath);
        const std::string path = (projects / c.runtimePath).string();
        const ProcessResult run = runProject(path);
        EXPECT_EQ(run.out, path + "\n" + c.logs) << run.err;
        const fs::path exports = sandbox.path() / "exports";
        fs::remove_all(exports);
        const ProcessResult r = sandbox.run({"/be", (projects / c.jobPath).string(), exports.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        fs::path program;
        for (const auto& entry : fs::directory_iterator(exports)) program = entry.path();
        EXPECT_EQ(runExported(program).out, c.logs) << program;
    }
}

// One project file, one program: the runtime and /be's exported program print the same lines, or both refuse it.
TEST(TrenvioExport, ProgramAndRuntimeRunTheSameScriptsOfAProjectFile) {
    Sandbox sandbox;
    const fs::path projects = sandbox.path() / "projects";
    testsupport::writeFile(projects / "x.js", "log('outside');\n");
    // Padding of CR LF pairs: 34.5 MB on disk, half of it once CR LF reads as LF.
    const std::string crLf = [] {
        std::string pad;
        for (size_t i = 0; i < (size_t{69} << 18); ++i) pad += "\r\n";
        return pad;
    }();
    const struct {
        const char* name;
        std::string gmp;
        const char* logs;  // null: both refuse the project
        const char* runtimeLine;
        const char* reason;  // for a refusal, the reason both say in the same words
    } cases[] = {
        {"a name leading out of the folder", R"({"proName":"P","file":{"n":["../x.js","a.js","main.js"]},"scene":{}})",
         " a\n main\n", "P/../x.js: not a single file name; left out\n", nullptr},
        {"a listed folder without a node", R"({"proName":"P","file":{"n":["lib","a.js","main.js"]},"scene":{}})",
         " a\n main\n", "", nullptr},
        {"a node that is no object", R"({"proName":"P","file":{"n":["a.js","main.js"],"c":{"a.js":5}},"scene":{}})",
         " a\n main\n", "", nullptr},
        {"a raw tab in a string", "{\"proName\":\"P\tQ\",\"file\":{\"n\":[\"a.js\",\"main.js\"]},\"scene\":{}}",
         " a\n main\n", "", nullptr},
        {"a scene not compiled yet",
         R"({"proName":"P","file":{"n":["a.js","main.js"]},"scene":{"name":["title.scene"]}})", " a\n main\n",
         "P/scene/title.js: the scene is not compiled yet; left out\n", nullptr},
        {"a listed script that is gone", R"({"proName":"P","file":{"n":["gone.js","a.js","main.js"]},"scene":{}})",
         nullptr, "/P/gone.js: No such file or directory\n", nullptr},
        {"34.5 MB on disk with CR LF line ends",
         "{\"proName\":\"P\",\"file\":{\"n\":[\"a.js\",\"main.js\"]}," + crLf + "\"scene\":{}}", nullptr,
         ": larger than a project file may be (32 MB)\n", nullptr},
        {"a byte-order mark before the object",
         "\xEF\xBB\xBF{\"proName\":\"P\",\"file\":{\"n\":[\"a.js\",\"main.js\"]},\"scene\":{}}", " a\n main\n", "", nullptr},
        {"a stray 0xEF before the object", "\xEF{\"proName\":\"P\",\"file\":{\"n\":[\"a.js\",\"main.js\"]},\"scene\":{}}",
         nullptr, ": not a JSON object (line 1: Invalid value. (byte 0xEF))\n", "（line 1: Invalid value. (byte 0xEF)）"},
        {"a raw NUL in a string", "{\"proName\":\"P\0\",\"file\":{\"n\":[\"a.js\",\"main.js\"]},\"scene\":{}}"s, nullptr,
         ": not a JSON object (line 1: the text ends at a NUL byte)\n", "（line 1: the text ends at a NUL byte）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = projects / "P";
        fs::remove_all(folder);
        testsupport::writeFile(folder / "P.gmp", c.gmp);
        testsupport::writeFile(folder / "a.js", "log('a');\n");
        testsupport::writeFile(folder / "main.js", "log('main');\n");
        testsupport::writeFile(folder / "lib/x.js", "log('lib/x');\n");
        testsupport::writeFile(folder / "scene/title.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>\n");
        const std::string path = (folder / "P.gmp").string();
        const ProcessResult run = runProject(path);
        EXPECT_NE(run.err.find(c.runtimeLine), std::string::npos) << run.err;
        const fs::path exports = sandbox.path() / "exports";
        fs::remove_all(exports);
        const ProcessResult r = sandbox.run({"/be", path, exports.string()});
        if (!c.logs) {
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_EQ(run.out, path + "\n");
            EXPECT_NE(r.exitCode, 0) << r.err;
            EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
            EXPECT_FALSE(fs::exists(exports / "P_exe"));
            if (c.reason) {
                EXPECT_EQ(occurrences(r.err, c.reason), 1u) << r.err;
            }
            continue;
        }
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_EQ(run.out, path + "\n" + c.logs) << run.err;
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(runExported(exports / "P_exe").out, c.logs);
    }

    // A file without "file": the runtime runs main.js; the jobs take it for no project of theirs and write nothing.
    const fs::path folder = projects / "P";
    testsupport::writeFile(folder / "P.gmp", R"({"proName":"P","scene":{}})");
    const std::string gmp = (folder / "P.gmp").string();
    EXPECT_EQ(runProject(gmp).out, gmp + "\n main\n");
    const ProcessResult r = sandbox.run({"/be", gmp, (sandbox.path() / "exports").string()});
    EXPECT_NE(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(folder / "P.gmp"), R"({"proName":"P","scene":{}})");
}

// The names of the files opened in `folder` (not below it) while `work` runs, each as often as it was opened.
std::vector<std::string> filesOpenedIn(const fs::path& folder, const std::function<void()>& work) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0) << std::strerror(errno);
    // Closes too: the kernel merges an event into the same one just before it, so two opens in a row would count once.
    EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_OPEN | IN_CLOSE_NOWRITE), 0) << std::strerror(errno);
    work();
    std::vector<std::string> opened;
    alignas(inotify_event) char buffer[1 << 16];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0 && (event->mask & IN_OPEN) && !(event->mask & IN_ISDIR))
                opened.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    return opened;
}

// An export reads each of the project's scripts once, whether its check before the staging passed or not, and with
// a scene whose class main.js names, which the staging's check looks for in the scripts; the scene scripts that the
// staging compiles are read once it has compiled them.
TEST(TrenvioExport, EveryExportReadsEachScriptOnce) {
    for (const bool sceneNamed : {false, true})
        for (const char* job : {"/be", "/bh", "/bw"}) {
            SCOPED_TRACE(std::string(job) + (sceneNamed ? " with a scene named" : ""));
            Sandbox sandbox;
            const fs::path folder = fs::path(sandbox.project()).parent_path();
            const fs::path exports = sandbox.path() / "exports";
            if (sceneNamed) {
                testsupport::writeFile(folder / "scene/title.scene",
                                       "<UI><element type=\"Scene\" name=\"scene\"/></UI>\n");
                testsupport::writeFile(
                    sandbox.project(),
                    R"({"proName":"exported","file":{"n":["main.js","lib"],"c":{"lib":{"n":["greet.js"],)"
                    R"("c":{}}}},"scene":{"name":["title.scene"]}})");
                testsupport::writeFile(folder / "main.js",
                                       "var scenes = typeof TitleUI;\n" + readFile(folder / "main.js"));
            }
            ProcessResult r;
            const std::vector<std::string> opened = filesOpenedIn(folder, [&] {
                r = sandbox.run({job, sandbox.project(), exports.string()});
            });
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(std::count(opened.begin(), opened.end(), "main.js"), 1) << r.err;
            const std::vector<std::string> inLib = filesOpenedIn(folder / "lib", [&] {
                fs::remove_all(exports);
                r = sandbox.run({job, sandbox.project(), exports.string()});
            });
            EXPECT_EQ(std::count(inLib.begin(), inLib.end(), "greet.js"), 1) << r.err;
        }
}

// A main.js of 32.6 MB: the editor cannot open it, the game runs it, and /be exports it, saying just that.
TEST(TrenvioExport, AScriptTheEditorCannotOpenIsExportedAsTheGameRunsIt) {
    Sandbox sandbox;
    const fs::path folder = fs::path(sandbox.project()).parent_path();
    testsupport::writeFile(sandbox.project(), R"({"proName":"exported","file":{"n":["main.js"]},"scene":{}})");
    std::string script = "log('big');\n";
    const std::string comment = "// " + std::string(96, 'x') + "\n";
    while (script.size() < size_t(32.6 * (1 << 20))) script += comment;
    testsupport::writeFile(folder / "main.js", script);
    const ProcessResult run = runProject(sandbox.project());
    EXPECT_EQ(run.out, sandbox.project() + "\n big\n") << run.err;

    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(occurrences(r.err, "提示：exported/main.js 有 32.6 MB，超过编辑器能打开的 32 MB，编辑器无法打开它；游戏可以运行它"),
              1u)
        << r.err;
    EXPECT_EQ(occurrences(r.err, "游戏无法运行"), 0u) << r.err;
    EXPECT_EQ(occurrences(r.err, "成功"), 1u) << r.err;
    EXPECT_EQ(runExported(exports / "exported_exe").out, " big\n");
}

// The jobs take a project's path as typed, the create job as the export: a folder whose name holds a percent sign
// is that very folder.
TEST(TrenvioExport, JobsTakeTheProjectPathAsTyped) {
    for (const char* folder : {"a%41/Pa", "my%20game"}) {
        SCOPED_TRACE(folder);
        Sandbox sandbox;
        const fs::path project = sandbox.path() / "projects" / folder;
        const ProcessResult made = sandbox.run({"/c", project.string()});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        const fs::path gmp = project / (project.filename().string() + ".gmp");
        ASSERT_TRUE(fs::exists(gmp));
        const fs::path exports = sandbox.path() / "exports";
        const ProcessResult r = sandbox.run({"/be", gmp.string(), exports.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 1u) << r.err;
        EXPECT_TRUE(fs::exists(exports / (project.filename().string() + "_exe/jsdata"))) << r.err;
    }
}

// A script in GBK that is open in no editor: the run from the project, the program, the page and the mini game get
// its text, and each says that it was read as GBK, naming the file.
TEST(TrenvioExport, GbkScriptIsReadAsTheEditorReadsIt) {
    Sandbox sandbox("export/gbk");
    const ProcessResult run = runProject(sandbox.project());
    EXPECT_EQ(run.out, sandbox.project() + "\n 中文\n");
    EXPECT_EQ(run.err, "gbk/lib.js: not UTF-8; read as GBK\n");

    const fs::path exports = sandbox.path() / "exports";
    const std::string notice = "提示：gbk/lib.js 不是 UTF-8 文本，已按 GBK 读入";
    for (const char* flag : {"/be", "/bh", "/bw"}) {
        SCOPED_TRACE(flag);
        const ProcessResult r = sandbox.run({flag, sandbox.project(), exports.string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(occurrences(r.err, notice), 1u) << r.err;
    }
    const ProcessResult exported = runExported(exports / "gbk_exe");
    EXPECT_EQ(exported.out, " 中文\n") << exported.err;
    EXPECT_EQ(exported.err, "");
    EXPECT_NE(readFile(exports / "gbk_html/runjs.js").find("var greeting = '中文';\n"), std::string::npos);
    EXPECT_NE(readFile(exports / "gbk_wx/rungame.js").find("var greeting = '中文';\n"), std::string::npos);
}

// A script that no editor can show as text stops the run from the project and every export, with a line naming the
// file (and, for a NUL byte, its line); no export says it succeeded.
TEST(TrenvioExport, UnreadableScriptStopsTheRunAndEveryExport) {
    const struct {
        const char* name;
        const char* file;
        std::string bytes;
        const char* runLine;
        const char* exportLine;
    } cases[] = {
        {"neither UTF-8 nor GBK", "lib.js", "var greeting = '\xff\xfe';\n",
         "gbk/lib.js: neither UTF-8 nor GBK text; the game cannot run\n",
         "错误：gbk/lib.js 既不是 UTF-8 也不是 GBK 文本，游戏无法运行"},
        {"a NUL byte in a comment", "main.js", std::string("log(greeting);\r\n// a") + '\0' + "b\nlog(1);\n",
         "gbk/main.js:2: NUL byte in the script; the game cannot run\n",
         "错误：gbk/main.js:2 含有 NUL 字节，游戏无法运行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox("export/gbk");
        testsupport::writeFile(fs::path(sandbox.project()).parent_path() / c.file, c.bytes);
        const ProcessResult run = runProject(sandbox.project());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, sandbox.project() + "\n");
        EXPECT_NE(run.err.find(c.runLine), std::string::npos) << run.err;

        const fs::path exports = sandbox.path() / "exports";
        for (const char* flag : {"/be", "/bh", "/bw"}) {
            SCOPED_TRACE(flag);
            const ProcessResult r = sandbox.run({flag, sandbox.project(), exports.string()});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(occurrences(r.err, c.exportLine), 1u) << r.err;
            EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
        }
    }
}

// A lone CR, U+2028 and U+2029 end lines for JavaScript: errors after them, and in the file that holds them, name
// the lines the editor shows, in the program as in the run from the project.
TEST(TrenvioExport, ErrorsCountLineEndsAsJavaScriptDoes) {
    const struct {
        const char* main;
        const char* where;
    } cases[] = {
        {nullptr, "\nlineends/main.js:2: "},
        {"log('start ' + twice(2));\nboom();\n", "\nlineends/odd.js:4: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Sandbox sandbox("export/lineends");
        if (c.main) testsupport::writeFile(fs::path(sandbox.project()).parent_path() / "main.js", c.main);
        const ProcessResult run = runProject(sandbox.project());
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(("\n" + run.err).find(c.where), std::string::npos) << run.err;

        const fs::path exports = sandbox.path() / "exports";
        const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(runExported(exports / "lineends_exe").err, run.err);
    }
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
        {"the job fails", true, true, "exported 生成Linux应用（程序文件夹）失败！"},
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
        "正在整理导出文件：Linux 应用",
        "exported 生成Linux应用（程序文件夹）成功！",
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

// A mini game over WeChat's 4 MB main-package limit still exports, and its lines say it cannot be uploaded so; one
// within it says nothing of the kind.
TEST(TrenvioExport, WeixinOverTheMainPackageLimitSaysSo) {
    Sandbox sandbox;
    const fs::path exports = sandbox.path() / "wx";
    const auto limitLines = [&](const ProcessResult& r) {
        return occurrences(r.err, "超过微信小游戏主包 4 MB 的上限");
    };
    const ProcessResult small = sandbox.run({"/bw", "/p", sandbox.project(), exports.string()});
    EXPECT_EQ(small.exitCode, 0) << small.err;
    EXPECT_EQ(limitLines(small), 0u) << small.err;
    const fs::path fonts = fs::path(sandbox.project()).parent_path() / "resource/fonts";
    fs::create_directories(fonts);
    std::ofstream(fonts / "big.ttf", std::ios::binary) << std::string(5 << 20, 'x');
    const ProcessResult big = sandbox.run({"/bw", "/p", sandbox.project(), exports.string()});
    EXPECT_EQ(big.exitCode, 0) << big.err;
    EXPECT_EQ(occurrences(big.err, "exported 生成微信小游戏 [竖屏] 成功！"), 1u) << big.err;
    EXPECT_EQ(limitLines(big), 1u) << big.err;
}

// Runs `call` in a forked child that has entered the sandbox's mount namespace (where Trenvio runs), or in this
// process's own when the sandbox has none. Returns 0 or the errno the call left.
int inTrenvioMounts(const Sandbox& sandbox, int (*call)(const char*), const fs::path& dir) {
    testsupport::NamespaceFiles files(sandbox.namespaces().holder());
    const bool enter = sandbox.namespaces().ok();
    if (enter && !files.ok()) return EPERM;
    const pid_t child = ::fork();
    if (child < 0) return errno;
    if (child == 0) {
        if (enter && !files.enter(true)) _exit(EPERM);
        _exit(call(dir.c_str()) == 0 ? 0 : errno);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : EINTR;
}

// A file system of one megabyte: the runtime alone does not fit.
class SmallDisk {
public:
    SmallDisk(const Sandbox& sandbox, const fs::path& dir) : sandbox(sandbox), dir(dir) {
        fs::create_directories(dir);
        error = inTrenvioMounts(
            sandbox, [](const char* d) { return ::mount("tmpfs", d, "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"); }, dir);
    }
    ~SmallDisk() {
        if (error == 0)
            inTrenvioMounts(
                sandbox, [](const char* d) { return ::umount2(d, MNT_DETACH); }, dir);
    }
    int error;

private:
    const Sandbox& sandbox;
    fs::path dir;
};

TEST(TrenvioExport, FullDiskFailsTheExportNamingTheFile) {
    Sandbox sandbox;
    const fs::path exports = sandbox.path() / "small";
    SmallDisk disk(sandbox, exports);
    if (disk.error != 0) GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(disk.error);
    const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("[ERROR] 错误：文件复制失败 " + (exports / "exported_exe/").string()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(std::string("：") + std::strerror(ENOSPC) + "）"), std::string::npos) << r.err;
    EXPECT_EQ(occurrences(r.err, "exported 生成Linux应用（程序文件夹）失败！"), 1u) << r.err;
    EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
}

// A resource name that a web page's asset list cannot carry, or one that is not UTF-8, is refused by name: the
// export fails and the page's list never points outside the export.
TEST(TrenvioExport, ResourceNamesThatCannotBeExportedFailTheExport) {
    struct Case {
        const char* name;
        const char* flag;
        const char* resource;  // made below the project's resource folder
        const char* line;      // the red line, up to the path
        const char* named;     // what the line names
    } cases[] = {
        {"a line end", "/bh", "a\n../secret.txt", "错误：文件名含有换行或控制字符，已拒绝：", "/Data/a\\n.."},
        {"not UTF-8", "/be", "img/bad\xff.png", "错误：文件复制失败 ", "/resource/img/bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        testsupport::writeFile(fs::path(sandbox.project()).parent_path() / "resource" / c.resource, "secret");
        const fs::path exports = sandbox.path() / "exports";
        const ProcessResult r = sandbox.run({c.flag, sandbox.project(), exports.string()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const size_t at = r.err.find(std::string("[ERROR] ") + c.line);
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_NE(r.err.substr(at, r.err.find('\n', at) - at).find(c.named), std::string::npos) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
        EXPECT_FALSE(fs::exists(exports / "exported_html/assets.txt"));
    }
}

// A page or mini game whose template lacks the engine's browser build could not start: the export fails with a red
// line naming the missing files, and the last export stays as it was.
TEST(TrenvioExport, ExportWithoutTheBrowserEngineFailsNamingIt) {
    const struct {
        const char* flag;
        const char* templ;
        std::vector<std::string> missing;
        const char* present;  // an engine file that is there and not named
        const char* suffix;
        const char* failure;
    } cases[] = {
        {"/bh", "CreateHtml", {"corvex.js", "corvex.wasm"}, nullptr, "_html", "exported 生成网页Web（.html）失败！"},
        {"/bw", "CreateWeixin", {"corvex.wasm"}, "corvex-wx.js", "_wx", "exported 生成微信小游戏 失败！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flag);
        Sandbox sandbox;
        for (const std::string& file : c.missing) fs::remove(sandbox.bin() / c.templ / file);
        const fs::path exports = sandbox.path() / "exports";
        const fs::path folder = exports / ("exported" + std::string(c.suffix));
        testsupport::writeFile(folder / "index.html", "the last export");
        const ProcessResult r = sandbox.run({c.flag, sandbox.project(), exports.string()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        const size_t at = r.err.find("[ERROR] 错误：缺少浏览器引擎文件");
        ASSERT_NE(at, std::string::npos) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        for (const std::string& file : c.missing)
            EXPECT_NE(line.find((sandbox.bin() / c.templ / file).string()), std::string::npos) << line;
        if (c.present) {
            EXPECT_EQ(line.find(c.present), std::string::npos) << line;
        }
        EXPECT_EQ(occurrences(r.err, c.failure), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
        EXPECT_EQ(readFile(folder / "index.html"), "the last export");
        // A first export that fails leaves no empty output folder behind.
        const fs::path fresh = sandbox.path() / "fresh";
        EXPECT_EQ(sandbox.run({c.flag, sandbox.project(), fresh.string()}).exitCode, 1);
        EXPECT_FALSE(fs::exists(fresh / ("exported" + std::string(c.suffix))));
    }
}

// Resources whose names begin with a dot are resources like any other: staged beside the IDE (where a run reads
// them), exported, and named in the page's asset list.
TEST(TrenvioExport, DottedResourcesAreStagedAndExported) {
    Sandbox sandbox;
    const fs::path resource = fs::path(sandbox.project()).parent_path() / "resource";
    const char* const files[] = {".settings", "img/.hidden.png", ".levels/one.json"};
    for (const char* file : files) testsupport::writeFile(resource / file, file);
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/bh", sandbox.project(), exports.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(occurrences(r.err, "[SUCCESS] exported 生成网页Web（.html）成功！"), 1u) << r.err;
    const fs::path page = exports / "exported_html";
    const std::string assets = readFile(page / "assets.txt");
    for (const char* file : files) {
        EXPECT_EQ(readFile(sandbox.bin() / "Data" / file), file);
        EXPECT_EQ(readFile(page / "Data" / file), file);
        EXPECT_NE(assets.find("Data/" + std::string(file) + "\n"), std::string::npos) << assets;
    }
}

// Every job names the output folder it could not make, and ends with exit code 1.
TEST(TrenvioExport, OutputFolderThatCannotBeMadeIsNamed) {
    const struct {
        std::vector<std::string> flags;
        const char* suffix;
    } cases[] = {{{"/be"}, "_exe"}, {{"/bh"}, "_html"}, {{"/bw"}, "_wx"}, {{"/bk", "/d"}, "_Android"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags[0]);
        Sandbox sandbox;
        const fs::path blocked = sandbox.path() / "blocked";
        testsupport::writeFile(blocked, "a file where the export folder goes");
        std::vector<std::string> args{c.flags[0], sandbox.project(), blocked.string()};
        args.insert(args.end(), c.flags.begin() + 1, c.flags.end());
        const ProcessResult r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("[ERROR] "), std::string::npos) << r.err;
        EXPECT_EQ(occurrences(r.err, "创建"), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, (blocked / ("exported" + std::string(c.suffix))).string()), 1u) << r.err;
    }
}

// The mini game's finishing steps fail the job with a red line naming the file.
TEST(TrenvioExport, WeixinFinishingThatFailsFailsTheExport) {
    struct Case {
        const char* name;
        bool portrait;
        const char* blocked;  // the template's file that is made a folder
        const char* line;
    } cases[] = {
        {"landscape game.json", false, "game.json", "[ERROR] 错误：写文件失败 "},
        {"project.config.json", true, "project.config.json", "[ERROR] 错误：无法写入 appid："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const fs::path templ = sandbox.bin() / "CreateWeixin" / c.blocked;
        fs::remove(templ);  // a link to the build's template: unlinked, never written
        fs::create_directories(templ / "keep");
        const fs::path exports = sandbox.path() / "wx";
        std::vector<std::string> args{"/bw", sandbox.project(), exports.string()};
        if (c.portrait) args.insert(args.begin() + 1, "/p");
        const ProcessResult r = sandbox.run(args);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(occurrences(r.err, c.line + (exports / "exported_wx" / c.blocked).string()), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "exported 生成微信小游戏 失败！"), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
    }
}

// Everything below folder, files read whole; a link anywhere fails the test.
std::string contentsWithoutLinks(const fs::path& folder) {
    std::string all;
    if (!fs::exists(folder)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
        if (entry.is_regular_file() && !entry.is_symlink()) all += readFile(entry.path());
    }
    return all;
}

// A downloaded project whose resources or scenes are links out of it: the export fails with an error line, reads
// and writes nothing outside the project and leaves no link in the export folder.
TEST(TrenvioExport, HostileLinksOutOfTheProjectFailTheExport) {
    const std::string evilScene =
        "<UI><element type=\"Scene\" name=\"scene\"><element type=\"Label\" name=\"evil_\">"
        "<attribute name=\"Text\" value=\"EVIL_MARK\"/></element></element></UI>";
    struct Case {
        const char* name;
        std::function<void(const fs::path& project, const fs::path& outside)> make;
        bool listScene;  // the project file lists the scene "s.scene"
    } cases[] = {
        {"absolute link in resource",
         [](const fs::path& p, const fs::path& o) { fs::create_symlink(o / "victim.txt", p / "resource/abs.txt"); },
         false},
        {"relative link in resource",
         [](const fs::path& p, const fs::path&) {
             fs::create_symlink("../../../outside/victim.txt", p / "resource/leak.txt");
         },
         false},
        {"linked folder in resource",
         [](const fs::path& p, const fs::path& o) { fs::create_directory_symlink(o, p / "resource/shared"); }, false},
        {"scene file linked out",
         [](const fs::path& p, const fs::path&) {
             fs::create_symlink("../../../outside/evil.scene", p / "scene/s.scene");
         },
         true},
        {"scene script linked out",
         [&](const fs::path& p, const fs::path& o) {
             testsupport::writeFile(p / "scene/s.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
             fs::create_symlink(o / "victim.js", p / "scene/s.js");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        const fs::path outside = sandbox.path() / "outside";
        testsupport::writeFile(outside / "victim.txt", "victim text");
        testsupport::writeFile(outside / "victim.js", "victim script");
        testsupport::writeFile(outside / "evil.scene", evilScene);
        const fs::path project = sandbox.path() / "projects/exported";
        fs::create_directories(project / "scene");
        if (c.listScene)
            testsupport::writeFile(project / "exported.gmp",
                                   "{\"proName\":\"exported\",\"file\":{\"n\":[\"main.js\",\"lib\"],\"c\":{\"lib\":"
                                   "{\"n\":[\"greet.js\"],\"c\":{}}}},\"scene\":{\"name\":[\"s.scene\"]}}");
        c.make(project, outside);

        const fs::path exports = sandbox.path() / "exports";
        const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find("[ERROR]"), std::string::npos) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
        EXPECT_EQ(readFile(outside / "victim.txt"), "victim text");
        EXPECT_EQ(readFile(outside / "victim.js"), "victim script");
        for (const fs::path& folder : {exports, sandbox.bin() / "Data"}) {
            const std::string all = contentsWithoutLinks(folder);
            EXPECT_EQ(all.find("victim"), std::string::npos) << folder;
            EXPECT_EQ(all.find("EVIL_MARK"), std::string::npos) << folder;
        }
        const fs::path jsdata = exports / "exported_exe/jsdata";
        if (fs::exists(jsdata)) {
            EXPECT_EQ(readPackedScript(jsdata.string()).find("EVIL_MARK"), std::string::npos);
        }
    }
}

// Links among the parent folders of the project and of the export folder are the user's own, and a link inside the
// project to a file of the project is exported as that file: every resource arrives, stale files go, no link stays.
TEST(TrenvioExport, LinkedParentFoldersAndLinksInsideTheProjectExport) {
    Sandbox sandbox;
    const fs::path real = sandbox.path() / "real";
    fs::create_directories(real);
    fs::rename(sandbox.path() / "projects", real / "projects");
    fs::create_directory_symlink(real / "projects", sandbox.path() / "projects");
    fs::create_symlink("../lib/greet.js", real / "projects/exported/resource/greet-copy.js");
    fs::create_directories(real / "exports");
    fs::create_directory_symlink(real / "exports", sandbox.path() / "exports");
    // The last export, with a file left in it.
    ASSERT_EQ(sandbox.run({"/be", sandbox.project(), (sandbox.path() / "exports").string()}).exitCode, 0);
    testsupport::writeFile(real / "exports/exported_exe/stale.txt", "stale");

    const ProcessResult r = sandbox.run({"/be", sandbox.project(), (sandbox.path() / "exports").string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(occurrences(r.err, "[SUCCESS] exported 生成Linux应用（程序文件夹）成功！"), 1u) << r.err;
    EXPECT_EQ(r.err.find("[ERROR]"), std::string::npos) << r.err;
    const fs::path folder = real / "exports/exported_exe";
    EXPECT_EQ(readFile(folder / "Data/img/a.png"), "a");
    EXPECT_EQ(readFile(folder / "Data/greet-copy.js"), readFile(real / "projects/exported/lib/greet.js"));
    EXPECT_FALSE(fs::exists(folder / "stale.txt"));
    contentsWithoutLinks(folder);
}

}  // namespace

// A scene name that is no JavaScript identifier, or whose class takes a name a game script finds defined (the
// engine's, the language's, another scene's), never becomes code: the export stops with a red line naming the scene
// files and exit code 1 before anything is exported, and no scene script is written for the refused scene.
TEST(TrenvioExport, SceneNameThatIsNoIdentifierOrTakenFailsTheExport) {
    // The scenes have no scripts of their own: the lines name no script to delete.
    const struct {
        std::vector<std::string> names;
        std::string line;
    } cases[] = {
        {{"my-level"}, "错误：场景名称无效（须为 JavaScript 标识符）：my-level.scene"},
        {{"x{}log('PWN');class y"}, "错误：场景名称无效（须为 JavaScript 标识符）：x{}log('PWN');class y.scene"},
        {{"game"}, "错误：场景文件 scene/game.scene 不可用：类 Game 与引擎定义的 Game 同名"},
        {{"date"}, "错误：场景文件 scene/date.scene 不可用：类 Date 与 JavaScript 定义的 Date 同名"},
        {{"level", "Level"}, "错误：场景文件 scene/level.scene 与 scene/Level.scene 都声明类 Level"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Sandbox sandbox;
        const fs::path project = fs::path(sandbox.project()).parent_path();
        std::string gmp = readFile(sandbox.project());
        std::string entries;
        for (const std::string& name : c.names) {
            entries += (entries.empty() ? "\"" : ",\"") + name + ".scene\"";
            testsupport::writeFile(project / "scene" / (name + ".scene"),
                                   "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
        }
        gmp.replace(gmp.find("\"scene\":{\"name\":[]}"), 19, "\"scene\":{\"name\":[" + entries + "]}");
        testsupport::writeFile(sandbox.project(), gmp);
        // A project without resources: the failing export makes no folder for them either.
        fs::remove_all(project / "resource");
        const fs::path exports = sandbox.path() / "exports";
        const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
        EXPECT_FALSE(fs::exists(project / "resource"));
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(occurrences(r.err, "\33[1;31m[ERROR] " + c.line + "\33[0m"), 1u) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
        EXPECT_FALSE(fs::exists(exports / "exported_exe"));
        EXPECT_FALSE(fs::exists(project / "scene" / (c.names.back() + ".js")));
    }
}

// A scene file that cannot be read as one ends the export within seconds with one line naming it, and nothing is
// exported: a FIFO, a device, a file of 600 MB and a scene nested 100,000 deep, also behind a byte that only the
// stream reader refuses.
TEST(TrenvioExport, SceneThatCannotBeReadEndsTheExportNamingIt) {
    std::string nested = "<element type=\"Scene\" name=\"scene\">";
    for (int i = 0; i < 100000; ++i) nested += "<element type=\"Node\" name=\"n\">";
    for (int i = 0; i < 100000; ++i) nested += "</element>";
    nested += "</element></UI>";
    const std::string deep = "<UI>" + nested;
    const auto writes = [](std::string bytes) {
        return [bytes](const fs::path& at) {
            testsupport::writeFile(at, bytes);
            return true;
        };
    };
    // GBK text on line 7, as a Windows editor saves it, below the given first line.
    const auto gbkBelow = [](const std::string& first) {
        return first +
               "\n<UI>\n"
               "    <element type=\"Scene\" name=\"scene\">\n"
               "        <attribute name=\"Name\" value=\"scene\"/>\n"
               "        <attribute name=\"Size\" value=\"800 600\"/>\n"
               "        <element type=\"Label\" name=\"t\">\n"
               "            <attribute name=\"Text\" value=\"\xD6\xD0\xCE\xC4\"/>\n"
               "        </element>\n"
               "    </element>\n"
               "</UI>\n";
    };
    const std::string badBytes = "第 7 行，第 43 列：Encountered incorrectly encoded content.";
    const struct {
        const char* what;
        std::function<bool(const fs::path&)> make;
        std::string reason;
    } cases[] = {
        {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0644) == 0; }, "不是普通文件"},
        {"a device", [](const fs::path& at) { return ::mknod(at.c_str(), S_IFCHR | 0644, makedev(1, 5)) == 0; },
         "不是普通文件"},
        {"600 MB",
         [](const fs::path& at) {
             testsupport::writeFile(at, "<UI/>");
             fs::resize_file(at, std::uintmax_t{600} << 20);  // sparse
             return true;
         },
         "有 600.0 MB，超过编辑器能打开的 32 MB"},
        {"100,000 deep", writes(deep), "元素嵌套超过 256 层"},
        {"100,000 deep behind a raw \\x01", writes("<UI>\x01" + nested), "第 1 行，第 5 列：Unexpected"},
        {"100,000 deep behind a repeated attribute", writes("<UI a=\"1\" a=\"2\">" + nested),
         "Attribute 'a' redefined."},
        {"100,000 deep behind an undefined entity", writes("<UI>&undefined;" + nested),
         "Entity 'undefined' not declared."},
        {"GBK bytes under a UTF-8 declaration", writes(gbkBelow("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")),
         badBytes},
        {"GBK bytes without a declaration", writes(gbkBelow("<!-- saved on Windows -->")), badBytes},
        {"GBK bytes after an error", writes(gbkBelow("<?xml version=\"1.0\"?><a b=\"1\" b=\"2\"/>")),
         "第 1 行，第 37 列：Attribute 'b' redefined."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sandbox;
        const fs::path project = fs::path(sandbox.project()).parent_path();
        std::string gmp = readFile(sandbox.project());
        gmp.replace(gmp.find("\"scene\":{\"name\":[]}"), 19, "\"scene\":{\"name\":[\"main.scene\"]}");
        testsupport::writeFile(sandbox.project(), gmp);
        fs::create_directories(project / "scene");
        const fs::path scene = project / "scene/main.scene";
        if (!c.make(scene)) {
            std::fprintf(stderr, "note: %s cannot be made here (%s); left out\n", c.what, std::strerror(errno));
            continue;
        }
        const fs::path exports = sandbox.path() / "exports";
        const ProcessResult r =
            sandbox.runAlone({"/be", sandbox.project(), exports.string()}, sandbox.options(std::chrono::seconds(30)));
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(occurrences(r.err, "错误：场景编译失败：" + scene.string() + "（"), 1u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
        EXPECT_FALSE(fs::exists(exports / "exported_exe"));
        EXPECT_FALSE(fs::exists(project / "scene/main.js"));
    }
}

// Another user keeps swapping the folder scene/ of a project everyone may write to for a link to the owner's other
// project: no export's compile reads its scene from there or writes its script there.
TEST(TrenvioExport, AnotherUserSwappingTheSceneFolderNeverLeadsTheCompileOutOfTheProject) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    Sandbox sandbox;
    const fs::path project = fs::path(sandbox.path() / "projects/exported");
    const std::string scene = "<UI><element type=\"Scene\" name=\"scene\"/></UI>";
    std::string gmp = readFile(sandbox.project());
    gmp.replace(gmp.find("\"scene\":{\"name\":[]}"), 19, "\"scene\":{\"name\":[\"main.scene\"]}");
    testsupport::writeFile(sandbox.project(), gmp);
    testsupport::writeFile(project / "scene/main.scene", scene);
    const fs::path other = sandbox.path() / "home/other";
    const std::string theirs =
        "<UI><element type=\"Scene\" name=\"scene\"><element type=\"Node\" name=\"mine\"/>"
        "</element></UI>";
    testsupport::writeFile(other / "main.scene", theirs);
    testsupport::writeFile(other / "main.js", "other();\n");
    fs::permissions(other, fs::perms::owner_all);
    fs::permissions(project, fs::perms::all);
    const fs::path exports = sandbox.path() / "exports";
    testsupport::OtherUserSwapper swapper(project, "scene", ".swap", other);
    for (int i = 0; i < 10; ++i) {
        const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(readFile(other / "main.js"), "other();\n") << r.err;
        EXPECT_EQ(readFile(other / "main.scene"), theirs);
        if (fs::exists(exports / "exported_exe/jsdata")) {
            EXPECT_EQ(readPackedScript((exports / "exported_exe/jsdata").string()).find("mine"), std::string::npos);
        }
    }
    EXPECT_TRUE(swapper.running());
}

// Another user keeps swapping resource/img of a project everyone may write to for a link to the owner's ~/.ssh:
// no export, and no staging beside Trenvio, ever holds the key. An export whose staging met the link stops with a
// line naming it; one that met the folder exports its pictures.
TEST(TrenvioExport, AnotherUserSwappingAResourceFolderNeverCopiesTheOwnersPrivateFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    Sandbox sandbox;
    const fs::path project = fs::path(sandbox.project()).parent_path();
    const fs::path ssh = sandbox.path() / "home/.ssh";
    testsupport::writeFile(ssh / "id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    fs::permissions(ssh, fs::perms::owner_all);
    fs::permissions(project, fs::perms::all);
    // A folder moved to another parent needs its own write permission too (its ".." changes).
    for (const fs::path& folder : {project / "resource", project / "resource/img"})
        fs::permissions(folder, fs::perms::all);
    const fs::path exports = sandbox.path() / "exports";
    int exported = 0, refused = 0;
    {
        // The link waits beside resource/, where staging never looks.
        testsupport::OtherUserSwapper swapper(project / "resource", "img", "../.img-swap", ssh,
                                              std::chrono::microseconds(300));
        const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (swapper.exchanges() < 2 && std::chrono::steady_clock::now() < started) continue;
        ASSERT_GE(swapper.exchanges(), 2);
        for (int i = 0; i < 16 || ((exported == 0 || refused == 0) && i < 40); ++i) {
            const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
            EXPECT_FALSE(r.timedOut);
            for (const fs::path& data : {exports / "exported_exe/Data", sandbox.bin() / "Data"})
                for (const char* leaked : {"img/id_rsa", "id_rsa"})
                    EXPECT_FALSE(fs::exists(fs::symlink_status(data / leaked))) << (data / leaked) << r.err;
            if (r.exitCode == 0) {
                ++exported;
                EXPECT_EQ(readFile(exports / "exported_exe/Data/img/a.png"), "a");
            } else {
                ++refused;
                EXPECT_NE(r.err.find("资源链接到工程之外，已拒绝：" + (project / "resource/img").string()),
                          std::string::npos)
                    << r.err;
            }
        }
        EXPECT_TRUE(swapper.running());
    }
    EXPECT_GT(exported, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(readFile(ssh / "id_rsa"), "-----BEGIN OPENSSH PRIVATE KEY-----\n");
}

namespace {

// The files below folder with a bit that lets another user in: set-user-id, set-group-id or others' write.
std::vector<std::string> filesOpenToOthers(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) == 0 && !S_ISLNK(info.st_mode) &&
            (info.st_mode & (S_ISUID | S_ISGID | S_IWOTH)))
            found.push_back(entry.path().string());
    }
    return found;
}

// Every entry below folder, with the content of its files.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        found[entry.path().lexically_relative(folder).string()] =
            entry.is_regular_file() && !entry.is_symlink() ? readFile(entry.path()) : std::string("-");
    return found;
}

struct ExportJob {
    const char* flag;
    const char* suffix;
    const char* script;  // a file the job writes into its folder
};
const ExportJob kExportJobs[] = {{"/be", "_exe", "jsdata"}, {"/bh", "_html", "runjs.js"}, {"/bw", "_wx", "rungame.js"}};

}  // namespace

// Another user's set-user-id program among a project's resources is exported (and staged) as a plain file of the
// owner's: no file of the program has set-user-id, set-group-id or others' write bits.
TEST(TrenvioExport, AnotherUsersSetUserIdProgramInTheProjectIsExportedAsAPlainFile) {
    Sandbox sandbox;
    const fs::path evil = fs::path(sandbox.project()).parent_path() / "resource/evil.png";
    fs::copy_file("/usr/bin/id", evil);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(evil.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
    }
    ASSERT_EQ(::chmod(evil.c_str(), 06777), 0);
    const mode_t mask = ::umask(022);
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/be", sandbox.project(), exports.string()});
    ::umask(mask);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const fs::path program = exports / "exported_exe";
    EXPECT_EQ(readFile(program / "Data/evil.png"), readFile("/usr/bin/id"));
    EXPECT_EQ(filesOpenToOthers(program), std::vector<std::string>{});
    EXPECT_EQ(filesOpenToOthers(sandbox.bin() / "Data"), std::vector<std::string>{});
    struct stat info {};
    ASSERT_EQ(::stat((program / "Data/evil.png").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0755u);
}

// An export folder that another user made (holding a link to the owner's ~/.bashrc) or that is a link to another
// folder of the owner's is refused with a line naming it, and nothing is written there or through it.
TEST(TrenvioExport, AnExportFolderThatIsALinkOrAnotherUsersIsRefusedWithNothingWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    for (const ExportJob& job : kExportJobs) {
        SCOPED_TRACE(job.flag);
        Sandbox sandbox;
        const fs::path home = sandbox.path() / "victim";
        testsupport::writeFile(home / ".bashrc", "mine\n");
        testsupport::writeFile(home / "game" / job.script, "another game\n");
        const auto before = snapshot(home);
        const fs::path exports = sandbox.path() / "exports";
        const fs::path output = exports / (std::string("exported") + job.suffix);
        fs::create_directories(output);
        fs::create_symlink(home / ".bashrc", output / job.script);
        for (const fs::path& planted : {output, output / job.script})
            ASSERT_EQ(::lchown(planted.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
        fs::permissions(output, fs::perms::all);
        const struct {
            const char* line;
            std::function<void()> plant;
        } cases[] = {
            {"错误：导出目录属于其他用户，已拒绝：", [] {}},
            {"错误：导出目录是符号链接，已拒绝（不经由链接写入）：",
             [&] {
                 fs::remove_all(output);
                 fs::create_directory_symlink(home / "game", output);
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.line);
            c.plant();
            const ProcessResult r = sandbox.run({job.flag, sandbox.project(), exports.string()});
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(occurrences(r.err, c.line + output.string()), 1u) << r.err;
            EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
            EXPECT_EQ(snapshot(home), before);
        }
        EXPECT_TRUE(fs::is_symlink(output));
    }
}

// Another user keeps swapping the export folder, in an output folder everyone may write to, for a link to another
// folder of the owner's while the jobs run: nothing is ever written there, and a job that met the link, or whose
// folder was moved away while it worked, says so.
TEST(TrenvioExport, AnotherUserSwappingTheExportFolderNeverLeadsTheJobIntoAnotherFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    for (const ExportJob& job : kExportJobs) {
        SCOPED_TRACE(job.flag);
        Sandbox sandbox;
        const fs::path home = sandbox.path() / "victim";
        testsupport::writeFile(home / "game" / job.script, "another game\n");
        const auto before = snapshot(home);
        const fs::path exports = sandbox.path() / "exports";
        fs::create_directories(exports);
        fs::permissions(exports, fs::perms::all);
        const std::string name = std::string("exported") + job.suffix;
        int refused = 0;
        {
            testsupport::OtherUserSwapper swapper(exports, name, ".swap", home / "game",
                                                  std::chrono::microseconds(300));
            for (int i = 0; i < 6 || (refused == 0 && i < 16); ++i) {
                const ProcessResult r = sandbox.run({job.flag, sandbox.project(), exports.string()});
                EXPECT_FALSE(r.timedOut);
                EXPECT_EQ(snapshot(home), before) << r.err;
                if (r.exitCode == 0) continue;
                ++refused;
                // The swapped-in folder is another user's, which is refused as such when the job finds it there.
                const bool said = r.err.find("错误：导出目录是符号链接，已拒绝") != std::string::npos ||
                                  r.err.find("错误：导出目录属于其他用户，已拒绝") != std::string::npos ||
                                  r.err.find("错误：导出时导出目录被替换") != std::string::npos ||
                                  r.err.find("错误：无法清空导出目录") != std::string::npos;
                EXPECT_TRUE(said) << r.err;
            }
            EXPECT_TRUE(swapper.running());
            EXPECT_GT(swapper.exchanges(), 0);
        }
        EXPECT_GT(refused, 0);
    }
}

// Finding which line of the project declares Game again reads a line of any length: a comment whose "let" and
// name are 100,000 spaces apart, before the declaration, ends the run with the usual error naming the declaration,
// in the run from the project and in the program.
TEST(TrenvioExport, LongLineBeforeAStartupErrorIsReportedAsUsual) {
    Sandbox sandbox;
    std::ofstream(sandbox.path() / "projects/exported/main.js")
        << "// let" << std::string(100000, ' ') << "Gamer\nclass Game {}\n";
    const fs::path exports = sandbox.path() / "exports";
    ASSERT_EQ(sandbox.run({"/be", sandbox.project(), exports.string()}).exitCode, 0);
    for (const ProcessResult& r : {runProject(sandbox.project()), runExported(exports / "exported_exe")}) {
        EXPECT_EQ(r.signal, 0);
        EXPECT_EQ(r.exitCode, 2) << r.err.substr(0, 2000);
        EXPECT_NE(r.err.find("exported/main.js:2: "), std::string::npos) << r.err.substr(0, 2000);
        EXPECT_NE(r.err.find("Cannot access 'Game' before initialization"), std::string::npos);
    }
}

namespace {

// Every file below folder whose text holds part (a packed script unpacked first).
std::vector<std::string> filesHolding(const fs::path& folder, const std::string& part) {
    std::vector<std::string> found;
    if (!fs::exists(folder)) return found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.is_symlink()) continue;
        const std::string text =
            entry.path().filename() == "jsdata" ? readPackedScript(entry.path().string()) : readFile(entry.path());
        if (text.find(part) != std::string::npos) found.push_back(fs::relative(entry.path(), folder).string());
    }
    return found;
}

}  // namespace

// A project made by the create job and copied with `cp -a` beside itself (Ms2/Ms.gmp) and into a folder of another
// name ("mate game/Ms.gmp"): every export job exports the copy's scripts and resources, and the original's files keep
// every byte and time.
TEST(TrenvioExport, CopiedProjectsExportTheirOwnFiles) {
    Sandbox sandbox;
    const fs::path games = sandbox.path() / "games";
    ASSERT_EQ(sandbox.run({"/c", (games / "Ms").string()}).exitCode, 0);
    testsupport::writeFile(games / "Ms/main.js", "log('ORIGINAL_MS');\n");
    testsupport::writeFile(games / "Ms/resource/who.txt", "ORIGINAL_MS");
    for (const char* copy : {"Ms2", "mate game"}) {
        const ProcessResult copied =
            testsupport::runProcess({"cp", "-a", (games / "Ms").string(), (games / copy).string()});
        ASSERT_EQ(copied.exitCode, 0) << copied.err;
        testsupport::writeFile(games / copy / "main.js", std::string("log('COPY ") + copy + "');\n");
        testsupport::writeFile(games / copy / "resource/who.txt", std::string("COPY ") + copy);
    }
    std::map<std::string, std::pair<std::string, fs::file_time_type>> original;
    const auto snapshot = [&] {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> entries;
        for (const auto& entry : fs::recursive_directory_iterator(games / "Ms"))
            entries[entry.path().string()] = {entry.is_regular_file() ? readFile(entry.path()) : std::string(),
                                              fs::last_write_time(entry.path())};
        return entries;
    };
    original = snapshot();
    const struct {
        const char* job;
        const char* folder;  // the export's own folder in the output folder, named by the project
    } jobs[] = {{"/be", "Ms_exe"}, {"/bh", "Ms_html"}, {"/bw", "Ms_wx"}};
    for (const char* copy : {"Ms2", "mate game"}) {
        for (const auto& job : jobs) {
            SCOPED_TRACE(std::string(copy) + " " + job.job);
            const fs::path out = sandbox.path() / "out" / copy / (job.job + 1);
            const ProcessResult r = sandbox.run({job.job, (games / copy / "Ms.gmp").string(), out.string()});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(occurrences(r.err, "成功"), 1u) << r.err;
            EXPECT_FALSE(filesHolding(out / job.folder, std::string("log('COPY ") + copy + "')").empty()) << r.err;
            EXPECT_FALSE(filesHolding(out / job.folder, std::string("COPY ") + copy).empty());
            EXPECT_EQ(filesHolding(out, "ORIGINAL_MS"), std::vector<std::string>());
        }
    }
    EXPECT_EQ(snapshot(), original);
}

namespace {

using testsupport::kFusePassthrough;

// Runs `act` as another user (kOtherUser) on `folder`, opened here (the other user needs no way through the folders
// above it), in a forked child that makes only system calls; true when it returned true there.
bool asOtherUser(const fs::path& folder, const std::function<bool(int)>& act) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const pid_t child = ::fork();
    if (child != 0) ::close(fd);
    if (child < 0) return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(testsupport::kOtherUser, testsupport::kOtherUser,
                                                        testsupport::kOtherUser) != 0 ||
            ::setresuid(testsupport::kOtherUser, testsupport::kOtherUser, testsupport::kOtherUser) != 0)
            ::_exit(2);
        ::_exit(act(fd) ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// On a share that shows every entry as another user's (sshfs without idmap, NFS with squashing, SMB with uid=, FAT
// mounted for another uid), each export makes its folder there, and a second export replaces the first one.
TEST(TrenvioExport, ExportsOnAShareThatShowsTheirFoldersAsAnothersMakeAndReplaceThem) {
    for (const ExportJob& job : kExportJobs) {
        SCOPED_TRACE(job.flag);
        testsupport::TempDir share;
        fs::create_directories(share.path() / "server");
        fs::create_directories(share.path() / "mnt");
        testsupport::FuseMount mount(kFusePassthrough, share.str() + "/server", share.str() + "/mnt",
                                     std::vector<std::string>{"--owner=" + std::to_string(testsupport::kOtherUser)});
        if (!mount.mounted()) GTEST_SKIP() << mount.skipReason();
        Sandbox sandbox;  // made after the mount, so that its mount namespace holds it
        const fs::path exports = share.path() / "mnt/exports";
        const fs::path output = exports / (std::string("exported") + job.suffix);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "first export" : "second export");
            const ProcessResult r = sandbox.run({job.flag, sandbox.project(), exports.string()});
            EXPECT_EQ(r.exitCode, 0) << r.err;
            EXPECT_EQ(occurrences(r.err, "成功"), 1u) << r.err;
            struct stat info {};
            ASSERT_EQ(::stat(output.c_str(), &info), 0);
            EXPECT_EQ(info.st_uid, testsupport::kOtherUser);
            EXPECT_TRUE(fs::is_regular_file(output / job.script));
            EXPECT_FALSE(fs::exists(output / "left.txt")) << "the earlier export was not replaced";
            const std::string name = std::string("exported") + job.suffix;
            testsupport::writeFile(share.path() / "server/exports" / name / "left.txt", "from the first export\n");
        }
    }
}

// In an output folder every user may write to (0777 without the sticky bit), another user moves the owner's earlier
// export aside and puts another folder of the owner's at its name: another project's export, a folder that is no
// export, or a folder of their own holding a copy of the earlier export's record with the owner's other program
// inside. Each export refuses it with a line naming it and removes nothing. A second export over the owner's own
// earlier export, or over one an export without a record left, still replaces it.
TEST(TrenvioExport, AnExportReplacesOnlyAnEarlierExportOfItsOwnProject) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    for (const ExportJob& job : kExportJobs) {
        SCOPED_TRACE(job.flag);
        Sandbox sandbox;
        const fs::path projects = sandbox.path() / "projects";
        fs::copy(projects / "exported", projects / "other", fs::copy_options::recursive);
        fs::rename(projects / "other/exported.gmp", projects / "other/other.gmp");
        std::string gmp = readFile(projects / "other/other.gmp");
        gmp.replace(gmp.find("\"exported\""), 10, "\"other\"");
        testsupport::writeFile(projects / "other/other.gmp", gmp);
        testsupport::writeFile(projects / "other/main.js", "log('other');\n");
        const fs::path exports = sandbox.path() / "exports";
        fs::create_directories(exports);
        fs::permissions(exports, fs::perms::all);
        const std::string mine = std::string("exported") + job.suffix, theirs = std::string("other") + job.suffix;
        const fs::path output = exports / mine;
        const auto exportMine = [&] { return sandbox.run({job.flag, sandbox.project(), exports.string()}); };
        ASSERT_EQ(exportMine().exitCode, 0);
        const ProcessResult other = sandbox.run({job.flag, (projects / "other/other.gmp").string(), exports.string()});
        ASSERT_EQ(other.exitCode, 0) << other.err;
        testsupport::writeFile(exports / theirs / "save.dat", "level 9\n");
        const std::string record = readFile(output / ".corvex-export");
        ASSERT_NE(record.find("exported.gmp"), std::string::npos);

        const std::string refusedAs = "，已拒绝，其中的文件均未删除（请选择其他导出位置，或确认不再需要后自行移走或删除它）：";
        const std::string at = output.string();
        const std::string otherRecord = record;  // the other user reads it from the owner's folder
        const struct {
            const char* what;
            std::string line;  // the refusal
            std::function<bool(int)> attack;
        } cases[] = {
            {"another project's export",
             "错误：导出目录是另一工程（" + (projects / "other/other.gmp").string() + "）的导出" + refusedAs + at,
             [&](int fd) {
                 return ::renameat(fd, mine.c_str(), fd, ".aside") == 0 &&
                        ::renameat(fd, theirs.c_str(), fd, mine.c_str()) == 0;
             }},
            {"a folder that is no export",
             "错误：导出目录不是本工程先前的导出（没有导出记录，且其中的内容不只是本工程当前的导出）" + refusedAs + at,
             [&](int fd) {
                 return ::renameat(fd, mine.c_str(), fd, ".aside") == 0 && ::renameat(fd, "backup", fd, mine.c_str()) == 0;
             }},
            {"another user's folder with a copy of the record and a file of the owner's",
             "错误：导出目录属于其他用户，已拒绝：" + at,
             [&](int fd) {
                 if (::mkdirat(fd, "planted", 0777) != 0) return false;
                 const int made = ::openat(fd, "planted/.corvex-export", O_WRONLY | O_CREAT | O_EXCL, 0644);
                 const bool written =
                     made >= 0 && ::write(made, otherRecord.data(), otherRecord.size()) == ssize_t(otherRecord.size());
                 return ::close(made) == 0 && written && ::renameat(fd, mine.c_str(), fd, ".aside") == 0 &&
                        ::renameat(fd, "notes.txt", fd, "planted/notes.txt") == 0 &&
                        ::renameat(fd, "planted", fd, mine.c_str()) == 0;
             }},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            testsupport::writeFile(exports / "backup/save.dat", "level 3\n");
            testsupport::writeFile(exports / "backup" / job.script, "another game\n");
            testsupport::writeFile(exports / "notes.txt", "my notes\n");
            ASSERT_TRUE(asOtherUser(exports, c.attack));
            const auto before = snapshot(output);
            ASSERT_GT(before.size(), 1u);
            const ProcessResult r = exportMine();
            EXPECT_EQ(r.exitCode, 1) << r.err;
            EXPECT_EQ(occurrences(r.err, c.line), 1u) << r.err;
            EXPECT_EQ(occurrences(r.err, "成功"), 0u) << r.err;
            EXPECT_EQ(snapshot(output), before);
            // The owner puts their earlier export back in place.
            fs::rename(output, exports / ("kept-" + std::to_string(&c - cases)));
            fs::rename(exports / ".aside", output);
        }

        // The owner's own earlier export, with a file the game wrote there.
        testsupport::writeFile(output / "left.txt", "from the game\n");
        const ProcessResult again = exportMine();
        EXPECT_EQ(again.exitCode, 0) << again.err;
        EXPECT_FALSE(fs::exists(output / "left.txt"));
        EXPECT_TRUE(fs::is_regular_file(output / job.script));
    }
}

// A folder an export left before exports had records (a project made by the new-project job, exported, its record
// taken away) is replaced while it holds only what that export writes and the script the export writes now; after
// the script changed, or with a file the game wrote, it is refused.
TEST(TrenvioExport, AnExportWithoutARecordIsReplacedOnlyWhileItHoldsTheScriptOfNow) {
    for (const ExportJob& job : kExportJobs) {
        SCOPED_TRACE(job.flag);
        Sandbox sandbox;
        const fs::path games = sandbox.path() / "games", exports = sandbox.path() / "exports";
        ASSERT_EQ(sandbox.run({"/c", (games / "Duo").string()}).exitCode, 0);
        const fs::path output = exports / (std::string("Duo") + job.suffix);
        const auto exportDuo = [&] {
            return sandbox.run({job.flag, (games / "Duo/Duo.gmp").string(), exports.string()});
        };
        const struct {
            const char* what;
            std::function<void()> change;
            bool replaced;
        } cases[] = {
            {"as the export left it", [] {}, true},
            {"with a file the game wrote", [&] { testsupport::writeFile(output / "save.dat", "level 2\n"); }, false},
            {"after the script changed",
             [&] { testsupport::writeFile(games / "Duo/main.js", readFile(games / "Duo/main.js") + "log(1);\n"); },
             false},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            fs::remove_all(output);
            ASSERT_EQ(exportDuo().exitCode, 0);
            ASSERT_TRUE(fs::remove(output / ".corvex-export"));
            testsupport::writeFile(output / "Data/mine.txt", "the export's own\n");
            c.change();
            const ProcessResult r = exportDuo();
            EXPECT_EQ(r.exitCode, c.replaced ? 0 : 1) << r.err;
            EXPECT_EQ(fs::exists(output / "Data/mine.txt"), !c.replaced);
            EXPECT_EQ(fs::exists(output / ".corvex-export"), c.replaced);
            const std::string refusal =
                "错误：导出目录不是本工程先前的导出（没有导出记录，且其中的内容不只是本工程当前的导出），已拒绝，"
                "其中的文件均未删除（请选择其他导出位置，或确认不再需要后自行移走或删除它）：" +
                output.string();
            EXPECT_EQ(occurrences(r.err, refusal), c.replaced ? 0u : 1u) << r.err;
        }
    }
}

// An output folder given with ".." after a link is the folder the kernel finds there: the export is made, checked
// and reported there, and nothing is made where the path's text would lead.
TEST(TrenvioExport, AnOutputPathWithDotDotAfterALinkIsTheKernelsFolder) {
    for (const ExportJob& job : kExportJobs) {
        SCOPED_TRACE(job.flag);
        Sandbox sandbox;
        const fs::path base = sandbox.path() / "out";
        fs::create_directories(base / "deep/inner");
        fs::create_directory_symlink(base / "deep/inner", base / "lnk");
        const ProcessResult r = sandbox.run({job.flag, sandbox.project(), (base / "lnk/../OUT3").string()});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(occurrences(r.err, "成功"), 1u) << r.err;
        EXPECT_TRUE(fs::is_regular_file(base / "deep/OUT3" / (std::string("exported") + job.suffix) / job.script));
        EXPECT_FALSE(fs::exists(base / "OUT3"));
    }
}
