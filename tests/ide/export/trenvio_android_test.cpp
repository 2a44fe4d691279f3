// The real Trenvio's Android jobs: "/bk" with a packaging environment whose Cordova is a stub and whose Gradle is a
// fake, and "/gks" with an empty environment folder (the system's keytool).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/ide/export/engine_stand_in.h"
#include "tests/ide/export/export_sandbox.h"
#include "tests/ide/export/real_keystore.h"
#include "tests/ide/export/secret_scan.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/other_user.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::readFile;

namespace {

void executable(const fs::path& file, const std::string& script) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << script;
    ::chmod(file.c_str(), 0755);
}

// A Cordova that makes what "create" and "platform add" leave behind, in the environment folder `env`.
void stubCordova(const fs::path& env) {
    executable(env / "PortableNode/npm-global/bin/cordova", R"(#!/bin/sh
case "$1" in
create) mkdir -p "$2/www"; printf '<widget id="%s">\n</widget>\n' "$3" > "$2/config.xml";;
platform) mkdir -p platforms/android/app/src/main;;
esac
)");
}

// A copy of Trenvio with the page template beside it, a private HOME, TMPDIR and working folder, no display.
class Sandbox : public ExportSandbox {
public:
    Sandbox() : ExportSandbox("android/droid") {
        fs::copy(fs::path(testsupport::corvexBinary()).parent_path() / "CreateHtml", bin() / "CreateHtml",
                 fs::copy_options::recursive);
        exporttest::standInBrowserEngine(bin());
    }
    ProcessResult run(const std::vector<std::string>& args, std::map<std::string, std::string> extraEnv = {}) const {
        ProcessOptions options = this->options(std::chrono::milliseconds(90000));
        options.env.insert(extraEnv.begin(), extraEnv.end());
        return runAlone(args, options);
    }
};

TEST(TrenvioAndroid, DebugPackageJobPutsThePackageInTheExportFolder) {
    Sandbox sandbox;
    const fs::path env = sandbox.bin() / "CreateAndroid";
    stubCordova(env);
    executable(env / "gradle/bin/gradle", R"(#!/bin/sh
mkdir -p app/build/outputs/apk/debug && echo "$*" > app/build/outputs/apk/debug/app-debug.apk
)");
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/bk", sandbox.project(), exports.string(), "/d"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("droid 生成安卓 Debug 测试版 [横屏] 应用（apk）成功！"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(exports / "droid_Android/app-debug.apk"), "assembleDebug --no-daemon\n");
    EXPECT_NE(readFile(env / "MyApp/www/runjs.js").find("log('droid');"), std::string::npos);
}

using testsupport::kFusePassthrough;

// On a share that shows every entry as another user's (sshfs without idmap, NFS with squashing), the package's
// folder is made there, and the next package goes into it.
TEST(TrenvioAndroid, PackageFolderOnAShareThatShowsItAsAnothersIsMadeAndUsedAgain) {
    testsupport::TempDir share;
    fs::create_directories(share.path() / "server");
    fs::create_directories(share.path() / "mnt");
    testsupport::FuseMount mount(kFusePassthrough, share.str() + "/server", share.str() + "/mnt",
                                 std::vector<std::string>{"--owner=" + std::to_string(testsupport::kOtherUser)});
    if (!mount.mounted()) GTEST_SKIP() << mount.skipReason();
    Sandbox sandbox;  // made after the mount, so that its mount namespace holds it
    const fs::path env = sandbox.bin() / "CreateAndroid";
    stubCordova(env);
    executable(env / "gradle/bin/gradle", R"(#!/bin/sh
mkdir -p app/build/outputs/apk/debug && echo "$*" > app/build/outputs/apk/debug/app-debug.apk
)");
    const fs::path exports = share.path() / "mnt/exports";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const ProcessResult r = sandbox.run({"/bk", sandbox.project(), exports.string(), "/d"});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("droid 生成安卓 Debug 测试版 [横屏] 应用（apk）成功！"), std::string::npos) << r.err;
        EXPECT_EQ(readFile(exports / "droid_Android/app-debug.apk"), "assembleDebug --no-daemon\n");
        struct stat info {};
        ASSERT_EQ(::stat((exports / "droid_Android").c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, testsupport::kOtherUser);
    }
}

// What a release build's passwords pass through: the environment of the build's Gradle and nothing on disk. The
// files of the sandbox that hold `secret`, leaving out the test's own records (named "seen.*").
std::string passwordsOnDisk(const Sandbox& sandbox, const std::string& secret) {
    std::string kept;
    std::istringstream lines(exporttest::filesHolding(sandbox.path(), secret));
    for (std::string line; std::getline(lines, line);)
        if (fs::path(line).filename().string().rfind("seen.", 0) != 0) kept += line + "\n";
    return kept;
}

// Gradle's launcher is a sh script, and sh passes no environment name with a dot to the Java it starts: a release
// build's passwords reach Gradle in its environment, through an init script in a folder of the owner's alone, and
// are on no command line and in no file.
TEST(TrenvioAndroid, ReleasePackageJobSignsThroughTheEnvironment) {
    Sandbox sandbox;
    const fs::path env = sandbox.bin() / "CreateAndroid";
    stubCordova(env);
    // What the launcher's Java would see: the environment of a child of sh, the files and the command line.
    const fs::path seen = sandbox.path() / "seen";
    executable(env / "gradle/bin/gradle", "#!/bin/sh\nseen='" + seen.string() + R"('
env > "$seen.env"
echo "$*" > "$seen.args"
for a; do case "$a" in *.gradle) cat "$a" > "$seen.init";; esac; done
mkdir -p app/build/outputs/apk/release && echo apk > app/build/outputs/apk/release/app-release.apk
)");
    const fs::path keystore = sandbox.path() / "keys/release.jks";
    // Keystores take ASCII passwords only.
    const std::string password = " pa:s=s#!\\1 ";
    ASSERT_TRUE(exporttest::copyKeystore(keystore, password, "rel"));
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run(
        {"/bk", sandbox.project(), exports.string(), "/r", "--keystore", keystore.string(), "--alias", "rel"},
        {{"TRENVIO_STOREPASS", password}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readFile(exports / "droid_Android/app-release.apk"), "apk\n");
    EXPECT_NE(readFile(fs::path(seen.string() + ".env")).find("\nTRENVIO_SIGNING_PASSWORD=" + password + "\n"),
              std::string::npos);
    const std::string args = readFile(fs::path(seen.string() + ".args"));
    EXPECT_EQ(args.rfind("assembleRelease --no-daemon --init-script " + (sandbox.bin() / ".signing-").string(), 0), 0)
        << args;
    EXPECT_NE(args.find("/signing.gradle -Pandroid.injected.signing.store.file=" + keystore.string() +
                        " -Pandroid.injected.signing.key.alias=rel\n"),
              std::string::npos)
        << args;
    EXPECT_NE(readFile(fs::path(seen.string() + ".init")).find("System.getenv('TRENVIO_SIGNING_PASSWORD')"),
              std::string::npos);
    EXPECT_NE(readFile(env / "MyApp/platforms/android/gradle.properties").find("cdvVersionCode=1\n"),
              std::string::npos);
    EXPECT_EQ(passwordsOnDisk(sandbox, "pa:s=s"), "");
    EXPECT_EQ(r.err.find("pa:s=s"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("pa:s=s"), std::string::npos) << r.out;
}

// A release build ended from outside: the IDE killed (SIGKILL) or the batch job terminated (SIGTERM, as `timeout`
// does) while Gradle or Cordova builds. No password is left on disk once the job has ended, at the latest once the
// IDE starts again; a terminated job ends its build's tools first. Each case is a test of its own: each runs two jobs.
struct EndedFromOutside {
    const char* name;
    bool gradle;  // else Cordova builds
    int signal;
};

class TrenvioAndroidEnded : public ::testing::TestWithParam<EndedFromOutside> {};

INSTANTIATE_TEST_SUITE_P(TrenvioAndroid, TrenvioAndroidEnded,
                         ::testing::Values(EndedFromOutside{"GradleIdeKilled", true, SIGKILL},
                                           EndedFromOutside{"CordovaIdeKilled", false, SIGKILL},
                                           EndedFromOutside{"GradleBatchJobTerminated", true, SIGTERM},
                                           EndedFromOutside{"CordovaBatchJobTerminated", false, SIGTERM}),
                         [](const ::testing::TestParamInfo<EndedFromOutside>& info) { return info.param.name; });

TEST_P(TrenvioAndroidEnded, AReleaseBuildEndedFromOutsideLeavesNoPasswordOnDisk) {
    const EndedFromOutside& c = GetParam();
    {
        Sandbox sandbox;
        const fs::path env = sandbox.bin() / "CreateAndroid";
        const fs::path started = sandbox.path() / "seen.started";
        const fs::path lock = sandbox.path() / "seen.lock";
        testsupport::writeFile(lock, "");
        // The build runs until it is ended, holding a lock for as long as any of its processes lives; Cordova leaves
        // its signing properties in the platform folder, as cordova-android does.
        const fs::path group = sandbox.path() / "seen.group";
        const std::string build = "echo $$ > '" + group.string() + "'\ntouch '" + started.string() + "'\nexec flock '" +
                                  lock.string() + "' sleep 120\n";
        executable(env / "PortableNode/npm-global/bin/cordova", R"(#!/bin/sh
case "$1" in
create) mkdir -p "$2/www"; printf '<widget id="%s">\n</widget>\n' "$3" > "$2/config.xml";;
platform) mkdir -p platforms/android/app/src/main;;
build) for a; do case "$a" in --buildConfig=*) cat "${a#--buildConfig=}" > platforms/android/release-signing.properties;; esac; done
)" + build + R"(;;
esac
)");
        if (c.gradle) executable(env / "gradle/bin/gradle", "#!/bin/sh\n" + build);
        const fs::path keystore = sandbox.path() / "keys/release.jks";
        const std::string password = "pw-leftover-42";
        ASSERT_TRUE(exporttest::copyKeystore(keystore, password, "rel"));
        ProcessOptions options = sandbox.options(std::chrono::milliseconds(90000));
        options.env["TRENVIO_STOREPASS"] = password;
        testsupport::Process ide(sandbox.command({"/bk", sandbox.project(), (sandbox.path() / "exports").string(), "/r",
                                                  "--keystore", keystore.string(), "--alias", "rel"}),
                                 options);
        ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(started) || !ide.running(); },
                                           std::chrono::milliseconds(60000)));
        ASSERT_TRUE(ide.running()) << ide.errSoFar();
        ide.kill(c.signal);
        const ProcessResult ended = ide.wait();
        if (c.signal == SIGTERM) {
            EXPECT_EQ(ended.exitCode, 1) << ended.err;
            EXPECT_NE(ended.err.find("apk：打包已停止"), std::string::npos) << ended.err;
            // No process of the build is left.
            const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_TRUE(testsupport::waitUntil([&] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }));
            ::close(fd);
            EXPECT_EQ(passwordsOnDisk(sandbox, password), "");
        }
        // The next start of the IDE, whatever its job.
        const ProcessResult next = sandbox.run({"/c", (sandbox.path() / "projects/Next").string()});
        EXPECT_EQ(next.exitCode, 0) << next.err;
        EXPECT_EQ(passwordsOnDisk(sandbox, password), "");
        // A killed IDE's build goes on; without the sandbox's pid namespace, whose end ends it, it is ended here.
        if (!sandbox.namespaces().ok() && fs::exists(group)) ::kill(-std::stoi(readFile(group)), SIGKILL);
    }
}

// "/ba" of a release: its Android step checks the signing with keytool before Cordova makes anything; a wrong password
// ends the step with keytool's reason.
TEST(TrenvioAndroid, AllPlatformReleaseRefusesAWrongPasswordBeforeBuilding) {
    Sandbox sandbox;
    const fs::path calls = sandbox.path() / "seen.calls";
    executable(sandbox.bin() / "CreateAndroid/PortableNode/npm-global/bin/cordova",
               "#!/bin/sh\necho \"$*\" >> '" + calls.string() + "'\n");
    const fs::path keystore = sandbox.path() / "keys/release.jks";
    ASSERT_TRUE(exporttest::copyKeystore(keystore, "right-pw1", "rel"));
    const ProcessResult r = sandbox.run({"/ba", sandbox.project(), (sandbox.path() / "all").string(), "/r",
                                         "--keystore", keystore.string(), "--alias", "rel"},
                                        {{"TRENVIO_STOREPASS", "wrong-pw1"}});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("apk：签名检查未通过，未开始打包：keytool 不接受签名证书、密码或别名（退出码 1）"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("keystore password was incorrect"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("droid 生成安卓 Release 正式版 [横屏] 应用（apk）失败！"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(calls));
}

// "/ba" of a release ended while Cordova builds: the build's processes end, no file keeps the password (what
// Cordova wrote with it was the owner's alone meanwhile), and the export folder keeps its earlier package with a
// note that no new one was made.
TEST(TrenvioAndroid, AllPlatformReleaseEndedDuringTheBuildKeepsTheEarlierPackage) {
    Sandbox sandbox;
    const fs::path started = sandbox.path() / "seen.started";
    const fs::path lock = sandbox.path() / "seen.lock";
    const fs::path mode = sandbox.path() / "seen.mode";
    testsupport::writeFile(lock, "");
    executable(sandbox.bin() / "CreateAndroid/PortableNode/npm-global/bin/cordova", R"(#!/bin/sh
case "$1" in
create) mkdir -p "$2/www"; printf '<widget id="%s">\n</widget>\n' "$3" > "$2/config.xml";;
platform) mkdir -p platforms/android/app/src/main;;
build) for a; do case "$a" in --buildConfig=*) cat "${a#--buildConfig=}" > platforms/android/release-signing.properties;; esac; done
  stat -c %a platforms/android/release-signing.properties > ')" + mode.string() + R"('
  touch ')" + started.string() + R"('
  exec flock ')" + lock.string() + R"(' sleep 120;;
esac
)");
    const fs::path keystore = sandbox.path() / "keys/release.jks";
    const std::string password = "pw-ended-77";
    ASSERT_TRUE(exporttest::copyKeystore(keystore, password, "rel"));
    const fs::path output = sandbox.path() / "all/droid_Android";
    testsupport::writeFile(output / "app-release.apk", "older");
    ProcessOptions options = sandbox.options(std::chrono::milliseconds(90000));
    options.env["TRENVIO_STOREPASS"] = password;
    testsupport::Process ide(sandbox.command({"/ba", sandbox.project(), (sandbox.path() / "all").string(), "/r",
                                              "--keystore", keystore.string(), "--alias", "rel"}),
                             options);
    ASSERT_TRUE(testsupport::waitUntil([&] { return fs::exists(started) || !ide.running(); },
                                       std::chrono::milliseconds(60000)));
    ASSERT_TRUE(ide.running()) << ide.errSoFar();
    ide.kill(SIGTERM);
    const ProcessResult ended = ide.wait();
    EXPECT_EQ(ended.exitCode, 1) << ended.err;
    EXPECT_NE(ended.err.find("apk：打包已停止"), std::string::npos) << ended.err;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }));
    ::close(fd);
    EXPECT_EQ(passwordsOnDisk(sandbox, password), "");
    EXPECT_EQ(readFile(mode), "600\n");
    EXPECT_EQ(readFile(output / "app-release.apk"), "older");
    EXPECT_NE(readFile(output / "未生成新安装包.txt").find("app-release.apk"), std::string::npos);
}

// The package's web content is the page: without the engine's browser build the job fails naming the missing file,
// before Cordova makes a project. The output folder goes with the failure when the job made it, and stays when it was
// there before.
TEST(TrenvioAndroid, PackageWithoutTheBrowserEngineFailsNamingIt) {
    Sandbox sandbox;
    const fs::path env = sandbox.bin() / "CreateAndroid";
    executable(env / "PortableNode/npm-global/bin/cordova",
               "#!/bin/sh\ncase \"$1\" in create) mkdir -p \"$2/www\";; esac\n");
    fs::remove(sandbox.bin() / "CreateHtml/corvex.wasm");
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/bk", sandbox.project(), exports.string(), "/d"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("[ERROR] 错误：缺少浏览器引擎文件，导出的游戏无法启动：" +
                         (sandbox.bin() / "CreateHtml/corvex.wasm").string()),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("droid 生成安卓 Debug 测试版 [横屏] 应用（apk）失败！"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[SUCCESS]"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(env / "MyApp"));
    EXPECT_TRUE(fs::is_directory(exports));
    EXPECT_FALSE(fs::exists(exports / "droid_Android"));

    fs::create_directories(exports / "droid_Android");
    const ProcessResult again = sandbox.run({"/bk", sandbox.project(), exports.string(), "/d"});
    EXPECT_EQ(again.exitCode, 1) << again.err;
    EXPECT_TRUE(fs::is_directory(exports / "droid_Android"));
}

// An Android export whose packaging environment cannot be downloaded (the update server does not answer) says that
// it stopped and why, ends with exit code 1 and leaves no empty output folder.
TEST(TrenvioAndroid, ExportStopsWhenTheEnvironmentCannotBeDownloaded) {
    Sandbox sandbox;
    testsupport::writeFile(sandbox.root() / "work/config.ini",
                           "[update]\nhost=127.0.0.1:" + std::to_string(testsupport::closedPort()) + "\n");
    const fs::path exports = sandbox.path() / "exports";
    const ProcessResult r = sandbox.run({"/bk", sandbox.project(), exports.string(), "/d"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("[ERROR] 错误：安卓导出已停止：无法获取安卓打包环境（更新失败"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(exports));
    EXPECT_FALSE(fs::exists(exports / "droid_Android"));
    EXPECT_FALSE(fs::exists(sandbox.bin() / "CreateAndroid"));
    EXPECT_EQ(r.err.find("[SUCCESS]"), std::string::npos) << r.err;
}

TEST(TrenvioAndroid, KeystoreJobWithAnEmptyEnvironmentUsesTheSystemKeytool) {
    Sandbox sandbox;
    fs::create_directories(sandbox.bin() / "CreateAndroid");
    const fs::path keystore = sandbox.path() / "keys/release.jks";
    fs::create_directories(keystore.parent_path());
    const ProcessResult r =
        sandbox.run({"/gks", "--keystore", keystore.string(), "--alias", "release_key", "--name", "Demo"},
                    {{"TRENVIO_STOREPASS", "secret66"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("正在生成：安卓证书"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" 生成安卓证书完成"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("secret66"), std::string::npos);
    EXPECT_EQ(r.out.find("secret66"), std::string::npos);
    ASSERT_TRUE(fs::exists(keystore));
    ProcessOptions options;
    options.env = {{"P", "secret66"}};
    const ProcessResult list =
        testsupport::runProcess({"keytool", "-list", "-keystore", keystore.string(), "-storepass:env", "P"}, options);
    EXPECT_NE(list.out.find("release_key"), std::string::npos) << list.out;
}

// A batch job shows no window, so nothing listens on the IDE's local socket: the keystore job's tool, run while the
// job is under way, finds the IDE's channel folder without "trenviosocket".
TEST(TrenvioAndroid, BatchJobListensOnNoLocalSocket) {
    Sandbox sandbox;
    executable(sandbox.bin() / "CreateAndroid/jdk/bin/keytool", R"(#!/bin/sh
seen="$(dirname "$0")/seen"
test -d "$CORVEX_IDE_FOLDER" && echo "channel folder" > "$seen"
ls -A "$CORVEX_IDE_FOLDER" >> "$seen"
)");
    const fs::path keystore = sandbox.path() / "keys/release.jks";
    const ProcessResult r =
        sandbox.run({"/gks", "--keystore", keystore.string(), "--alias", "release_key", "--name", "Demo"},
                    {{"TRENVIO_STOREPASS", "secret66"}});
    const std::string seen = readFile(sandbox.bin() / "CreateAndroid/jdk/bin/seen");
    EXPECT_EQ(seen.rfind("channel folder\n", 0), 0u) << seen << r.err;
    EXPECT_EQ(seen.find("trenviosocket"), std::string::npos) << seen;
    EXPECT_EQ(r.err.find("本地套接字"), std::string::npos) << r.err;
}

TEST(TrenvioAndroid, MissingFolderOrKeystorePathEndsTheRun) {
    const struct {
        const char* name;
        std::vector<std::string> args;  // after the project path where one is given
        bool withProject;
        const char* said;
    } cases[] = {
        {"/bk without a folder", {"/bk"}, true, "导出目录为空，无法导出"},
        {"/gks with an empty keystore",
         {"/gks", "--keystore", "", "--name", "Demo"},
         false,
         "导出证书路径为空，无法导出"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        fs::create_directories(sandbox.bin() / "CreateAndroid");
        std::vector<std::string> args = c.args;
        if (c.withProject) args.insert(args.begin() + 1, sandbox.project());
        const ProcessResult r = sandbox.run(args, {{"TRENVIO_STOREPASS", "secret66"}});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("成功"), std::string::npos) << r.err;
    }
}

}  // namespace
