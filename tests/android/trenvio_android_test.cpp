// The real Trenvio's Android jobs: "/bk" with a packaging environment whose Cordova is a stub and whose Gradle is a
// fake, and "/gks" with an empty environment folder (the system's keytool).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QSharedMemory>
#include <QString>
#include <filesystem>
#include <fstream>

#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::readFile;

namespace {

// Writes the script and marks it 0755, so the program under test can run it as a command.
void executable(const fs::path& file, const std::string& script) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << script;
    ::chmod(file.c_str(), 0755);
}

// A copy of Trenvio with the page template beside it, a private HOME, TMPDIR and working folder, no display.
class Sandbox {
public:
    Sandbox() {
        for (const char* sub : {"home", "tmp", "work", "runtime", "bin", "projects"})
            fs::create_directories(root_.path() / sub);
        // replace with owner_all gives mode 0700, the private mode an XDG runtime folder has.
        fs::permissions(root_.path() / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // Trenvio and CreateHtml are taken from the build folder that holds the corvex binary.
        const fs::path built = fs::path(testsupport::corvexBinary()).parent_path();
        fs::copy_file(built / "Trenvio", bin() / "Trenvio");
        fs::copy(built / "CreateHtml", bin() / "CreateHtml", fs::copy_options::recursive);
        fs::copy(testsupport::fixturesDir() + "/android/droid", root_.path() / "projects/droid",
                 fs::copy_options::recursive);
    }
    ~Sandbox() {
        // TMPDIR is pointed at the sandbox while attaching, so the blocks found are the ones
        // Trenvio made under this sandbox's temp folder; detaching the last attachment frees them.
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString((root_.path() / "tmp").string()));
        for (const char* key : {"game_corvex", "game_debug"}) {
            QSharedMemory block(QString::fromLatin1(key));
            if (block.attach()) block.detach();
        }
        // Restores the test process's own TMPDIR.
        qputenv("TMPDIR", saved);
    }
    fs::path bin() const { return root_.path() / "bin"; }
    fs::path path() const { return root_.path(); }
    std::string project() const { return (root_.path() / "projects/droid/droid.gmp").string(); }
    ProcessResult run(const std::vector<std::string>& args, std::map<std::string, std::string> extraEnv = {}) const {
        ProcessOptions options;
        options.cwd = (root_.path() / "work").string();
        options.env = {{"LC_ALL", "C.UTF-8"},
                       {"HOME", (root_.path() / "home").string()},
                       {"XDG_CONFIG_HOME", (root_.path() / "home/.config").string()},
                       {"XDG_RUNTIME_DIR", (root_.path() / "runtime").string()},
                       {"TMPDIR", (root_.path() / "tmp").string()}};
        // Extra variables are inserted after the defaults, so they cannot replace one of them.
        options.env.insert(extraEnv.begin(), extraEnv.end());
        // Without these, Trenvio runs with no display.
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
        // Each attempt may take up to 90 seconds.
        options.timeout = std::chrono::milliseconds(90000);
        std::vector<std::string> argv{(bin() / "Trenvio").string()};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult result;
        // Trenvio runs once per user: wait for a Trenvio of another test run on this machine to end.
        testsupport::waitUntil(
            [&] {
                result = testsupport::runProcess(argv, options);
                // Retries while stderr reports that an instance already exists, for up to 60
                // seconds overall.
                return result.err.find("already exists") == std::string::npos;
            },
            std::chrono::milliseconds(60000));
        return result;
    }

private:
    testsupport::TempDir root_;
};

TEST(TrenvioAndroid, DebugPackageJobPutsThePackageInTheExportFolder) {
    Sandbox sandbox;
    const fs::path env = sandbox.bin() / "CreateAndroid";
    // The stub cordova only makes the folders and config.xml that a create and a platform step
    // would leave.
    executable(env / "PortableNode/npm-global/bin/cordova", R"(#!/bin/sh
case "$1" in
create) mkdir -p "$2/www"; printf '<widget id="%s">\n</widget>\n' "$3" > "$2/config.xml";;
platform) mkdir -p platforms/android/app/src/main;;
esac
)");
    // The fake gradle writes its own arguments into the apk, so the file's content shows how
    // gradle was called.
    executable(env / "gradle/bin/gradle", R"(#!/bin/sh
mkdir -p app/build/outputs/apk/debug && echo "$*" > app/build/outputs/apk/debug/app-debug.apk
)");
    const fs::path exports = sandbox.path() / "exports";
    // Arguments: job, project, export folder, and /d for a debug package.
    const ProcessResult r = sandbox.run({"/bk", sandbox.project(), exports.string(), "/d"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("droid 生成安卓 Debug 测试版 [横屏] 应用（apk）成功！"), std::string::npos) << r.err;
    // Proves the job ran gradle as "assembleDebug --no-daemon" and copied the apk into
    // <project>_Android.
    EXPECT_EQ(readFile(exports / "droid_Android/app-debug.apk"), "assembleDebug --no-daemon\n");
    // The generated page script in the environment's MyApp carries the project's own code.
    EXPECT_NE(readFile(env / "MyApp/www/runjs.js").find("log('droid');"), std::string::npos);
}

TEST(TrenvioAndroid, KeystoreJobWithAnEmptyEnvironmentUsesTheSystemKeytool) {
    Sandbox sandbox;
    fs::create_directories(sandbox.bin() / "CreateAndroid");
    const fs::path keystore = sandbox.path() / "keys/release.jks";
    fs::create_directories(keystore.parent_path());
    // The password comes only through TRENVIO_STOREPASS; the checks below make sure it never shows
    // in the output.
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
    // keytool reads the password from the variable P via -storepass:env, so it stays off the
    // command line.
    options.env = {{"P", "secret66"}};
    const ProcessResult list =
        testsupport::runProcess({"keytool", "-list", "-keystore", keystore.string(), "-storepass:env", "P"}, options);
    // The alias listed shows the keystore was really made with the given alias.
    EXPECT_NE(list.out.find("release_key"), std::string::npos) << list.out;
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
        // The project path goes right after the job flag, as in a real /bk call.
        if (c.withProject) args.insert(args.begin() + 1, sandbox.project());
        const ProcessResult r = sandbox.run(args, {{"TRENVIO_STOREPASS", "secret66"}});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // A failed run must not also print a success message.
        EXPECT_EQ(r.err.find("成功"), std::string::npos) << r.err;
    }
}

}  // namespace
