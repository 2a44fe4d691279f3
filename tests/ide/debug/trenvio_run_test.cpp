// The real Trenvio's "/run" job, with a stand-in runtime named Corvex beside it that records its arguments.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/mount.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/shared_block.h"
#include "platform/shared_block_names.h"

#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/sysv_lock.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trenvio_sandbox.h"
#include "tests/support/xvfb.h"

namespace fs = std::filesystem;

namespace {

// Runs a Trenvio job. A "/run" job keeps the IDE open with its game: once it has said that the game started (or has
// ended on its own), the IDE is asked to close as a user closes it, and the result is what it printed up to then.
testsupport::ProcessResult runJob(const std::vector<std::string>& argv, const testsupport::ProcessOptions& options) {
    if (std::find(argv.begin(), argv.end(), "/run") == argv.end()) return testsupport::runProcess(argv, options);
    testsupport::Process job(argv, options);
    testsupport::waitUntil(
        [&] {
            job.pollOutput(50);
            const std::string err = job.errSoFar();
            return err.find("开始调试") != std::string::npos || err.find("开始运行") != std::string::npos ||
                   !job.running();
        },
        options.timeout);
    if (job.running()) job.kill(SIGTERM);
    return job.wait();
}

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
        return runJob(command(args), options(std::chrono::milliseconds(30000)));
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
    // The value of `name` in the environment of the recorded game ("" when unset).
    std::string gameVariable(const std::string& record, const std::string& name) const {
        const std::string pid = record.substr(record.find('-') + 1);
        const std::string environ = testsupport::readFile(namespaces().proc() + "/" + pid + "/environ");
        const std::string prefix = name + "=";
        for (size_t at = 0; at < environ.size();) {
            const size_t end = environ.find('\0', at);
            const std::string entry = environ.substr(at, end == std::string::npos ? end : end - at);
            if (entry.rfind(prefix, 0) == 0) return entry.substr(prefix.size());
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return std::string();
    }
    // Runs `action` in a child that has entered the sandbox's IPC namespace and become another user (no account
    // needed); true when it returned true.
    bool asAnotherUser(const std::function<bool()>& action) const {
        testsupport::NamespaceFiles files(namespaces().holder());
        const pid_t child = ::fork();
        if (child == 0) {
            const uid_t other = 54321;
            const bool ok = files.ok() && files.enter(false) && ::setgroups(0, nullptr) == 0 &&
                            ::setresgid(other, other, other) == 0 && ::setresuid(other, other, other) == 0;
            ::_exit(ok && action() ? 0 : 1);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // Makes the sandbox's temporary folder a shared one, as /tmp is: everybody may write there, sticky.
    void shareTmp() const {
        for (const fs::path& folder : {root(), root() / "tmp"})
            fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
        fs::permissions(root() / "tmp", fs::perms::sticky_bit, fs::perm_options::add);
    }
    // The project lives in "games 50%41+x/colours"; a job takes its path as typed, the runtime percent-encoded.
    std::string project() const { return root().string() + "/games 50%41+x/colours/colours.gmp"; }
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

// "/run" of a project made with the create job, with the real runtime, the IDE sharing one core with a busy loop: the
// IDE stays open with its game, which (a debug run, as the job's default) neither waits for a DevTools front end nor
// stops before its first statement. Every start in a row prints the game's lines.
TEST(TrenvioRun, RunJobKeepsTheIdeOpenAndEveryStartRunsTheGame) {
    testsupport::TrenvioSandbox box;
    fs::copy_file(testsupport::corvexBinary(), box.bin() / "Corvex");
    const fs::path game = box.root() / "games/Busy";
    ASSERT_EQ(runJob(box.command({"/c", game.string()}), box.options(std::chrono::milliseconds(30000))).exitCode, 0);
    testsupport::writeFile(game / "main.js", "log('game line one');\nlog('game line two');\n");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int core = 0;
    while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed)) ++core;
    const std::string pin = std::to_string(core);
    testsupport::Process busy({"taskset", "-c", pin, "sh", "-c", "while :; do :; done"});
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        testsupport::Process ide({"taskset", "-c", pin, box.trenvio(), "/run", (game / "Busy.gmp").string()},
                                 box.options(std::chrono::milliseconds(90000)));
        const bool printed = testsupport::waitUntil(
            [&] {
                ide.pollOutput(50);
                return ide.outSoFar().find("game line two") != std::string::npos || !ide.running();
            },
            std::chrono::milliseconds(60000));
        EXPECT_TRUE(printed && ide.running()) << "the IDE ended or the game printed nothing\n"
                                              << ide.outSoFar() << ide.errSoFar();
        EXPECT_NE(ide.errSoFar().find("开始调试"), std::string::npos) << ide.errSoFar();
        ide.kill(SIGTERM);
        const testsupport::ProcessResult closed = ide.wait();
        EXPECT_FALSE(closed.timedOut);
    }
}

// A project path relative to the working folder runs the same project; the runtime is given its absolute path.
TEST(TrenvioRun, RunJobTakesAPathRelativeToTheWorkingFolder) {
    RunSandbox box;
    testsupport::ProcessOptions options = box.options(std::chrono::milliseconds(30000));
    options.cwd = (box.root() / "games 50%41+x").string();
    const testsupport::ProcessResult result =
        runJob(box.command({"/run", "/r", "colours/colours.gmp"}), options);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; })) << result.err;
    EXPECT_EQ(box.arguments(box.records()[0]), box.encodedProject() + "\n");
    EXPECT_TRUE(fs::exists(box.root() / "games 50%41+x/colours/scene/main.js"));
}

// A project made by the create job and copied with `cp -a` beside itself (Ms2/Ms.gmp) and into a folder of another
// name ("mate game/Ms.gmp") runs as the copy: the runtime is given the copy's project file, the copy's resources are
// staged, and the original keeps every byte.
TEST(TrenvioRun, CopiedProjectsRunAsThemselves) {
    RunSandbox box;
    const fs::path games = box.root() / "games";
    ASSERT_EQ(box.run({"/c", (games / "Ms").string()}).exitCode, 0);
    testsupport::writeFile(games / "Ms/main.js", "log('original');\n");
    testsupport::writeFile(games / "Ms/resource/who.txt", "Ms");
    const struct {
        const char* folder;
        const char* encoded;  // as the runtime is given it
    } copies[] = {{"Ms2", "Ms2"}, {"mate game", "mate%20game"}};
    for (const auto& copy : copies) {
        const testsupport::ProcessResult copied =
            testsupport::runProcess({"cp", "-a", (games / "Ms").string(), (games / copy.folder).string()});
        ASSERT_EQ(copied.exitCode, 0) << copied.err;
        testsupport::writeFile(games / copy.folder / "resource/who.txt", copy.folder);
    }
    const std::string mainBytes = testsupport::readFile(games / "Ms/main.js");
    const auto mainTime = fs::last_write_time(games / "Ms/main.js");
    size_t runs = 0;
    for (const auto& copy : copies) {
        SCOPED_TRACE(copy.folder);
        const testsupport::ProcessResult result = box.run({"/run", "/r", (games / copy.folder / "Ms.gmp").string()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        ++runs;
        ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == runs; })) << result.err;
        EXPECT_EQ(box.arguments(box.records().back()), box.root().string() + "/games/" + copy.encoded + "/Ms.gmp\n");
        EXPECT_EQ(testsupport::readFile(box.root() / "bin/Data/who.txt"), copy.folder);
        EXPECT_TRUE(fs::exists(games / copy.folder / "scene"));
    }
    EXPECT_EQ(testsupport::readFile(games / "Ms/main.js"), mainBytes);
    EXPECT_EQ(fs::last_write_time(games / "Ms/main.js"), mainTime);
    EXPECT_EQ(testsupport::readFile(games / "Ms/resource/who.txt"), "Ms");
}

// The job opens main.js in a tab; a file nobody edited is never written, whatever characters it holds.
TEST(TrenvioRun, RunJobWritesNoScriptThatWasNotEdited) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"no-break space and U+2028 in strings",
         "var s = 'a\xC2\xA0"
         "b\xE2\x80\xA8';\r\n"},
        {"a GBK guess of Latin-1 text", "// na\xEFve r\xF4le\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunSandbox box;
        const fs::path main = box.root() / "games 50%41+x/colours/main.js";
        testsupport::writeFile(main, c.bytes);
        const auto written = fs::last_write_time(main) - std::chrono::hours(1);
        fs::last_write_time(main, written);
        const testsupport::ProcessResult result = box.run({"/run", box.project()});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(testsupport::readFile(main), c.bytes);
        EXPECT_EQ(fs::last_write_time(main), written);
    }
}

// A main.js that is not there, or is there but no file (a FIFO), names why, as an export names it.
TEST(TrenvioRun, RunJobWithoutMainScriptEndsWithTheError) {
    const struct {
        const char* what;
        bool fifo;
        const char* line;
    } cases[] = {
        {"missing", false, "错误：未找到主程序"},
        {"a FIFO", true, "错误：工程列出的脚本 colours/main.js 无法打开（不是普通文件），游戏无法运行"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunSandbox box;
        const fs::path main = box.root() / "games 50%41+x/colours/main.js";
        fs::remove(main);
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(main.c_str(), 0644), 0);
        }
        const testsupport::ProcessResult result = box.run({"/run", box.project()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
        EXPECT_TRUE(box.records().empty());
    }
}

namespace {

// The System V key that ftok(file, 'Q') gives a file with this device and inode.
key_t ftokKey(dev_t device, ino_t inode) {
    return static_cast<key_t>((inode & 0xffff) | ((device & 0xff) << 16) | (static_cast<unsigned>('Q') << 24));
}

}  // namespace

// Another user squats thousands of world-open, held locks at the System V keys of the inodes where this user's key
// files would go (the old fixed key folder of an earlier start, and the temporary folder itself). The IDE neither
// hangs nor touches one of them: the window comes up, and the "/run" job starts the game (with the channel, or
// saying in a yellow line why there is none).
TEST(TrenvioRun, AnotherUsersLocksAtPredictableKeysNeitherHangNorStopTheIde) {
    if (::geteuid() != 0) GTEST_SKIP() << "acts as another user, which needs root";
    RunSandbox box;
    ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
    const std::string oldFolder = box.tmp() + "/corvex-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(oldFolder.c_str(), 0700), 0);
    // The inode that the next file made there takes.
    const std::string probe = oldFolder + "/probe";
    testsupport::writeFile(probe, "");
    struct stat probed {
    }, tmpInfo{};
    ASSERT_EQ(::stat(probe.c_str(), &probed), 0);
    ASSERT_EQ(::stat(box.tmp().c_str(), &tmpInfo), 0);
    fs::remove(probe);
    std::vector<key_t> keys;
    for (const struct stat* near : {&probed, &tmpInfo})
        for (long offset = -1000; offset < 3000; ++offset)
            keys.push_back(ftokKey(near->st_dev, static_cast<ino_t>(static_cast<long>(near->st_ino) + offset)));
    ASSERT_TRUE(box.asAnotherUser([&] {
        int made = 0;
        for (key_t key : keys) made += ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0666) != -1;  // value 0: held
        return made > 4000;
    }));

    testsupport::ProcessOptions window = box.options(std::chrono::milliseconds(60000));
    window.env["QT_QPA_PLATFORM"] = "offscreen";
    window.env["TRENVIO_STARTUP_PROBE"] = "1";
    const testsupport::ProcessResult started = testsupport::runProcess(box.command({}), window);
    EXPECT_FALSE(started.timedOut) << started.err;
    EXPECT_EQ(started.exitCode, 0) << started.err;
    EXPECT_NE(started.err.find("trenvio-probe: idle"), std::string::npos) << started.err;

    const testsupport::ProcessResult job = box.run({"/run", box.project()});
    EXPECT_FALSE(job.timedOut) << job.err;
    EXPECT_EQ(job.exitCode, 0) << job.err;
    ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; })) << job.err;
    // The only warning, if any, is that debugging is unavailable.
    EXPECT_EQ(job.err.find("[WARN]"), job.err.find("[WARN]  警告：调试不可用：")) << job.err;

    EXPECT_TRUE(box.namespaces().inIpcNamespace([&] {
        for (key_t key : keys) {
            const int id = ::semget(key, 0, 0);
            if (id == -1) continue;
            semid_ds info{};
            if (!testsupport::lockState(id, info) || info.sem_otime != 0) return false;
        }
        return true;
    })) << "a lock of the other user was taken or waited for";
}

// This user's channel folders in a temporary folder ("corvex-<uid>-XXXXXX").
std::vector<std::string> channelFolders(const std::string& tmp, uid_t user) {
    std::vector<std::string> found;
    const std::string prefix = "corvex-" + std::to_string(user) + "-";
    for (const auto& entry : fs::directory_iterator(tmp)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() == prefix.size() + 6) found.push_back(entry.path().string());
    }
    return found;
}

std::vector<std::string> channelFolders(const RunSandbox& box, uid_t user) {
    return channelFolders(box.tmp(), user);
}

// Another user plants a folder, a link or a file where the old fixed key folder was: the IDE makes a private folder
// of its own, its window comes up with the channel and its socket there, and its "/run" job names the folder to the
// game.
TEST(TrenvioRun, PlantedKeyFolderDoesNotStopTheIdeOrTheChannel) {
    if (::geteuid() != 0) GTEST_SKIP() << "acts as another user, which needs root";
    struct Case {
        const char* what;
        std::function<bool(const std::string& planted)> plant;
    };
    const Case cases[] = {
        {"an open folder",
         [](const std::string& planted) {
             return ::mkdir(planted.c_str(), 0777) == 0 && ::chmod(planted.c_str(), 0777) == 0;
         }},
        {"a link", [](const std::string& planted) { return ::symlink("/", planted.c_str()) == 0; }},
        {"a file",
         [](const std::string& planted) {
             const int fd = ::open(planted.c_str(), O_CREAT | O_WRONLY, 0666);
             return fd >= 0 && ::close(fd) == 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSandbox box;
        ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
        box.shareTmp();
        const std::string planted = box.tmp() + "/corvex-" + std::to_string(::geteuid());
        ASSERT_TRUE(box.asAnotherUser([&] { return c.plant(planted); }));

        testsupport::ProcessOptions window = box.options(std::chrono::milliseconds(60000));
        window.env["QT_QPA_PLATFORM"] = "offscreen";
        testsupport::Process ide(box.command({}), window);
        std::vector<std::string> folders;
        ASSERT_TRUE(testsupport::waitUntil([&] {
            folders = channelFolders(box, ::geteuid());
            return (folders.size() == 1 && fs::is_socket(folders[0] + "/trenviosocket")) || !ide.running();
        })) << ide.errSoFar();
        ASSERT_TRUE(ide.running()) << ide.errSoFar();
        EXPECT_EQ(platform::sharedBlockFolderProblem(folders[0]), "");
        ide.kill(SIGTERM);
        EXPECT_EQ(ide.wait().exitCode, 0);
        EXPECT_FALSE(fs::exists(folders[0])) << "the folder goes with the IDE";

        const testsupport::ProcessResult job = box.run({"/run", box.project()});
        EXPECT_EQ(job.exitCode, 0) << job.err;
        EXPECT_EQ(job.err.find("[WARN]"), std::string::npos) << job.err;
        ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; })) << job.err;
        const std::string named = box.gameVariable(box.records()[0], "CORVEX_IDE_FOLDER");
        EXPECT_EQ(named.rfind(box.tmp() + "/corvex-" + std::to_string(::geteuid()) + "-", 0), 0u) << named;
    }
}

// A temporary folder where no folder can be made (a read-only file system, or a file, since root may write anywhere
// else): the IDE says in a yellow line why debugging is unavailable and what to do, and the job still runs the game.
TEST(TrenvioRun, WithoutAChannelFolderTheJobRunsAndSaysWhy) {
    struct Case {
        const char* what;
        int error;
    };
    for (const Case c : {Case{"read-only", EROFS}, Case{"a file", ENOTDIR}}) {
        SCOPED_TRACE(c.what);
        RunSandbox box;
        const fs::path base = box.root() / "base";
        if (c.error == ENOTDIR) {
            testsupport::writeFile(base, "");
        } else {
            ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
            fs::create_directories(base);
            // Read-only in the sandbox's own mount namespace, where Trenvio runs.
            testsupport::NamespaceFiles files(box.namespaces().holder());
            const pid_t child = ::fork();
            if (child == 0) {
                const bool ok = files.ok() && files.enter(true) &&
                                ::mount(base.c_str(), base.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                                ::mount(nullptr, base.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
                ::_exit(ok ? 0 : 1);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        testsupport::ProcessOptions options = box.options(std::chrono::milliseconds(30000));
        options.env["TMPDIR"] = base.string();
        const testsupport::ProcessResult job = runJob(box.command({"/run", box.project()}), options);
        EXPECT_EQ(job.exitCode, 0) << job.err;
        const std::string warning = "\33[1;33m[WARN]  警告：调试不可用：无法在 " + base.string() +
                                    " 中创建调试通道文件夹（" + std::strerror(c.error) + "）";
        EXPECT_NE(job.err.find(warning), std::string::npos) << job.err;
        EXPECT_NE(job.err.find("请把 TMPDIR 设为"), std::string::npos) << job.err;
        EXPECT_EQ(job.err.find("程序被占用"), std::string::npos) << job.err;
        ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; })) << job.err;
        EXPECT_EQ(box.gameVariable(box.records()[0], "CORVEX_IDE_FOLDER"), "");
    }
}

// A machine with no System V segment or semaphore left (the sandbox's IPC namespace, its limit set to what exists):
// the yellow line says what is full and how to free it, not to move TMPDIR, which cannot help; the game still runs.
TEST(TrenvioRun, AMachineOutOfSystemVObjectsIsNamedInTheWarning) {
    const struct {
        const char* what;
        const char* limit;
        const char* value;
        const char* said;
    } cases[] = {
        {"segments", "/proc/sys/kernel/shmmni", "0",
         "[WARN]  警告：调试不可用：本机的 System V 共享内存段已全部被占用（0 个，上限 kernel.shmmni = 0），"
         "无法创建调试通道的共享内存。运行游戏不受影响；请用 ipcs -m 查看、ipcrm -m 删除不再使用的共享内存段"},
        {"semaphores", "/proc/sys/kernel/sem", "250 32000 32 0",
         "[WARN]  警告：调试不可用：本机的 System V 信号量已用满（信号量集或信号量的个数已达上限 kernel.sem），"
         "无法创建调试通道的锁。运行游戏不受影响；请用 ipcs -s 查看、ipcrm -s 删除不再使用的信号量"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunSandbox box;
        ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
        if (!box.namespaces().inIpcNamespace([&] {
                std::ofstream limit(c.limit);
                limit << c.value << '\n';
                limit.close();
                return limit.good();
            }))
            GTEST_SKIP() << "the IPC namespace's limits cannot be set here";
        const testsupport::ProcessResult job = box.run({"/run", box.project()});
        EXPECT_EQ(job.exitCode, 0) << job.err;
        EXPECT_NE(job.err.find(c.said), std::string::npos) << job.err;
        EXPECT_EQ(job.err.find("TMPDIR"), std::string::npos) << job.err;
        ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; })) << job.err;
    }
}

// Another user holds the socket's old place in the shared temporary folder: the IDE listens in its private folder
// instead, where this user's programs reach it and the other user can neither listen first nor connect.
TEST(TrenvioRun, LocalSocketLivesInThePrivateFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "acts as another user, which needs root";
    RunSandbox box;
    ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
    box.shareTmp();
    const uid_t user = 54322;  // the IDE's user: not root, so the sticky folder protects the other user's socket
    for (const char* folder : {"bin", "bin/runs", "home", "work"})
        if (fs::exists(box.root() / folder)) ::chown((box.root() / folder).c_str(), user, user);
    auto bindAt = [](const std::string& path) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    };
    const std::string oldSocket = box.tmp() + "/trenviosocket_u" + std::to_string(user);
    ASSERT_TRUE(box.asAnotherUser([&] { return bindAt(oldSocket); }));

    testsupport::ProcessOptions window = box.options(std::chrono::milliseconds(60000));
    window.env["QT_QPA_PLATFORM"] = "offscreen";
    const std::string id = std::to_string(user);
    std::vector<std::string> argv{"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    for (const std::string& arg : box.command({})) argv.push_back(arg);
    testsupport::Process ide(argv, window);
    std::vector<std::string> folders;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        folders = channelFolders(box, user);
        return (folders.size() == 1 && fs::is_socket(folders[0] + "/trenviosocket")) || !ide.running();
    })) << ide.errSoFar();
    ASSERT_TRUE(ide.running()) << ide.errSoFar();
    const std::string socket = folders[0] + "/trenviosocket";
    struct stat info {};
    ASSERT_EQ(::lstat(folders[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(ide.errSoFar().find("本地套接字"), std::string::npos) << ide.errSoFar();

    auto connectTo = [](const std::string& path, const char* text) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        if (connected && text) (void)!::write(fd, text, std::strlen(text));
        if (fd >= 0) ::close(fd);
        return connected;
    };
    EXPECT_FALSE(box.asAnotherUser([&] { return connectTo(socket, "from the other user"); }));
    ASSERT_TRUE(connectTo(socket, "from this user"));
    EXPECT_TRUE(testsupport::waitUntil([&] {
        return ide.errSoFar().find("from this user") != std::string::npos || !ide.running();
    })) << ide.errSoFar();
    EXPECT_EQ(ide.errSoFar().find("from the other user"), std::string::npos);
    ide.kill(SIGTERM);
    EXPECT_EQ(ide.wait().exitCode, 0);
}

// Two IDEs in two pid namespaces share one temporary folder, as containers sharing /tmp do: neither sees the other's
// process, yet the second leaves the first one's channel alone, which its games still reach. The folder of an IDE
// that was killed still goes at the next start.
TEST(TrenvioRun, AnIdeInAnotherPidNamespaceLeavesALiveIdesChannelAlone) {
    RunSandbox box;
    ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
    testsupport::ProcessOptions window = box.options(std::chrono::milliseconds(60000));
    window.env["QT_QPA_PLATFORM"] = "offscreen";
    // An IDE in a pid namespace of its own inside the sandbox's; killed when its unshare is.
    const auto startIde = [&](bool ownPidNamespace) {
        std::vector<std::string> argv;
        if (ownPidNamespace) argv = {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
        for (const std::string& arg : box.command({})) argv.push_back(arg);
        return std::make_unique<testsupport::Process>(argv, window);
    };
    // Waits for the channel folder of a new IDE, with its socket; "" when the IDE ended first.
    std::vector<std::string> known;
    const auto newFolder = [&](testsupport::Process& ide) {
        std::string found;
        testsupport::waitUntil([&] {
            for (const std::string& folder : channelFolders(box, ::geteuid()))
                if (std::find(known.begin(), known.end(), folder) == known.end() &&
                    fs::is_socket(folder + "/trenviosocket"))
                    found = folder;
            return !found.empty() || !ide.running();
        });
        known.push_back(found);
        return found;
    };
    const auto reachable = [&](const std::string& folder) {
        return box.namespaces().inIpcNamespace([&] {
            ::setenv(platform::kChannelFolderVariable, folder.c_str(), 1);
            platform::SharedBlock block;
            if (!block.attach("game_corvex") || !block.lock()) return false;
            block.unlock();
            return true;
        });
    };

    auto first = startIde(false);
    const std::string firstFolder = newFolder(*first);
    ASSERT_FALSE(firstFolder.empty()) << first->errSoFar();
    auto second = startIde(true);
    const std::string secondFolder = newFolder(*second);
    ASSERT_FALSE(secondFolder.empty()) << second->errSoFar();
    EXPECT_TRUE(fs::is_socket(firstFolder + "/trenviosocket")) << "the live IDE's channel folder was removed";
    EXPECT_TRUE(reachable(firstFolder));
    EXPECT_TRUE(reachable(secondFolder));

    // unshare ignores SIGTERM; its IDE is killed when it ends, and the IDE's lock on the folder goes with it.
    second->kill(SIGKILL);
    second->wait();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const int fd = ::open((secondFolder + "/owner").c_str(), O_RDONLY | O_CLOEXEC);
        const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return free;
    }));
    auto third = startIde(true);
    ASSERT_FALSE(newFolder(*third).empty()) << third->errSoFar();
    EXPECT_FALSE(fs::exists(secondFolder)) << "the killed IDE's folder stayed";
    EXPECT_TRUE(reachable(firstFolder));
    first->kill(SIGTERM);
    const testsupport::ProcessResult ended = first->wait();
    EXPECT_EQ(ended.exitCode, 0) << ended.err;
    EXPECT_FALSE(fs::exists(firstFolder));
}

namespace {

// The rows of /proc/sysvipc/<table> ("sem", "shm") of this process's IPC namespace, each split into its fields.
std::vector<std::vector<unsigned long long>> ipcTable(const char* table) {
    std::istringstream text(testsupport::readFile(std::string("/proc/sysvipc/") + table));
    std::string line;
    std::getline(text, line);  // the heading
    std::vector<std::vector<unsigned long long>> rows;
    while (std::getline(text, line)) {
        std::istringstream fields(line);
        std::vector<unsigned long long> row;
        long long value = 0;
        while (fields >> value) row.push_back(static_cast<unsigned long long>(value));
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

// Another user watches the public table of locks while the IDE starts and, as each new lock of the IDE's appears,
// places segments at the keys beside it, where the block's segment key is. The IDE never meets a segment it did not
// make: its blocks are made, or its warning names the other user as the cause; it attaches none of the other user's.
TEST(TrenvioRun, SegmentsPlacedBesideANewLockDoNotTakeTheBlocks) {
    if (::geteuid() != 0) GTEST_SKIP() << "acts as another user, which needs root";
    RunSandbox box;
    ASSERT_TRUE(box.namespaces().ok()) << box.namespaces().error();
    const fs::path marks = box.root() / "marks";
    fs::create_directories(marks);
    fs::permissions(box.root(), fs::perms::others_exec, fs::perm_options::add);
    fs::permissions(marks, fs::perms::all, fs::perm_options::replace);
    const uid_t other = 54321, ide = ::geteuid();

    testsupport::NamespaceFiles files(box.namespaces().holder());
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        if (!files.ok() || !files.enter(false) || ::setgroups(0, nullptr) != 0 ||
            ::setresgid(other, other, other) != 0 || ::setresuid(other, other, other) != 0)
            ::_exit(1);
        std::vector<unsigned long long> seen;
        for (int handled = 0; handled < 2;) {
            for (const auto& row : ipcTable("sem")) {
                // key semid perms nsems uid ...
                if (row.size() < 5 || row[4] != ide) continue;
                if (std::find(seen.begin(), seen.end(), row[1]) != seen.end()) continue;
                seen.push_back(row[1]);
                const key_t key = static_cast<key_t>(row[0]);
                for (int offset = -8; offset <= 8; ++offset) {
                    const key_t near = static_cast<key_t>((key & ~0xffff) | ((key + offset) & 0xffff));
                    if (near != key) ::shmget(near, 4096, IPC_CREAT | IPC_EXCL | 0666);
                }
                testsupport::writeFile(marks / std::to_string(++handled), "");
            }
            ::usleep(100);
        }
        ::_exit(0);
    }
    testsupport::ProcessOptions options = box.options(std::chrono::milliseconds(60000));
    options.env["LD_PRELOAD"] = LOCK_PAUSE_SHIM;
    options.env["LOCK_PAUSE_DIR"] = marks.string();
    const testsupport::ProcessResult job = runJob(box.command({"/run", box.project()}), options);
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, nullptr, 0);

    EXPECT_EQ(job.exitCode, 0) << job.err;
    EXPECT_TRUE(fs::exists(marks / "1")) << "the other user never saw a lock";
    EXPECT_EQ(job.err.find("QSharedMemory"), std::string::npos) << job.err;
    EXPECT_EQ(job.err.find("already exists"), std::string::npos) << job.err;
    const size_t warning = job.err.find("[WARN]");
    if (warning != std::string::npos) {
        EXPECT_EQ(job.err.find("警告：调试不可用：调试通道的共享内存被另一个用户（uid 54321）占用", warning),
                  warning + std::strlen("[WARN]  "))
            << job.err;
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; })) << job.err;
    EXPECT_TRUE(box.namespaces().inIpcNamespace([&] {
        int placed = 0;
        for (const auto& row : ipcTable("shm")) {
            // key shmid perms size cpid lpid nattch uid gid cuid cgid atime ...
            if (row.size() < 12 || row[7] != other) continue;
            ++placed;
            if (row[6] != 0 || row[11] != 0) return false;
        }
        return placed > 0;
    })) << "a segment of the other user's was attached, or none was placed";
}

// The scene check refuses only what the game would refuse, and its advice names only files that exist. The scene Main
// has no script of its own: main.js declaring its class runs, as do two plain var declarations of it; a class that two
// scripts declare (one of them with class, let or const) or a script declaring the compiled class stops the job.
TEST(TrenvioRun, SceneCheckRefusesOnlyWhatTheGameWould) {
    const struct {
        const char* lib;
        const char* main;
        const char* line;  // the red line; none when the game starts
    } cases[] = {
        {"", "class Main extends MainUI {}\n", nullptr},
        {"var Main = 1;\n", "var Main = 2;\n", nullptr},
        {"var Main = 1;\n", "class Main extends MainUI {}\n",
         "错误：场景文件 scene/Main.scene 的类 Main 在脚本 lib.js 和 main.js "
         "中都有声明，请改掉其中一个脚本中的这个名称"},
        {"", "class MainUI {}\n",
         "错误：场景文件 scene/Main.scene 的类 MainUI 已在脚本 main.js 中声明，请改掉脚本 main.js 中的这个名称"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lib) + c.main);
        RunSandbox box;
        const fs::path project = box.root() / "games 50%41+x/colours";
        fs::rename(project / "scene/main.scene", project / "scene/Main.scene");
        testsupport::writeFile(project / "lib.js", c.lib);
        testsupport::writeFile(project / "main.js", std::string(c.main) + "game.init();\ngame.run();\n");
        testsupport::writeFile(
            project / "colours.gmp",
            R"({"proName":"colours","file":{"n":["lib.js","main.js"]},"scene":{"name":["Main.scene"]}})");
        const testsupport::ProcessResult result = box.run({"/run", box.project()});
        if (!c.line) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err.find("[ERROR]"), std::string::npos) << result.err;
            // The job is closed once the start is said; the stand-in writes its record in its own time.
            EXPECT_TRUE(testsupport::waitUntil([&] { return box.records().size() == 1; })) << result.err;
            continue;
        }
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("\33[1;31m[ERROR] " + std::string(c.line) + "\33[0m"), std::string::npos)
            << result.err;
        EXPECT_TRUE(box.records().empty());
    }
}

// A stored project whose scene classes would take a name a game script finds defined (the engine's, the language's,
// another scene's): the job ends with the red line naming the scene files and the script to delete, and no game
// starts.
TEST(TrenvioRun, RunJobWithASceneWhoseClassIsTakenEndsWithTheError) {
    const struct {
        std::vector<std::string> scenes;
        std::string line;
    } cases[] = {
        {{"game"}, "场景文件 scene/game.scene 不可用：类 Game 与引擎定义的 Game 同名，请在工程树中删除脚本 game.js"},
        {{"map"}, "场景文件 scene/map.scene 不可用：类 Map 与 JavaScript 定义的 Map 同名，请在工程树中删除脚本 map.js"},
        {{"level", "Level"},
         "场景文件 scene/level.scene 与 scene/Level.scene 都声明类 Level，请在工程树中删除其中一个场景的脚本（level.js "
         "或 "
         "Level.js），该场景随之移除"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        RunSandbox box;
        const fs::path project = box.root() / "games 50%41+x/colours";
        std::string names, paths, files;
        for (const std::string& scene : c.scenes) {
            names += (names.empty() ? "\"" : ",\"") + scene + ".scene\"";
            paths += (paths.empty() ? "\"" : ",\"") + scene + ".scene\":\"" + scene + ".js\"";
            files += "\"" + scene + ".js\",";
            fs::copy_file(project / "scene/main.scene", project / "scene" / (scene + ".scene"));
            std::string className = scene;
            className[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(className[0])));
            testsupport::writeFile(project / (scene + ".js"),
                                   "class " + className + " extends " + className + "UI {}\n");
        }
        fs::remove(project / "scene/main.scene");
        testsupport::writeFile(project / "colours.gmp", R"({"proName":"colours","file":{"n":[)" + files +
                                                            R"("main.js"]},"scene":{"name":[)" + names +
                                                            R"(],"path":{)" + paths + "}}}");
        const testsupport::ProcessResult result = box.run({"/run", box.project()});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find("\33[1;31m[ERROR] 错误：" + c.line), std::string::npos) << result.err;
        EXPECT_TRUE(box.records().empty());
    }
}

namespace {

// The pid (in this process's view) of the running game started from the sandbox's own runtime; 0 when none runs.
pid_t sandboxGame(const testsupport::TrenvioSandbox& box) {
    const std::string runtime = (box.bin() / "Corvex").string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::error_code error;
        if (fs::read_symlink(entry.path() / "exe", error) != runtime) continue;
        const std::string stat = testsupport::readFile(entry.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z') return std::stoi(name);
    }
    return 0;
}

// Whether the process has a segment of a key attached, as the channel's are (the display's shared images are
// private: their key is 0).
bool holdsASegment(pid_t pid) {
    std::istringstream maps(testsupport::readFile("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find("/SYSV");
        if (at != std::string::npos && line.compare(at, 13, "/SYSV00000000") != 0) return true;
    }
    return false;
}

}  // namespace

// A game that outlives its IDE (a "/run", then the IDE closed while the game runs, then the game killed), in a debug
// and a release run, start after start: the game leaves the channel as soon as its IDE is gone, and once the next IDE
// has started nothing of the channels is left, neither a folder nor a key file, a lock or a segment (the sandbox's IPC
// namespace holds only this test's objects). TRENVIO_TEST_STARTS sets the starts per mode (3 by default).
TEST(TrenvioRun, AGameThatOutlivesItsIdeLeavesNothingOfTheChannel) {
    testsupport::TrenvioSandbox box;
    if (!box.namespaces().ok()) GTEST_SKIP() << "counts the System V objects of a private IPC namespace";
    testsupport::XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    fs::copy_file(testsupport::corvexBinary(), box.bin() / "Corvex");
    const fs::path game = box.root() / "games/Outlive";
    ASSERT_EQ(runJob(box.command({"/c", game.string()}), box.options(std::chrono::milliseconds(30000))).exitCode, 0);
    testsupport::writeFile(game / "main.js",
                           "game.init();\ngame.pushScene(new Scene());\nlog('window up');\ngame.run();\n");
    testsupport::ProcessOptions options = box.options(std::chrono::milliseconds(60000));
    options.env["DISPLAY"] = xvfb.display();
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    options.env["ALSOFT_DRIVERS"] = "null";
    // The debug runs need no DevTools browser beside them.
    options.env["CORVEX_CHROME"] = (box.root() / "no-browser").string();
    const char* startsText = std::getenv("TRENVIO_TEST_STARTS");
    const int starts = startsText ? std::max(1, std::atoi(startsText)) : 3;

    for (const bool release : {false, true}) {
        for (int start = 1; start <= starts; ++start) {
            SCOPED_TRACE(std::string(release ? "release" : "debug") + " start " + std::to_string(start));
            std::vector<std::string> args{"/run"};
            if (release) args.push_back("/r");
            args.push_back((game / "Outlive.gmp").string());
            testsupport::Process ide(box.command(args), options);
            const bool up = testsupport::waitUntil(
                [&] {
                    ide.pollOutput(50);
                    return ide.outSoFar().find("window up") != std::string::npos || !ide.running();
                },
                std::chrono::milliseconds(30000));
            ASSERT_TRUE(up && ide.running()) << ide.outSoFar() << ide.errSoFar();
            pid_t runner = 0;
            ASSERT_TRUE(testsupport::waitUntil([&] { return (runner = sandboxGame(box)) != 0 && holdsASegment(runner); }))
                << "the game never joined the channel\n"
                << ide.errSoFar();
            ide.kill(SIGTERM);
            EXPECT_FALSE(ide.wait().timedOut);
            EXPECT_TRUE(testsupport::waitUntil([&] { return !holdsASegment(runner); }))
                << "the game still holds its ended IDE's blocks";
            ::kill(runner, SIGKILL);
            ASSERT_TRUE(testsupport::waitUntil([&] { return sandboxGame(box) == 0; }));
        }
    }

    // The next IDE's start clears whatever is left; its own channel goes when it closes.
    testsupport::Process next(box.command({}), options);
    std::vector<std::string> folders;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            folders = channelFolders(box.tmp(), ::geteuid());
            return (folders.size() == 1 && fs::is_socket(folders[0] + "/trenviosocket")) || !next.running();
        },
        std::chrono::milliseconds(30000)))
        << ::testing::PrintToString(folders) << next.errSoFar();
    next.kill(SIGTERM);
    EXPECT_EQ(next.wait().exitCode, 0);
    EXPECT_TRUE(channelFolders(box.tmp(), ::geteuid()).empty())
        << ::testing::PrintToString(channelFolders(box.tmp(), ::geteuid()));
    EXPECT_TRUE(box.namespaces().inIpcNamespace([] {
        const size_t semaphores = ipcTable("sem").size(), segments = ipcTable("shm").size();
        if (semaphores + segments) std::fprintf(stderr, "left: %zu locks, %zu segments\n", semaphores, segments);
        return semaphores + segments == 0;
    })) << "System V locks or segments were left";
}
