// Runs the real Trenvio binary headless and checks its exit codes and console lines.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QDir>
#include <QSharedMemory>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/shared_block.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trenvio_sandbox.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;
using testsupport::Process;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;

namespace {

const char kUsage[] =
    "\n"
    "/be [ProNamePath]  [Dir]     create Linux program folder\n"
    "/bh [ProNamePath]  [Dir]     create html\n"
    "/bk [ProNamePath]  [Dir]     create apk\n"
    "/bw [ProNamePath]  [Dir]     create weixin\n"
    "/ba [ProNamePath]  [Dir]     create all\n"
    "/c                           create project\n"
    "/run                         run project\n"
    "/gks                         generate android jks certificate\n"
    "/ua                          update/download android platform build environment\n"
    "\n"
    "Android Release Key Options (Also used by /gks):\n"
    "--name [app_name]            set android app display name / certificate CN\n"
    "\n"
    "Global Modifiers:\n"
    "/landscape or /l             force landscape mode (Default)\n"
    "/portrait  or /p             force portrait mode\n"
    "/debug     or /d             build debug mode (Default)\n"
    "/release   or /r             build release mode\n"
    "\n"
    "Android Release Key Options:\n"
    "--name [app_name]            set android app display name\n"
    "--pkg [package_name]         set android bundle id / package name\n"
    "--ver [version_string]       set android version name (e.g. 1.0.0)\n"
    "--code [version_code]        set android version code integer (e.g. 1)\n"
    "--keystore [file_path]       full path to your .keystore or .jks file\n"
    "--storepass [password]       password for the keystore file; better set TRENVIO_STOREPASS instead:\n"
    "                             a command line is readable by every user of the machine (/proc)\n"
    "--alias [key_alias]          alias name of the key\n"
    "--icon [file_path]           full path to your app custom icon .png\n"
    "--splash [file_path]         full path to your app custom splash image .png\n"
    "/?        or /h              This help information.\n"
    "\n";

// Trenvio runs from a copy in the sandbox, so the runtime it ends at start is the sandbox's, never a Corvex of
// another test.
class Sandbox : public testsupport::TrenvioSandbox {
public:
    // A failed case may leave a killed IDE's segments behind; attaching and detaching removes them.
    ~Sandbox() {
        segmentExists("game_corvex");
        segmentExists("game_debug");
    }
    ProcessOptions options(bool window = false) const {
        ProcessOptions options = TrenvioSandbox::options(std::chrono::milliseconds(30000));
        // A plain start shows the window, so it needs a platform; jobs pick the offscreen one themselves.
        if (window) options.env["QT_QPA_PLATFORM"] = "offscreen";
        return options;
    }
    ProcessResult run(const std::vector<std::string>& args) const {
        return testsupport::runProcess(command(args), options());
    }
    std::unique_ptr<Process> start(const std::vector<std::string>& args) const {
        return std::make_unique<Process>(command(args), options(true));
    }
    // The segments' key files in the sandbox's private key folders.
    int keyFiles() const {
        int count = 0;
        for (const auto& folder : fs::directory_iterator(root() / "tmp")) {
            if (folder.path().filename().string().rfind("corvex-", 0) != 0) continue;
            for (const auto& entry : fs::directory_iterator(folder.path()))
                count += entry.path().filename().string().rfind("qipc_sharedmemory_", 0) == 0;
        }
        return count;
    }
    // True when this user's segment for the key exists in one of the sandbox's channel folders. Attaching and
    // detaching removes a stale one.
    bool segmentExists(const char* key) const {
        for (const auto& folder : fs::directory_iterator(root() / "tmp")) {
            if (folder.path().filename().string().rfind("corvex-", 0) != 0) continue;
            auto attach = [&] {
                qputenv("CORVEX_IDE_FOLDER", QByteArray::fromStdString(folder.path().string()));
                platform::SharedBlock block;
                return block.attach(key);
            };
            if (namespaces().ok() ? namespaces().inIpcNamespace(attach) : attach()) return true;
        }
        return false;
    }
};

// Both shared blocks of a running Trenvio are mapped once it is past start-up.
bool blocksAttached(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    int count = 0;
    while (std::getline(maps, line)) count += line.find("/SYSV") != std::string::npos;
    return count >= 2;
}

TEST(TrenvioJobs, HelpPrintsTheUsageTextExactly) {
    Sandbox box;
    for (const char* option : {"/?", "-h", "/HELP"}) {
        SCOPED_TRACE(option);
        const ProcessResult result = box.run({option});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, kUsage);
    }
    EXPECT_EQ(box.keyFiles(), 0);  // ended before start-up
}

TEST(TrenvioJobs, UnknownOptionsFailBeforeStartUp) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"/bx"}, std::string("Error command!\n") + kUsage},
        {{"/B"}, std::string("Error command!\n") + kUsage},
        {{"game.gmp", "/zz"}, "Error command!\n"},
        {{"--name"}, "Error command!\n"},
    };
    Sandbox box;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const ProcessResult result = box.run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, c.out);
    }
    EXPECT_EQ(box.keyFiles(), 0);
}

// Under X11, QApplication takes "-name", "-title", "-display" and "-style" (also with two hyphens) out of the
// arguments it is given; the command line still sees them all.
TEST(TrenvioJobs, OptionsTheX11PlatformReadsReachTheCommandLine) {
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    struct Case {
        std::vector<std::string> args;
        std::string out;     // exactly
        std::string errHas;  // a part of standard error
    };
    const Case cases[] = {
        {{"/gks", "--name", "9 bad/name", "--pkg", "com.example.game"}, "", "应用名称包含非法字符"},
        {{"/gks", "-name", "Game"}, "Error command!\n", ""},
        {{"/gks", "-title", "Game"}, "Error command!\n", ""},
        {{"/gks", "-display", xvfb.display()}, "Error command!\n", ""},
        {{"/gks", "--style", "fusion"}, "Error command!\n", ""},
    };
    Sandbox box;
    ProcessOptions options = box.options();
    options.env["DISPLAY"] = xvfb.display();
    options.env["QT_QPA_PLATFORM"] = "xcb";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const ProcessResult result = testsupport::runProcess(box.command(c.args), options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
    }
}

// A temporary folder where no channel folder can be made: the window comes up with the warnings on the output page,
// where the user sees them, not behind the empty problems page.
TEST(TrenvioJobs, StartUpWarningsShowOnTheOutputPage) {
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    Sandbox box;
    testsupport::writeFile(box.root() / "no-folder", "");
    ProcessOptions options = box.options();
    options.env["DISPLAY"] = xvfb.display();
    options.env["QT_QPA_PLATFORM"] = "xcb";
    options.env["TMPDIR"] = (box.root() / "no-folder").string();
    options.env["TRENVIO_STARTUP_PROBE"] = "1";
    const ProcessResult started = testsupport::runProcess(box.command({}), options);
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_NE(started.err.find("trenvio-probe: idle\ntrenvio-probe: output page shown\n"), std::string::npos)
        << started.err;
}

// A FIFO where a left channel folder's owner file belongs must not hang the start: it is not opened as a file, and the
// folder goes as any left one does.
TEST(TrenvioJobs, FifoAsTheOwnerOfALeftChannelFolderDoesNotHangTheStart) {
    Sandbox box;
    const fs::path left = box.root() / "tmp" / ("corvex-" + std::to_string(::geteuid()) + "-fifo01");
    fs::create_directories(left);
    fs::permissions(left, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::mkfifo((left / "owner").c_str(), 0600), 0);
    ProcessOptions options = box.options(true);
    options.env["TRENVIO_STARTUP_PROBE"] = "1";
    const ProcessResult started = testsupport::runProcess(box.command({}), options);
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_NE(started.err.find("trenvio-probe: idle"), std::string::npos) << started.err;
    EXPECT_FALSE(fs::exists(left));  // no live IDE holds the left folder: it goes, whatever its owner is
}

TEST(TrenvioJobs, JobsThatCannotStartEndWithAnErrorAndCleanUp) {
    struct Case {
        std::vector<std::string> args;
        std::string errLine;
    };
    const Case cases[] = {
        {{"/be", "/no/such/game.gmp", "/tmp/out"}, "\33[1;31m[ERROR] 错误：工程打开失败：/no/such/game.gmp\33[0m\n"},
        {{"/ba", "/no/such/game.gmp"}, "[ERROR] 错误：工程打开失败"},
        {{"/bh", "missing.gmp"}, "[ERROR] 错误：工程打开失败"},
        {{"/bw", "missing.gmp"}, "[ERROR] 错误：工程打开失败"},
        {{"/bk", "missing.gmp"}, "[ERROR] 错误：工程打开失败"},
        {{"/run", "missing.gmp"}, "[ERROR] 错误：工程打开失败"},
        {{"/be", "broken/broken.gmp", "out"}, "[ERROR] 打开工程失败！"},
        {{"/run"}, "\" [错误] 运行工程失败！未指定有效的工程全路径。\" \n\n"},
        {{"/c"}, "\" 示例: Trenvio.exe /c \\\"D:\\\\SVN\\\\game\\\\MyNewGame\\\"\" \n\n"},
        // Relative to the working folder, where a file stands in the way of the project's folder.
        {{"/c", "blocker/Game"}, "\"-> 目标全路径: \\\"blocker/Game\\\"\" \n\n"},
        {{"/gks"}, "提示: 应用名称和包名不能为空！"},
    };
    Sandbox box;
    testsupport::writeFile(box.root() / "work/blocker", "file");
    testsupport::writeFile(box.root() / "work/broken/broken.gmp", "{broken");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const ProcessResult result = box.run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.errLine), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_EQ(box.keyFiles(), 0);
    }
    EXPECT_FALSE(box.segmentExists("game_corvex"));
    EXPECT_FALSE(box.segmentExists("game_debug"));
    EXPECT_EQ(testsupport::readFile(box.root() / "work/blocker"), "file");
}

// A project that does not open says why: missing, unreadable or not a project file, with the path looked at (a
// relative path counts from the working folder).
TEST(TrenvioJobs, ProjectThatDoesNotOpenIsReportedWithItsReason) {
    Sandbox box;
    const std::string work = (box.root() / "work").string();
    testsupport::writeFile(box.root() / "work/Folder/Folder.gmp/keep", "");
    testsupport::writeFile(box.root() / "work/broken/broken.gmp", "{broken");
    testsupport::writeFile(box.root() / "work/notes.txt", R"({"proName":"notes","file":{"n":[]},"scene":{}})");
    testsupport::writeFile(box.root() / "work/Ms/Ms.gmp", R"({"hello":"world"})");
    // 500 MB (sparse): refused before anything of it is read.
    testsupport::writeFile(box.root() / "work/Huge/Huge.gmp", R"({"proName":"Huge","file":{"n":[]},"scene":{}})");
    fs::resize_file(box.root() / "work/Huge/Huge.gmp", std::uintmax_t{500} << 20);
    // Unreadable: permission bits stop a user; root is stopped by a write-only kernel file.
    std::string unreadable;
    if (::geteuid() != 0) {
        testsupport::writeFile(box.root() / "work/Locked/Locked.gmp", "{}");
        fs::permissions(box.root() / "work/Locked/Locked.gmp", fs::perms::none);
        unreadable = "Locked/Locked.gmp";
    } else {
        for (const char* kernelFile : {"/sys/bus/platform/uevent", "/sys/bus/pci/uevent"}) {
            const int fd = ::open(kernelFile, O_RDONLY);
            if (fd >= 0) ::close(fd);
            if (fd >= 0 || errno != EACCES) continue;
            fs::create_directories(box.root() / "work/Locked");
            fs::create_symlink(kernelFile, box.root() / "work/Locked/Locked.gmp");
            unreadable = "Locked/Locked.gmp";
            break;
        }
    }
    struct Case {
        std::vector<std::string> args;
        std::string reason;  // after "打开工程失败！"
    };
    std::vector<Case> cases = {
        {{"/be", "Gone/Gone.gmp", "out"}, "工程文件不存在：" + work + "/Gone/Gone.gmp"},
        {{"/bh", "./Folder/Folder.gmp", "out"}, "不是工程文件（这是一个文件夹）：" + work + "/Folder/Folder.gmp"},
        {{"/bw", "broken/broken.gmp", "out"}, "工程文件不是有效的 JSON 对象：" + work + "/broken/broken.gmp"},
        {{"/bk", "notes.txt", "out"}, "不是工程文件（文件名须以 .gmp 结尾）：" + work + "/notes.txt"},
        {{"/be", "Ms/Ms.gmp", "out"}, "不是工程文件（须有字符串 \"proName\" 和对象 \"file\"）：" + work + "/Ms/Ms.gmp"},
        {{"/be", "Huge/Huge.gmp", "out"},
         "工程文件 " + work + "/Huge/Huge.gmp 有 500.0 MB，超过工程文件的上限 32 MB，未读入"},
    };
    if (!unreadable.empty())
        cases.push_back({{"/ba", unreadable, "out"}, "无法读取工程文件：" + work + "/Locked/Locked.gmp（"});
    else
        std::fprintf(stderr, "note: no file here that this user cannot read; the unreadable case is left out\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const ProcessResult result = box.run(c.args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("[ERROR] 打开工程失败！" + c.reason), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("[ERROR] 错误：工程打开失败：" + c.args[1]), std::string::npos) << result.err;
    }
    EXPECT_FALSE(fs::exists(box.root() / "work/out"));
    EXPECT_EQ(testsupport::readFile(box.root() / "work/broken/broken.gmp"), "{broken");
    // Nothing is written beside a file that is no project's.
    EXPECT_EQ(testsupport::readFile(box.root() / "work/Ms/Ms.gmp"), R"({"hello":"world"})");
    EXPECT_EQ(std::distance(fs::directory_iterator(box.root() / "work/Ms"), fs::directory_iterator()), 1);
}

// A raw NUL inside a string of a project file: the export and the runtime both refuse the file, whose text ends
// there for every reader of the system, and neither writes anything.
TEST(TrenvioJobs, ARawNulInTheProjectFileIsRefusedByTheExportAndTheRuntimeAlike) {
    Sandbox box;
    const std::string work = (box.root() / "work").string();
    const std::string json("{\"proName\":\"Nu\0l\",\"file\":{\"n\":[\"main.js\"]},\"scene\":{}}", 54);
    testsupport::writeFile(box.root() / "work/Nul/Nul.gmp", json);
    testsupport::writeFile(box.root() / "work/Nul/main.js", "log('ran');");
    const ProcessResult exported = box.run({"/be", "Nul/Nul.gmp", "out"});
    EXPECT_EQ(exported.exitCode, 1);
    EXPECT_NE(exported.err.find("[ERROR] 打开工程失败！工程文件不是有效的 JSON 对象：" + work + "/Nul/Nul.gmp"),
              std::string::npos)
        << exported.err;
    const ProcessResult ran = testsupport::runCorvex({work + "/Nul/Nul.gmp"});
    EXPECT_EQ(ran.exitCode, 2);
    EXPECT_EQ(ran.out, work + "/Nul/Nul.gmp\n");
    EXPECT_EQ(ran.err, "Invalid project file " + work +
                           "/Nul/Nul.gmp: not a JSON object (line 1: the text ends at a NUL byte)\n");
    EXPECT_FALSE(fs::exists(box.root() / "work/out"));
    EXPECT_EQ(testsupport::readFile(box.root() / "work/Nul/Nul.gmp"), json);
}

// The keystore password, from the option or the environment, never reaches the console.
TEST(TrenvioJobs, KeyJobNeverPrintsThePassword) {
    Sandbox box;
    for (bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment);
        ProcessOptions options = box.options();
        std::vector<std::string> argv{box.trenvio(), "/gks", "--name", "9 bad/name", "--pkg", "1x"};
        if (fromEnvironment) {
            options.env["TRENVIO_STOREPASS"] = "pw-from-env-7";
        } else {
            argv.insert(argv.end(), {"--storepass", "pw-from-option-7"});
        }
        const ProcessResult refused = testsupport::runProcess(argv, options);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("应用名称包含非法字符"), std::string::npos) << refused.err;
        argv[3] = "Good";
        const ProcessResult result = testsupport::runProcess(argv, options);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("已自动修复包名"), std::string::npos) << result.err;
        for (const ProcessResult* run : std::initializer_list<const ProcessResult*>{&refused, &result}) {
            EXPECT_EQ(run->err.find("pw-from-"), std::string::npos) << run->err;
            EXPECT_EQ(run->out.find("pw-from-"), std::string::npos) << run->out;
        }
    }
}

TEST(TrenvioJobs, CreateJobWritesTheProjectAndRemembersItsLocation) {
    struct Case {
        std::string arg;       // as given; relative paths count from the working folder
        std::string folder;    // the project folder, relative to the sandbox
        std::string gmpName;   // the project file's name
        std::string gmpBytes;  // its exact content
    };
    const Case cases[] = {
        {"ABS/games/Demo", "games/Demo", "Demo.gmp", R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})"},
        {"ABS/games/D\xC3\xA9\"mo", "games/D\xC3\xA9\"mo", "D\xC3\xA9\"mo.gmp",
         "{\"proName\":\"D\xC3\xA9\\\"mo\",\"file\":{\"n\":[\"main.js\"]},\"scene\":{}}"},
        {"rel/Game  ", "work/rel/Game", "Game.gmp", R"({"proName":"Game","file":{"n":["main.js"]},"scene":{}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Sandbox box;
        std::string arg = c.arg;
        if (arg.rfind("ABS/", 0) == 0) arg = (box.root() / arg.substr(4)).string();
        const ProcessResult result = box.run({"/c", arg});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const fs::path folder = box.root() / c.folder;
        EXPECT_EQ(testsupport::readFile(folder / c.gmpName), c.gmpBytes);
        EXPECT_TRUE(fs::is_regular_file(folder / "main.js"));
        EXPECT_EQ(fs::file_size(folder / "main.js"), 0u);
        EXPECT_EQ(testsupport::readFile(box.root() / "work/config.ini"),
                  "[pro]\nischeck=true\npath=" + folder.parent_path().string() + "\n");
        EXPECT_NE(result.err.find("\" [SUCCESS] \xE6\xB8\xB8\xE6\x88\x8F\xE5\xB7\xA5\xE7\xA8\x8B"), std::string::npos)
            << result.err;
        // The path as given (trimmed), as the debug stream quotes it.
        std::string shown;
        for (char ch : arg.substr(0, arg.find_last_not_of(' ') + 1) + "/" + c.gmpName) {
            if (ch == '"') shown += '\\';
            shown += ch;
        }
        EXPECT_NE(result.err.find("\" \xE5\xB7\xA5\xE7\xA8\x8B\xE6\x8F\x8F\xE8\xBF\xB0\xE6\x96\x87\xE4\xBB\xB6 -> " +
                                  shown + "\" \n"),
                  std::string::npos)
            << result.err;
        EXPECT_TRUE(result.out.empty());
        EXPECT_EQ(box.keyFiles(), 0);
    }
}

TEST(TrenvioJobs, CreateJobRefusesAnExistingFolderAndChangesNothing) {
    Sandbox box;
    fs::create_directories(box.root() / "games/Demo");
    const ProcessResult result = box.run({"/c", (box.root() / "games/Demo").string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("[ERROR]"), std::string::npos) << result.err;
    EXPECT_TRUE(fs::is_empty(box.root() / "games/Demo"));
    EXPECT_FALSE(fs::exists(box.root() / "work/config.ini"));
}

TEST(TrenvioJobs, StartEndsTheRuntimeBesideTheIdeOnly) {
    Sandbox box;
    fs::create_directories(box.root() / "elsewhere");
    fs::copy_file("/bin/sleep", box.root() / "bin/Corvex");
    fs::copy_file("/bin/sleep", box.root() / "elsewhere/Corvex");
    // Started inside the sandbox's namespaces, where its Trenvio looks for them.
    Process beside({(box.root() / "bin/Corvex").string(), "60"}, box.options());
    Process elsewhere({(box.root() / "elsewhere/Corvex").string(), "60"}, box.options());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return fs::read_symlink("/proc/" + std::to_string(elsewhere.pid()) + "/exe").filename() == "Corvex" &&
               fs::read_symlink("/proc/" + std::to_string(beside.pid()) + "/exe").filename() == "Corvex";
    }));

    EXPECT_EQ(box.run({"/bh", "missing.gmp"}).exitCode, 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !beside.running(); }));
    EXPECT_EQ(beside.wait().signal, SIGKILL);
    EXPECT_TRUE(elsewhere.running());
}

TEST(TrenvioJobs, SecondInstanceEndsAtOnce) {
    Sandbox box;
    auto first = box.start({"keep-open"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocksAttached(first->pid()) || !first->running(); }));
    ASSERT_TRUE(first->running()) << first->errSoFar();

    const ProcessResult job = box.run({"/be", "x.gmp", "out"});
    EXPECT_EQ(job.exitCode, 1);
    EXPECT_NE(job.err.find("The process 'Trenvio.exe' already exists."), std::string::npos) << job.err;

    ProcessOptions plain = box.options(true);
    const ProcessResult interactive = testsupport::runProcess({box.trenvio()}, plain);
    EXPECT_EQ(interactive.exitCode, 0);
    EXPECT_NE(interactive.err.find("The process 'Trenvio.exe' already exists."), std::string::npos);

    first->kill(SIGTERM);
    const ProcessResult ended = first->wait();
    EXPECT_EQ(ended.exitCode, 0);
    EXPECT_EQ(box.keyFiles(), 0);
    EXPECT_FALSE(box.segmentExists("game_corvex"));
}

TEST(TrenvioJobs, SegmentLeftByAKilledIdeDoesNotBlockTheNextStart) {
    Sandbox box;
    auto crashed = box.start({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocksAttached(crashed->pid()) || !crashed->running(); }));
    crashed->kill(SIGKILL);
    crashed->wait();
    ASSERT_EQ(box.keyFiles(), 2);  // the crash left both segments behind

    auto next = box.start({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocksAttached(next->pid()) || !next->running(); }));
    ASSERT_TRUE(next->running()) << next->errSoFar();
    EXPECT_EQ(next->errSoFar().find("程序被占用"), std::string::npos);

    next->kill(SIGTERM);
    EXPECT_EQ(next->wait().exitCode, 0);
    EXPECT_EQ(box.keyFiles(), 0);
    EXPECT_FALSE(box.segmentExists("game_corvex"));
    EXPECT_FALSE(box.segmentExists("game_debug"));
}

// TMPDIR on a share: a FUSE mount that, as sshfs does, keeps a removed file that is still open as a hidden entry. A
// normal exit leaves no channel folder there.
TEST(TrenvioJobs, OnASharedTempFolderTheChannelFolderGoesAtAnOrdinaryExit) {
#ifdef FUSE_PASSTHROUGH
    const std::string passthrough = FUSE_PASSTHROUGH;
#else
    const std::string passthrough;
#endif
    // Mounted before the sandbox's namespaces are made, so that they hold it too.
    testsupport::TempDir share;
    fs::create_directories(share.path() / "disk");
    fs::create_directories(share.path() / "mnt");
    testsupport::FuseMount mount(passthrough, share.str() + "/disk", share.str() + "/mnt",
                                 std::vector<std::string>{"--hide-removed"});
    if (!mount.mounted()) GTEST_SKIP() << mount.skipReason();
    const auto channelFolders = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(share.path() / "disk"))
            if (entry.path().filename().string().rfind("corvex-", 0) == 0) names.push_back(entry.path().string());
        return names;
    };
    {
        Sandbox box;
        ProcessOptions options = box.options(true);
        options.env["TMPDIR"] = share.str() + "/mnt";
        Process ide(box.command({}), options);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            const auto folders = channelFolders();
            return (folders.size() == 1 && fs::exists(folders[0] + "/owner") && blocksAttached(ide.pid())) ||
                   !ide.running();
        })) << ide.errSoFar();
        ASSERT_TRUE(ide.running()) << ide.errSoFar();
        ide.kill(SIGTERM);
        EXPECT_EQ(ide.wait().exitCode, 0);
    }
    EXPECT_EQ(channelFolders(), std::vector<std::string>());
}

}  // namespace

// A Trenvio of the developer (here a stand-in named Trenvio) runs, and another process runs a Corvex from the
// sandbox's own folder: the sandbox's Trenvio neither refuses to start nor ends that Corvex.
TEST(TrenvioJobs, SandboxRunsWhileAnotherIdeOfTheUserIsOpen) {
    Sandbox box;
    ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
    testsupport::TempDir developer;
    fs::copy_file("/bin/sleep", developer.path() / "Trenvio");
    fs::copy_file("/bin/sleep", box.bin() / "Corvex");
    Process ide({(developer.path() / "Trenvio").string(), "60"});
    Process game({(box.bin() / "Corvex").string(), "60"});
    ASSERT_TRUE(testsupport::waitUntil([&] {
        std::error_code error;
        return fs::read_symlink("/proc/" + std::to_string(ide.pid()) + "/exe", error).filename() == "Trenvio" &&
               fs::read_symlink("/proc/" + std::to_string(game.pid()) + "/exe", error).filename() == "Corvex";
    }));

    const ProcessResult created = box.run({"/c", (box.root() / "games/Demo").string()});
    EXPECT_EQ(created.exitCode, 0) << created.err;
    EXPECT_TRUE(fs::exists(box.root() / "games/Demo/Demo.gmp"));

    // The window start maps both blocks, which live in the sandbox's own IPC namespace, and ends cleanly.
    auto open = box.start({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocksAttached(open->pid()) || !open->running(); }));
    ASSERT_TRUE(open->running()) << open->errSoFar();
    EXPECT_TRUE(box.segmentExists("game_corvex"));
    open->kill(SIGTERM);
    EXPECT_EQ(open->wait().exitCode, 0);
    EXPECT_FALSE(box.segmentExists("game_corvex"));

    EXPECT_TRUE(ide.running());
    EXPECT_TRUE(game.running());
}

// Another user's IDE holds its blocks in the same temporary folder (and, before the names were per user, under the
// same keys): this user's IDE still makes its own and runs its job.
TEST(TrenvioJobs, AnotherUsersIdeDoesNotBlockStartUp) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs Trenvio as another user, which needs root";
    Sandbox box;
    const uid_t other = 65534;
    for (const char* folder : {"", "bin", "tmp", "work", "home"})
        fs::permissions(box.root() / folder, fs::perms::all, fs::perm_options::replace);
    fs::permissions(box.root() / "tmp", fs::perms::sticky_bit, fs::perm_options::add);
    auto first = box.start({});
    ASSERT_TRUE(testsupport::waitUntil([&] { return blocksAttached(first->pid()) || !first->running(); }));
    ASSERT_TRUE(first->running()) << first->errSoFar();

    const std::string id = std::to_string(other);
    std::vector<std::string> argv{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    for (const std::string& arg : box.command({"/c", (box.root() / "work/Demo").string()})) argv.push_back(arg);
    const ProcessResult job = testsupport::runProcess(argv, box.options());
    EXPECT_EQ(job.exitCode, 0) << job.err;
    EXPECT_EQ(job.err.find("程序被占用"), std::string::npos) << job.err;
    EXPECT_TRUE(fs::exists(box.root() / "work/Demo/Demo.gmp"));
    EXPECT_TRUE(first->running());
}

// The working folder is shared with another user, who may leave a "config.ini" there: a link to the victim's own
// file, or a file of their own. "/c" run in that folder neither writes through the link nor reads or replaces the
// other user's file; the user's own file is replaced with its other values, mode and name kept.
TEST(TrenvioJobs, TheSettingsFileOfTheWorkingFolderIsUsedOnlyWhenItIsAPlainFileOfTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    // As another user, puts a link to `target` (or, without one, a file holding `text`) at config.ini in `folder`,
    // reached through a handle opened here: that user needs no way through the folders above it.
    const auto plantAsOther = [](const fs::path& folder, const std::string& target, const std::string& text) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const uid_t other = 65534;
            if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0 ||
                ::setresuid(other, other, other) != 0)
                ::_exit(2);
            if (!target.empty()) ::_exit(::symlinkat(target.c_str(), fd, "config.ini") == 0 ? 0 : 3);
            const int file = ::openat(fd, "config.ini", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ::_exit(file >= 0 && ::write(file, text.data(), text.size()) == ssize_t(text.size()) ? 0 : 4);
        }
        int status = -1;
        ::waitpid(pid, &status, 0);
        ::close(fd);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    struct Case {
        const char* name;
        bool link;            // the other user's link to the victim's file, else a file
        const char* ownText;  // the user's own file when set
        const char* said;     // the line on standard error, "" for none
    };
    const Case cases[] = {
        {"another user's link to the victim's file", true, nullptr, "设置文件 ./config.ini 是一个链接"},
        {"another user's file", false, nullptr, "设置文件 ./config.ini 属于另一个用户"},
        {"the user's own file", false, "[view]\nisNightmode=true\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const fs::path bashrc = box.root() / "home/.bashrc";
        testsupport::writeFile(bashrc, "export PATH=$HOME/bin:$PATH\n");
        testsupport::TempDir shared;  // a folder every user may write to
        fs::permissions(shared.path(), fs::perms::all, fs::perm_options::replace);
        const fs::path settings = shared.path() / "config.ini";
        const std::string planted = "[pro]\nischeck=true\npath=/srv/other\n";
        if (c.ownText) {
            testsupport::writeFile(settings, c.ownText);
            ::chmod(settings.c_str(), 0640);
        } else if (c.link) {
            ASSERT_TRUE(plantAsOther(shared.path(), bashrc.string(), ""));
        } else {
            ASSERT_TRUE(plantAsOther(shared.path(), "", planted));
        }

        ProcessOptions options = box.options();
        options.cwd = shared.path().string();
        const ProcessResult created =
            testsupport::runProcess(box.command({"/c", (shared.path() / "Np").string()}), options);
        EXPECT_EQ(created.exitCode, 0) << created.err;
        EXPECT_TRUE(fs::exists(shared.path() / "Np/Np.gmp"));
        EXPECT_EQ(testsupport::readFile(bashrc), "export PATH=$HOME/bin:$PATH\n");
        if (*c.said) {
            EXPECT_NE(created.err.find(c.said), std::string::npos) << created.err;
        } else {
            EXPECT_EQ(created.err.find("设置文件"), std::string::npos) << created.err;
        }
        struct stat info {};
        ASSERT_EQ(::lstat(settings.c_str(), &info), 0);
        if (c.link) {
            EXPECT_TRUE(S_ISLNK(info.st_mode));
        } else if (!c.ownText) {
            EXPECT_EQ(testsupport::readFile(settings), planted);
        } else {
            EXPECT_TRUE(S_ISREG(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0640u);
            EXPECT_EQ(testsupport::readFile(settings),
                      "[pro]\nischeck=true\npath=" + shared.path().string() + "\n\n[view]\nisNightmode=true\n");
        }
        // Nothing else was left in the folder.
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(shared.path())) entries += entry.path().filename() != "Np";
        EXPECT_EQ(entries, 1);
    }
}
