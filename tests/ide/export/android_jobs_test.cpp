// The Android jobs of the export worker, run on the test's thread against a private application folder: the
// keystore job with the real keytool (and stubs for its failures), the build job with a stub Cordova and a fake
// Gradle that record what they were asked and write what the real tools would.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <filesystem>
#include <sstream>

#include "ide/export/Daochugongcheng.h"
#include "ide/export/android_job.h"
#include "tests/ide/export/engine_stand_in.h"
#include "tests/ide/export/export_test_util.h"
#include "tests/ide/export/real_keystore.h"
#include "tests/ide/export/secret_scan.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

using exporttest::executable;
using exporttest::JobResult;
using exporttest::q;
using exporttest::runJob;

// Every build job run hands this fixture project to setPaths, so the web build and the script
// checks work from the same project each time.
std::string project() {
    return testsupport::fixturesDir() + "/android/droid/droid.gmp";
}

// NUL-separated /proc text as lines.
std::string nulToLines(std::string text) {
    // Entries in /proc cmdline and environ files are separated by NUL bytes. Turning each one into
    // a newline lets find() search across them and makes a failure message readable. For example,
    // "keytool\0-list\0" becomes "keytool\n-list\n".
    for (char& c : text)
        if (c == '\0') c = '\n';
    return text;
}

// Signal 0 only checks that the pid exists, and a zombie still passes that check. The stat file is
// read as well, and a state of Z after the command name's closing parenthesis counts as not alive.
bool pidAlive(pid_t pid) {
    return ::kill(pid, 0) == 0 && readFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") == std::string::npos;
}

// keytool -list of a keystore, the password given through the environment.
std::string listKeystore(const fs::path& keystore, const std::string& password) {
    // The password reaches keytool through LIST_PASS and -storepass:env, so it never appears on a
    // command line. LC_ALL fixes the locale so the listing's labels stay the same from machine to
    // machine. Only standard output is returned.
    testsupport::ProcessOptions options;
    options.env = {{"LIST_PASS", password}, {"LC_ALL", "C.UTF-8"}};
    return testsupport::runProcess(
               {"keytool", "-list", "-v", "-keystore", keystore.string(), "-storepass:env", "LIST_PASS"}, options)
        .out;
}

// Each test gets a fresh TempDir. apps() is the application folder the worker is pointed at, and
// target() is where the keystore job must write.
class KeystoreJob : public ::testing::Test {
public:
    fs::path apps() const { return root.path() / "apps"; }
    fs::path target() const { return root.path() / "keys/release.jks"; }
    // A new worker is built on every call, so two runs in one test share only the files on disk.
    // polls is passed straight to keytoolPolls; the hanging case lowers it from 451 to 20 so its
    // run ends sooner.
    JobResult run(const QString& password, const QString& name = QStringLiteral("Demo Game"), int polls = 451) {
        Daochugongcheng worker;
        worker.setAppFolder(q(apps()));
        // Arguments in order: name, package id, version name, version code, keystore path, alias,
        // password, orientation, icon, splash. The keystore path is empty here; the job's target
        // is set through keystoreTarget below.
        worker.setReleaseConfig(name, "com.example.demo", "1.0.0", 1, QString(), "release_key", password, "portrait",
                                QString(), QString());
        worker.keystoreTarget = q(target());
        worker.keytoolPolls = polls;
        // The tests read the JobResult as ok, runends (how many times the job reported its end)
        // and the lines it said.
        return runJob(worker, &Daochugongcheng::runAndroidKey);
    }
    // A stub keytool in the environment's JDK that records its command line and environment, then runs `tail`.
    void stubKeytool(const std::string& tail) const {
        // $$ is the stub shell's own pid, so these files capture the stub's own command line,
        // environment and pid before the tail runs. A test can then see where the password
        // travelled and whether the process outlived the job.
        executable(apps() / "CreateAndroid/jdk/bin/keytool",
                   "#!/bin/sh\ncat /proc/$$/cmdline > '" + (root.path() / "keytool.cmdline").string() +
                       "'\ncat /proc/$$/environ > '" + (root.path() / "keytool.environ").string() + "'\necho $$ > '" +
                       (root.path() / "keytool.pid").string() + "'\n" + tail);
    }

    // TempDir root.
    TempDir root;
};

TEST_F(KeystoreJob, RealKeytoolMakesTheKeystoreWithAliasAndSubject) {
    // With no jdk/bin/keytool inside the environment, the job has to use keytool from the search
    // path, and the expected line below shows it reports that.
    fs::create_directories(apps() / "CreateAndroid");  // no JDK inside: keytool comes from the search path
    fs::create_directories(target().parent_path());
    // Listing the keystore later with exactly " pa ss " proves the leading, inner and trailing
    // blanks reached keytool unchanged.
    const QString password = QStringLiteral(" pa ss ");  // blanks are part of the password
    // A comma or equals sign would otherwise start a new attribute in the distinguished name. The
    // "Game=1" check below shows both stayed inside the common name.
    const JobResult result = run(password, QStringLiteral("Demo, Game=1"));
    ASSERT_TRUE(result.ok) << result.all();
    // The job reports its end exactly once, even on success.
    EXPECT_EQ(result.runends, 1);
    EXPECT_TRUE(result.said(QStringLiteral("未在内置环境找到本地 JDK"))) << result.all();
    EXPECT_TRUE(result.said(QStringLiteral(" Android 签名证书 (.jks) 已经成功全新自动创建！")));
    // The password must not appear in any line the job says.
    EXPECT_FALSE(result.said(password)) << result.all();

    const std::string listing = listKeystore(target(), " pa ss ");
    // The alias given to setReleaseConfig names the key entry.
    EXPECT_NE(listing.find("Alias name: release_key"), std::string::npos) << listing;
    // The name's comma and equals sign stay inside the common name.
    EXPECT_NE(listing.find("Game=1"), std::string::npos) << listing;
    // The rest of the subject is fixed by the job, whatever name is given.
    EXPECT_NE(listing.find("OU=Zorvan, O=Zorvan, L=BJ, ST=BJ, C=CN"), std::string::npos) << listing;
}

// The first run shows that a missing keys folder is created. The second shows that a plain file in
// that folder's place is refused.
TEST_F(KeystoreJob, MissingFolderIsCreatedAndAFileInItsWayRefused) {
    fs::create_directories(apps() / "CreateAndroid");
    // Only CreateAndroid exists, so keytool again comes from the search path.
    const JobResult made = run(QStringLiteral("secret6"));
    ASSERT_TRUE(made.ok) << made.all();
    EXPECT_NE(listKeystore(target(), "secret6").find("Alias name: release_key"), std::string::npos);

    // A file named keys now stands where the keystore's folder must go.
    fs::remove_all(root.path() / "keys");
    root.write("keys", "a file where the folder must go");
    // The job cannot create keys/ and must stop with the folder error, reporting its end once.
    const JobResult refused = run(QStringLiteral("secret6"));
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.runends, 1);
    EXPECT_TRUE(refused.said(QStringLiteral("无法创建证书所在的目录"))) << refused.all();
    // The refused run leaves the file in the folder's place untouched.
    EXPECT_EQ(readFile(root.path() / "keys"), "a file where the folder must go");
}

// Backups always take a free name. Trace: release.jks.bak is taken, so the first run moves "old
// keystore" to .bak.1; the second run moves the first new keystore to .bak.2. Every earlier file
// survives.
TEST_F(KeystoreJob, ExistingKeystoresAreKeptInBackupsThatAreNeverReplaced) {
    root.write("keys/release.jks", "old keystore");
    root.write("keys/release.jks.bak", "older backup");
    // Test setup creates neither a JDK nor a stub, so the real keytool writes a keystore each
    // time.
    const JobResult first = run(QStringLiteral("secret6"));
    ASSERT_TRUE(first.ok) << first.all();
    EXPECT_TRUE(first.said(QStringLiteral("release.jks.bak.1"))) << first.all();
    const std::string firstKeystore = readFile(target());

    // The second run finds the first run's keystore at the target and must keep it too.
    const JobResult second = run(QStringLiteral("secret6"));
    ASSERT_TRUE(second.ok) << second.all();
    EXPECT_TRUE(second.said(QStringLiteral("release.jks.bak.2"))) << second.all();
    // The pre-existing .bak is never overwritten.
    EXPECT_EQ(readFile(root.path() / "keys/release.jks.bak"), "older backup");
    EXPECT_EQ(readFile(root.path() / "keys/release.jks.bak.1"), "old keystore");
    EXPECT_EQ(readFile(root.path() / "keys/release.jks.bak.2"), firstKeystore);
    EXPECT_NE(listKeystore(target(), "secret6").find("Alias name: release_key"), std::string::npos);
}

// Failures at each stage, from the password check to a hung keytool. Each must end the job once,
// name its reason and keep the password out of the output.
TEST_F(KeystoreJob, FailuresLeaveNothingBehindAndSayWhy) {
    struct Case {
        const char* name;
        const char* password;
        const char* stub;  // keytool stub's tail, empty for none
        int polls;
        const char* reason;
    };
    // Only the last case lowers polls, so the hung stub is stopped by the job's own limit rather
    // than by sleep ending.
    const Case cases[] = {
        {"short password", "12345", "", 451, " [错误] 证书生成失败！参数不足或密码长度小于6位。"},
        {"exit 0 without a file", "secret6", "exit 0\n", 451, "无法在指定盘符中写入任何数据"},
        {"exit 3", "secret6", "echo boom\nexit 3\n", 451, "退出错误码: 3"},
        {"hangs past the limit", "secret6", "exec sleep 60\n", 20, " [错误] 进程执行超时，强行拦截终止。"},
    };
    // SCOPED_TRACE puts the case name on every failure inside this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same state: no application folder (so an earlier case's stub
        // is gone) and an old keystore at the target.
        fs::remove_all(root.path() / "keys");
        fs::remove_all(apps());
        root.write("keys/release.jks", "old keystore");
        // An empty stub text means no stub is written. The short password case relies on that,
        // since it must be refused before any keytool is looked for.
        if (*c.stub) stubKeytool(c.stub);
        const JobResult result = run(QString::fromLatin1(c.password), QStringLiteral("Demo"), c.polls);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.runends, 1);
        EXPECT_TRUE(result.said(QString::fromUtf8(c.reason))) << result.all();
        EXPECT_FALSE(result.said(QString::fromLatin1(c.password))) << result.all();
        // The case without a stub is refused by the password length check, before the old keystore
        // is moved.
        if (!*c.stub) {
            // Refused before anything was touched.
            EXPECT_EQ(readFile(target()), "old keystore");
            EXPECT_FALSE(fs::exists(root.path() / "keys/release.jks.bak"));
            continue;
        }
        // Cases with a stub got past the checks. The old keystore was moved to .bak before keytool
        // ran, and it stays there after the failure.
        EXPECT_EQ(readFile(root.path() / "keys/release.jks.bak"), "old keystore");
        const std::string cmdline = nulToLines(readFile(root.path() / "keytool.cmdline"));
        // The password is absent from keytool's command line, which names -storepass:env instead.
        EXPECT_EQ(cmdline.find(c.password), std::string::npos) << cmdline;
        EXPECT_NE(cmdline.find("-storepass:env"), std::string::npos) << cmdline;
        // The password is present as the value of some variable in keytool's environment, since it
        // follows an "=".
        EXPECT_NE(nulToLines(readFile(root.path() / "keytool.environ")).find(std::string("=") + c.password),
                  std::string::npos);
        ASSERT_TRUE(fs::exists(root.path() / "keytool.pid"));
        // In the hang case, exec replaced the shell with sleep, so this pid is the sleeping
        // process. It must be gone within 5 s of the job's end.
        const pid_t pid = std::stoi(readFile(root.path() / "keytool.pid"));
        // pidAlive treats a zombie as ended.
        EXPECT_TRUE(testsupport::waitUntil([&] { return !pidAlive(pid); }, std::chrono::milliseconds(5000)));
    }
}

// ---- The build job ----

// An application folder with the page template, staged resources and a packaging environment whose Cordova is a
// stub and whose Gradle is a fake; both append their calls to calls.log.
class BuildJob : public ::testing::Test {
public:
    BuildJob() {
        root.write("apps/CreateHtml/index.html", "<html><head><title>g</title></head><body></body></html>");
        exporttest::standInBrowserEngine(root.path() / "apps");
        // This is the only file under Data, so assets.txt is expected to list exactly this path.
        root.write("apps/Data/img/a.png", "png");
        const std::string log = (root.path() / "calls.log").string();
        // A case's own steps: "before_<command>" and "after_<command>" in the test's folder are sourced around the
        // stub's work.
        const std::string hooks = root.path().string();
        // Stub Cordova. It logs each call and sources before_<cmd>. create writes a config.xml
        // with the given id and name plus stale www files. platform writes a portrait manifest.
        // build records its environment, writes the --buildConfig file's mode, folder mode and
        // content, copies it to release-signing.properties and writes a release apk. Afterwards it
        // makes any in_the_way folders, then sources after_<cmd>.
        executable(env() / "PortableNode/npm-global/bin/cordova",
                   R"(#!/bin/sh
echo "cordova $*" >> ')" +
                       log + "'\nif [ -f '" + hooks + "/before_'\"$1\" ]; then . '" + hooks + "/before_'\"$1\"; fi\n" +
                       R"(
case "$1" in
create)
  mkdir -p "$2/www"
  printf '<?xml version="1.0"?>\n<widget id="%s">\n    <name>%s</name>\n</widget>\n' "$3" "$4" > "$2/config.xml"
  echo stale > "$2/www/.hidden"
  echo stale > "$2/www/old.js";;
platform)
  mkdir -p platforms/android/app/src/main
  printf '<activity android:screenOrientation="portrait" />\n' > platforms/android/app/src/main/AndroidManifest.xml;;
build)
  cat /proc/$$/environ > ')" +
                       (root.path() / "build.environ").string() +
                       R"('
  for a in "$@"; do case "$a" in --buildConfig=*) f="${a#--buildConfig=}"; stat -c %a "$f" > ')" +
                       (root.path() / "signing.mode").string() + R"('; d=$(dirname "$f"); stat -c %a "$d" > ')" +
                       (root.path() / "signing.folder.mode").string() + R"('; cat "$f" > ')" +
                       (root.path() / "signing.json").string() +
                       R"('
    # Cordova hands the signing to its Gradle run in the platform folder.
    cat "$f" > platforms/android/release-signing.properties
    stat -c %a platforms/android/release-signing.properties > ')" +
                       (root.path() / "properties.mode").string() + R"(';; esac; done
  mkdir -p platforms/android/app/build/outputs/apk/release
  echo apk > platforms/android/app/build/outputs/apk/release/app-release.apk;;
esac
# Folders a test puts where the job must write a file, one absolute path a line.
if [ -f ')" + (root.path() / "in_the_way").string() +
                       R"(' ]; then
  while IFS= read -r d; do mkdir -p "$d"; done < ')" +
                       (root.path() / "in_the_way").string() +
                       R"('
fi
)" + "if [ -f '" + hooks +
                       "/after_'\"$1\" ]; then . '" + hooks + "/after_'\"$1\"; fi\n");
        // The keystore is made with the real keytool, so the release signing check below runs
        // against a genuine keystore with this password and alias.
        EXPECT_TRUE(exporttest::copyKeystore(keystore, "sec ret9", "release_key"));
    }
    fs::path env() const { return root.path() / "apps/CreateAndroid"; }
    // run() creates this folder before every build; the package is copied here.
    fs::path out() const { return root.path() / "out/droid_Android"; }
    // A fake Gradle: records, makes its user home, then runs `tail` in the platform folder.
    // It also keeps the platform's gradle.properties, and the init script it is given and its folder's mode.
    void fakeGradle(const std::string& tail) const {
        // Fake Gradle. It appends its call to calls.log, copies its environment and the current
        // folder's gradle.properties, and copies any *.gradle argument with its folder's mode. It
        // creates GRADLE_USER_HOME, then runs tail. If it is present, the tests expect calls to it
        // rather than to cordova build.
        const std::string kept = root.path().string();
        executable(env() / "gradle/bin/gradle",
                   "#!/bin/sh\necho \"gradle $*\" >> '" + (root.path() / "calls.log").string() +
                       "'\ncat /proc/$$/environ > '" + kept + "/build.environ'\ncat gradle.properties > '" + kept +
                       "/gradle.properties'\nfor a; do case \"$a\" in *.gradle) cat \"$a\" > '" + kept +
                       "/init.gradle'; stat -c %a \"$(dirname \"$a\")\" > '" + kept +
                       "/init.folder.mode';; esac; done\nmkdir -p \"$GRADLE_USER_HOME\"\n" + tail);
    }
    // The private signing folders left in the application folder.
    std::string signingFolders() const {
        // Only entries directly under apps are searched, so an empty result means no signing
        // folder was left at that level.
        std::string found;
        // rfind with position 0 can only match at the start, so this is a prefix test for
        // ".signing-".
        for (const auto& entry : fs::directory_iterator(root.path() / "apps"))
            if (entry.path().filename().string().rfind(".signing-", 0) == 0) found += entry.path().string() + "\n";
        return found;
    }
    // The first argument picks the kind: assembleRelease writes app-release.apk, and anything else
    // writes app-debug.apk. Paths are relative to Gradle's working folder, under
    // app/build/outputs/apk/<kind>.
    static std::string writesPackage() {
        return "case \"$1\" in assembleRelease) d=release;; *) d=debug;; esac\n"
               "mkdir -p app/build/outputs/apk/$d\necho apk > app/build/outputs/apk/$d/app-$d.apk\n";
    }
    // Each call uses a fresh worker. The app name "Droid & Co" carries an ampersand, with package
    // com.example.droid, version 2.1.0 and code 7. Keystore, alias and password come from the
    // fields below so a case can change them. buildMs becomes buildTimeoutMs.
    JobResult run(bool release, const QString& orientation = QStringLiteral("portrait"), const QString& icon = {},
                  const QString& splash = {}, int buildMs = 60000) {
        Daochugongcheng worker;
        worker.setAppFolder(q(root.path() / "apps"));
        worker.setPaths(QString::fromStdString(project()), q(out()));
        // The export folder must exist before the job runs. Tests that remove it between cases
        // rely on this line to recreate it.
        fs::create_directories(out());
        worker.setReleaseConfig("Droid & Co", "com.example.droid", "2.1.0", 7, q(keystore), alias, password,
                                orientation, icon, splash);
        worker.release = release;
        // Only the timeout test lowers this limit, to 3000 ms.
        worker.buildTimeoutMs = buildMs;
        return runJob(worker, &Daochugongcheng::runAndroid);
    }
    std::string calls() const { return readFile(root.path() / "calls.log"); }
    std::string file(const std::string& relative) const { return readFile(env() / relative); }

    // root is declared before keystore, and members are initialised in declaration order. This
    // lets keystore's initialiser call root.path().
    TempDir root;
    // The release build's signing: a keystore made by keytool.
    fs::path keystore = root.path() / "keys/r.jks";
    QString alias = QStringLiteral("release_key");
    QString password = QStringLiteral("sec ret9");
};

// A fake Gradle is installed, so the build goes through gradle assembleDebug rather than cordova
// build.
TEST_F(BuildJob, DebugBuildWithGradleFillsTheProjectAndCopiesThePackage) {
    fakeGradle(writesPackage());
    // An empty QString orientation is the case checked below: it must turn into landscape.
    const JobResult result = run(false, QString());
    ASSERT_TRUE(result.ok) << result.all();
    EXPECT_EQ(result.runends, 1);
    EXPECT_EQ(readFile(out() / "app-debug.apk"), "apk\n");

    // A debug build always uses the example package id; the app name goes to Cordova as it is.
    EXPECT_NE(calls().find("cordova create MyApp com.example.myapp Droid & Co --noprompt"), std::string::npos)
        << calls();
    // The platform is added after create, within the same run.
    EXPECT_NE(calls().find("cordova platform add android --noprompt"), std::string::npos);
    // The trailing newline shows nothing follows --no-daemon: no --offline and no signing
    // arguments in a debug build.
    EXPECT_NE(calls().find("gradle assembleDebug --no-daemon\n"), std::string::npos) << calls();

    // Empty orientation: landscape everywhere, the page included.
    const std::string config = file("MyApp/config.xml");
    // config.xml gets the orientation preference on top of what the stub's create wrote.
    EXPECT_NE(config.find("<preference name=\"Orientation\" value=\"landscape\" />"), std::string::npos);
    EXPECT_NE(file("MyApp/platforms/android/app/src/main/AndroidManifest.xml")
                  .find("android:screenOrientation=\"landscape\""),
              std::string::npos);
    // injectOrientation ran on the copied page template.
    const std::string page = file("MyApp/www/index.html");
    // The declaration goes in a script block placed right before </head>.
    EXPECT_NE(page.find("<script>\n  const FORCED_ORIENTATION = \"landscape\";\n</script>\n</head>"), std::string::npos)
        << page;

    // www: the old content is gone (dot-files too), the web build is in.
    EXPECT_FALSE(fs::exists(env() / "MyApp/www/.hidden"));
    // The stub's create wrote .hidden and old.js into www; both must be gone before the web build
    // is copied in.
    EXPECT_FALSE(fs::exists(env() / "MyApp/www/old.js"));
    // runjs.js carries the fixture project's script line, and assets.txt lists the one staged
    // file.
    EXPECT_NE(file("MyApp/www/runjs.js").find("log('droid');"), std::string::npos);
    EXPECT_EQ(file("MyApp/www/assets.txt"), "Data/img/a.png\n");

    // A debug build writes neither the cdv version keys nor the offline switch that release builds
    // add.
    const std::string properties = file("MyApp/platforms/android/gradle.properties");
    // A debug build's properties must not carry cdvVersion keys.
    EXPECT_EQ(properties.find("cdvVersion"), std::string::npos);
    // No offline switch is set for a debug build.
    EXPECT_EQ(properties.find("org.gradle.offline"), std::string::npos);

    // The child's environment.
    const std::string environ = "\n" + nulToLines(readFile(root.path() / "build.environ"));
    // Each expected line is searched as "\n" + line. Because "\n" is prepended to the whole text,
    // the first variable can match too.
    const std::string envFolder = env().string();
    // PATH starts with the environment's JDK bin folder.
    for (const std::string& line :
         {"JAVA_HOME=" + envFolder + "/jdk", "ANDROID_HOME=" + envFolder + "/android-sdk",
          "ANDROID_SDK_ROOT=" + envFolder + "/android-sdk", "GRADLE_USER_HOME=" + envFolder + "/.gradle_data",
          std::string("CI=true"), std::string("LC_ALL=C.UTF-8"), std::string("LANG=C.UTF-8"),
          std::string("CORDOVA_TELEMETRY_OFF=1"), "PATH=" + envFolder + "/jdk/bin:"})
        EXPECT_NE(environ.find("\n" + line), std::string::npos) << line << "\n" << environ;
    // PATH ends with the system folders.
    EXPECT_NE(environ.find(":/usr/local/bin:/usr/bin:/bin\n"), std::string::npos) << environ;
    // The Gradle daemon is also switched off through the environment, not only by --no-daemon.
    EXPECT_NE(environ.find("-Dorg.gradle.daemon=false"), std::string::npos);
}

// Gradle takes the passwords from its environment through an init script in a folder of the owner's alone: they are
// in no file and on no command line, and the folder goes with the build.
TEST_F(BuildJob, ReleaseBuildsSignThroughTheEnvironmentAndGoOfflineAfterASuccess) {
    // Release build through the fake Gradle.
    fakeGradle(writesPackage());
    // The first release build succeeds. The success flag checked below is what makes the next
    // release build run offline.
    const JobResult first = run(true);
    ASSERT_TRUE(first.ok) << first.all();
    EXPECT_EQ(readFile(out() / "app-release.apk"), "apk\n");
    EXPECT_EQ(file(".release_success_flag"), "success");
    EXPECT_NE(calls().find("cordova create MyApp com.example.droid Droid & Co --noprompt"), std::string::npos);
    // The keystore path appears in a Gradle property on the command line; the password never does.
    const std::string keystore = (root.path() / "keys/r.jks").string();
    // The signing folder's name starts with this prefix, followed by a suffix. The next check
    // picks up at "/signing.gradle" inside it.
    const std::string folder = (root.path() / "apps/.signing-").string();
    // The init script is passed by path. The next check continues the same command line.
    EXPECT_NE(calls().find("gradle assembleRelease --no-daemon --init-script " + folder), std::string::npos) << calls();
    // The store file and alias are passed as injected signing properties. The trailing newline
    // shows no --offline on the first run.
    EXPECT_NE(calls().find("/signing.gradle -Pandroid.injected.signing.store.file=" + keystore +
                           " -Pandroid.injected.signing.key.alias=release_key\n"),
              std::string::npos)
        << calls();
    // The password is not in any logged command line.
    EXPECT_EQ(calls().find("sec ret9"), std::string::npos);
    EXPECT_FALSE(first.said(QStringLiteral("sec ret9")));
    // The password is in the environment Gradle saw, under its own variable.
    EXPECT_NE(
        ("\n" + nulToLines(readFile(root.path() / "build.environ"))).find("\nTRENVIO_SIGNING_PASSWORD=sec ret9\n"),
        std::string::npos);
    // The init script reads the password from that variable for both the store password and the
    // key password.
    const std::string script = readFile(root.path() / "init.gradle");
    EXPECT_NE(script.find("System.getenv('TRENVIO_SIGNING_PASSWORD')"), std::string::npos) << script;
    EXPECT_NE(script.find("'android.injected.signing.store.password'"), std::string::npos) << script;
    EXPECT_NE(script.find("'android.injected.signing.key.password'"), std::string::npos) << script;
    // The init script's folder is mode 700, so only its owner can enter it.
    EXPECT_EQ(readFile(root.path() / "init.folder.mode"), "700\n");
    // The signing folder is removed once the build ends.
    EXPECT_EQ(signingFolders(), "");
    // No file anywhere under apps holds the password afterwards.
    EXPECT_EQ(exporttest::filesHolding(root.path() / "apps", "sec ret9"), "");
    // The exact content expected: daemon and file watching off, AndroidX, SDK levels, two ABIs,
    // and version code and name from the config (7 and 2.1.0).
    const std::string settings =
        "org.gradle.native=false\norg.gradle.vfs.watch=false\norg.gradle.daemon=false\n"
        "android.useAndroidX=true\nandroid.enableJetifier=true\ncdvCompileSdkVersion=36\n"
        "cdvTargetSdkVersion=36\ncdvMinSdkVersion=24\ncdvBuildMultipleApks=false\n"
        "android.ndk.abiFilters=arm64-v8a,armeabi-v7a\ncdvVersionCode=7\ncdvVersionName=2.1.0\n";
    // The copy the fake Gradle took during the build matches the file left afterwards, so the
    // properties were in place before Gradle ran.
    EXPECT_EQ(readFile(root.path() / "gradle.properties"), settings);
    // The file left in the platform folder after the build.
    EXPECT_EQ(file("MyApp/platforms/android/gradle.properties"), settings);
    // The portrait orientation is written into the manifest.
    EXPECT_NE(
        file("MyApp/platforms/android/app/src/main/AndroidManifest.xml").find("android:screenOrientation=\"portrait\""),
        std::string::npos);

    // Second release build: offline. The first debug build after it: online again.
    fs::remove(root.path() / "calls.log");
    // The success flag from the first run is present, so this release build runs offline.
    ASSERT_TRUE(run(true).ok);
    // --offline comes right after the alias property, at the end of the command line.
    EXPECT_NE(calls().find("-Pandroid.injected.signing.key.alias=release_key --offline\n"), std::string::npos)
        << calls();
    // The offline switch sits before the version keys in gradle.properties.
    EXPECT_NE(file("MyApp/platforms/android/gradle.properties").find("org.gradle.offline=true\ncdvVersionCode=7"),
              std::string::npos);
    // calls.log is cleared so the next check sees only the debug run.
    fs::remove(root.path() / "calls.log");
    // The debug run ignores the release success flag.
    ASSERT_TRUE(run(false).ok);
    // The trailing newline shows the debug build has no --offline.
    EXPECT_NE(calls().find("gradle assembleDebug --no-daemon\n"), std::string::npos) << calls();
}

// No fake Gradle is installed here, so the release build goes through the stub's cordova build
// with a --buildConfig file.
TEST_F(BuildJob, CordovaReleaseBuildGetsThePasswordsFromAPrivateFileThatGoesWithTheBuild) {
    // The release build through cordova must still succeed.
    const JobResult result = run(true);
    ASSERT_TRUE(result.ok) << result.all();
    EXPECT_EQ(readFile(out() / "app-release.apk"), "apk\n");
    // The fixed Gradle version and --buildConfig follow the release and device flags.
    EXPECT_NE(calls().find("cordova build android --release --device --noprompt --gradleVersion=8.14.2 "
                           "--buildConfig="),
              std::string::npos)
        << calls();
    // The password is not on cordova's command line either.
    EXPECT_EQ(calls().find("sec ret9"), std::string::npos);
    // The --buildConfig file is readable only by its owner.
    EXPECT_EQ(readFile(root.path() / "signing.mode"), "600\n");
    // The folder holding the --buildConfig file is mode 700.
    EXPECT_EQ(readFile(root.path() / "signing.folder.mode"), "700\n");
    // What Cordova writes with the passwords is the owner's alone, whatever the IDE's umask.
    EXPECT_EQ(readFile(root.path() / "properties.mode"), "600\n");
    // The stub copied the file, so this shows it really carried the store password in JSON.
    EXPECT_NE(readFile(root.path() / "signing.json").find("\"storePassword\":\"sec ret9\""), std::string::npos);
    // The private file and what Cordova made of it in the platform folder are gone with the build.
    EXPECT_EQ(signingFolders(), "");
    // No file under apps holds the password after the build.
    EXPECT_EQ(exporttest::filesHolding(root.path() / "apps", "sec ret9"), "");
}

// Which icon and splash entries config.xml gets, depending on which image paths exist.
TEST_F(BuildJob, ConfigBlocksFollowTheImages) {
    root.write("img/icon.png", "icon");
    root.write("img/splash.png", "splash");
    const QString icon = q(root.path() / "img/icon.png");
    const QString splash = q(root.path() / "img/splash.png");
    // This path does not exist. Its ampersand must be escaped as &amp; where the path appears in
    // config.xml.
    const QString missing = q(root.path() / "img/a&b.png");
    struct Case {
        const char* name;
        QString icon, splash;
        bool iconLine, splashBlock;
        std::string animatedValue;  // "" when the line is absent or names the copy
        std::string splashCopy;
    };
    // When only an icon is given, the icon's content is copied as the splash. When neither image
    // exists, no icon or splash block is written.
    const Case cases[] = {
        {"icon and splash", icon, splash, true, true, "", "splash"},
        {"icon only: the splash is the icon", icon, QString(), true, true, "", "icon"},
        {"neither found, & in the path", missing, QString(), false, false, "a&amp;b.png", ""},
        {"nothing given", QString(), QString(), false, false, "", ""},
    };
    // The same application folder is reused across cases, and each run rewrites config.xml through
    // the stub's create.
    fakeGradle(writesPackage());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Debug builds in portrait, varying only the icon and splash.
        ASSERT_TRUE(run(false, QStringLiteral("portrait"), c.icon, c.splash).ok);
        const std::string config = file("MyApp/config.xml");
        // The icon line appears only when the icon file exists.
        EXPECT_EQ(config.find("<icon src=\"my_custom_icon.png\" />") != std::string::npos, c.iconLine);
        // The splash entry and the portrait splash drawable appear together.
        EXPECT_EQ(config.find("<splash src=\"my_splash_icon.png\" />") != std::string::npos, c.splashBlock);
        // The drawable-port-nodpi splash appears exactly when the splash block does.
        EXPECT_EQ(config.find("drawable-port-nodpi/splash.png") != std::string::npos, c.splashBlock);
        if (!c.animatedValue.empty()) {
            // The value must be the last entry before the closing widget tag.
            EXPECT_NE(config.find(c.animatedValue + "\" />\n </widget>"), std::string::npos) << config;
        }
        // With no splash block and no expected value, no AnimatedIcon entry may appear at all.
        if (!c.splashBlock && c.animatedValue.empty()) {
            EXPECT_EQ(config.find("AnimatedIcon"), std::string::npos) << config;
        }
        // my_splash_icon.png holds the splash, or the icon when no splash was given.
        if (!c.splashCopy.empty()) {
            EXPECT_EQ(file("MyApp/my_splash_icon.png"), c.splashCopy);
        }
        // The target SDK preference is written in every case.
        EXPECT_NE(config.find("<preference name=\"android-targetSdkVersion\" value=\"33\" />"), std::string::npos);
        // find and rfind agree, so the closing tag appears at most once.
        EXPECT_EQ(config.find("</widget>"), config.rfind("</widget>"));
    }
}

// Each failing build must end once and leave no package of either kind and no password.
TEST_F(BuildJob, FailuresOfTheBuild) {
    struct Case {
        const char* name;
        const char* gradle;
        int buildMs;
        const char* said;
        bool release;
    };
    const Case cases[] = {
        {"exit code 1", "exit 1\n", 60000, "退出码 1", false},
        {"no package", "exit 0\n", 60000, "apk：未找到编译生成的 APK/AAB 构建产物", false},
        {"release, exit code 1", "exit 1\n", 60000, "退出码 1", true},
    };
    // Each case installs its own fake Gradle tail before running.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakeGradle(c.gradle);
        const JobResult result = run(c.release);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.runends, 1);
        EXPECT_TRUE(result.said(QString::fromUtf8(c.said))) << result.all();
        // No app-debug.apk reaches the export folder.
        EXPECT_FALSE(fs::exists(out() / "app-debug.apk"));
        // No app-release.apk reaches it either.
        EXPECT_FALSE(fs::exists(out() / "app-release.apk"));
        // A failed build leaves no password behind either.
        EXPECT_EQ(signingFolders(), "");
        // This holds for the release case, which had a signing folder during the build.
        EXPECT_EQ(exporttest::filesHolding(root.path() / "apps", "sec ret9"), "");
    }
}

// A failed step is named with its exit code and its last lines, however the job ends. A failure the job can live with
// (what the step makes is there) lets it go on, saying so.
TEST_F(BuildJob, TheFirstFailedStepIsNamedWithItsExitCodeAndLastLines) {
    // A hook sourced before a step fails that step without doing its work. A hook sourced after it
    // fails the step with its work already done. Gradle's tail decides the build's own result.
    struct Case {
        const char* name;
        const char* hook;  // file name in the test's folder
        const char* script;
        const char* gradle;
        bool ok;
        std::vector<const char*> said;
        const char* notCalled;  // in calls.log, "" for no check
    };
    // The string outlives the cases table, which keeps c_str() pointers into it.
    const std::string package = writesPackage();
    // In the "platform add fails, then the build" case, the build also fails. The first failed
    // step named is still the platform step, with exit code 2, not the build's.
    const Case cases[] = {
        {"create fails and makes nothing",
         "before_create",
         "echo 'npm ERR! code ENOTFOUND'\necho 'npm ERR! network request failed' >&2\nexit 1\n",
         package.c_str(),
         false,
         {"apk：第一个失败的步骤：cordova创建安卓工程，退出码 1", "apk：  | npm ERR! code ENOTFOUND",
          "apk：  | npm ERR! network request failed"},
         "platform add"},
        {"create fails over a project that is there",
         "after_create",
         "echo 'Path already exists'\nexit 1\n",
         package.c_str(),
         true,
         {"apk：cordova创建安卓工程失败（退出码 1），已有的结果还在，继续打包"},
         ""},
        {"platform add fails and makes nothing",
         "before_platform",
         "echo 'Failed to fetch platform cordova-android'\nexit 3\n",
         package.c_str(),
         false,
         {"apk：第一个失败的步骤：cordova添加安卓工程，退出码 3", "apk：  | Failed to fetch platform cordova-android"},
         "gradle"},
        {"platform add fails, then the build",
         "after_platform",
         "echo 'Platform android already added.'\nexit 2\n",
         "echo 'BUILD FAILED'\nexit 1\n",
         false,
         {"apk：cordova添加安卓工程失败（退出码 2）", "apk：打包失败，退出码 1",
          "apk：第一个失败的步骤：cordova添加安卓工程，退出码 2", "apk：  | Platform android already added."},
         ""},
    };
    // Each case runs from a cleared calls.log and a removed export folder.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root.path() / "calls.log");
        fs::remove_all(out());
        // root.write returns the hook's path.
        const fs::path hook = root.write(c.hook, c.script);
        fakeGradle(c.gradle);
        const JobResult result = run(false);
        // The hook is removed right after the run so it cannot fire in the next case.
        fs::remove(hook);
        // ok is true only where a step failed after making its result.
        EXPECT_EQ(result.ok, c.ok) << result.all();
        EXPECT_EQ(result.runends, 1);
        for (const char* line : c.said)
            EXPECT_TRUE(result.said(QString::fromUtf8(line))) << line << "\n" << result.all();
        // An empty notCalled skips the check. Otherwise, the named later step must not appear in
        // calls.log.
        if (*c.notCalled) {
            EXPECT_EQ(calls().find(c.notCalled), std::string::npos) << calls();
        }
        // A package reaches the export folder exactly when the job succeeded.
        EXPECT_EQ(fs::exists(out() / "app-debug.apk"), c.ok);
    }
}

// The release build's signing is checked with the real keytool before anything is built; a refusal ends the job
// with its reason.
TEST_F(BuildJob, SigningIsCheckedBeforeAnythingIsBuilt) {
    // A fake Gradle is present, so an empty calls.log shows that neither Cordova nor Gradle was
    // started.
    fakeGradle(writesPackage());
    // made keeps the keystore the fixture built, because each case overwrites the keystore member.
    const fs::path made = keystore;
    struct Case {
        const char* name;
        fs::path keystore;
        const char* alias;
        const char* password;
        const char* reason;
    };
    // Wrong password and unknown alias need the real keytool: their reasons are keytool's own
    // output.
    const Case cases[] = {
        {"no keystore", root.path() / "keys/missing.jks", "release_key", "sec ret9", "签名证书不存在："},
        {"a folder", root.path() / "keys", "release_key", "sec ret9", "签名证书不是普通文件："},
        {"empty password", made, "release_key", "", "签名密码为空"},
        {"wrong password", made, "release_key", "wrong-pw9", "keystore password was incorrect"},
        {"unknown alias", made, "other_key", "sec ret9", "Alias <other_key> does not exist"},
    };
    // Each case must be refused before any tool runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(root.path() / "calls.log");
        // The fixture's members are overwritten so run() passes this case's signing.
        keystore = c.keystore;
        alias = QString::fromUtf8(c.alias);
        password = QString::fromUtf8(c.password);
        const JobResult result = run(true);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.runends, 1);
        // Both the common refusal prefix and the case's reason must be said.
        EXPECT_TRUE(result.said(QStringLiteral("apk：签名检查未通过，未开始打包：")) &&
                    result.said(QString::fromUtf8(c.reason)))
            << result.all();
        // An empty calls.log means neither Cordova nor Gradle ran.
        EXPECT_EQ(calls(), "");
        // Only a non-empty password is looked for in the output.
        if (*c.password) {
            EXPECT_FALSE(result.said(password)) << result.all();
        }
        // No release package is written.
        EXPECT_FALSE(fs::exists(out() / "app-release.apk"));
    }
}

// A folder made where the job must write a project file stops the build before cordova build.
TEST_F(BuildJob, AProjectFileThatCannotBeWrittenFailsTheBuildBeforeItRuns) {
    struct Case {
        const char* name;
        bool release;
        const char* inTheWay;  // below the packaging environment
        const char* said;
    };
    // The stub makes this path a folder after each of its steps, so the job's later write of
    // gradle.properties meets a folder.
    const Case cases[] = {
        {"gradle.properties", false, "MyApp/platforms/android/gradle.properties", "apk：无法写入文件："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // in_the_way lists one absolute path per line, below the packaging environment.
        root.write("in_the_way", (env() / c.inTheWay).string() + "\n");
        fs::remove(root.path() / "calls.log");
        const JobResult result = run(c.release);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.runends, 1);
        EXPECT_TRUE(result.said(QString::fromUtf8(c.said))) << result.all();
        // The job stops before the build step.
        EXPECT_EQ(calls().find("cordova build"), std::string::npos) << calls();
        EXPECT_FALSE(fs::exists(out() / "app-debug.apk"));
        EXPECT_FALSE(fs::exists(out() / "app-release.apk"));
    }
}

// An icon that is there but cannot be copied into the project fails the build; no image at all takes the default.
TEST_F(BuildJob, AnImageThatCannotBeCopiedFailsTheBuild) {
    // After create, the stub makes a folder at the icon's destination, so copying the existing
    // icon fails.
    root.write("in_the_way", (env() / "MyApp/my_custom_icon.png").string() + "\n");
    // The icon exists, so the job tries the copy instead of taking the default.
    const fs::path icon = root.write("icon.png", "png");
    // Debug build in portrait with this icon.
    const JobResult result = run(false, QStringLiteral("portrait"), q(icon));
    EXPECT_FALSE(result.ok);
    // The failure line names the source image.
    EXPECT_TRUE(result.said(QStringLiteral("apk：错误：文件复制失败 ") + q(icon))) << result.all();
    // The copy happens before platform add, which never runs.
    EXPECT_EQ(calls().find("platform add"), std::string::npos) << calls();
}

// Times out the build and checks which processes are ended.
TEST_F(BuildJob, TimeOutEndsOnlyTheJobsOwnProcesses) {
    // The fake Gradle leaves a child of its own; a process of somebody else must survive.
    fakeGradle("sleep 300 &\necho $! > '" + (root.path() / "grandchild.pid").string() + "'\nexec sleep 300\n");
    // The bystander is started by the test itself, outside the job.
    testsupport::Process bystander({"sleep", "300"});
    // buildMs of 3000 makes the job give up long before the 300 s sleeps end.
    const JobResult result = run(false, QStringLiteral("portrait"), {}, {}, 3000);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.said(QStringLiteral("apk：开始打包超时"))) << result.all();
    // The fake Gradle recorded its background child before exec replaced it with sleep.
    ASSERT_TRUE(fs::exists(root.path() / "grandchild.pid"));
    const pid_t grandchild = std::stoi(readFile(root.path() / "grandchild.pid"));
    // The grandchild, left behind by Gradle rather than started by the job directly, must still be
    // ended.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !pidAlive(grandchild); }, std::chrono::milliseconds(5000)));
    // The bystander, not started by the job, keeps running.
    EXPECT_TRUE(bystander.running());
}

// ---- Pieces ----

TEST(AndroidPieces, InjectOrientationReplacesOrInserts) {
    // Cases cover insertion into every head, rewriting existing declarations in any quoting and
    // spacing, the landscape default and escaping.
    struct Case {
        const char* page;
        const char* orientation;
        const char* expected;
    };
    // "x\"</script>" is written as \" and \x3c/script>, so the value can neither close its string
    // nor end the script block.
    const Case cases[] = {
        {"<head></head><head></head>", "portrait",
         "<head><script>\n  const FORCED_ORIENTATION = \"portrait\";\n</script>\n</head><head><script>\n  const "
         "FORCED_ORIENTATION = \"portrait\";\n</script>\n</head>"},
        {"a const FORCED_ORIENTATION='portrait' b const  FORCED_ORIENTATION = \"x\"; c", "landscape",
         "a const FORCED_ORIENTATION = \"landscape\"; b const FORCED_ORIENTATION = \"landscape\"; c"},
        {"<head></head>", "", "<head><script>\n  const FORCED_ORIENTATION = \"landscape\";\n</script>\n</head>"},
        {"<head></head>", "x\"</script>",
         "<head><script>\n  const FORCED_ORIENTATION = \"x\\\"\\x3c/script>\";\n"
         "</script>\n</head>"},
    };
    // Each case uses a new folder and worker; only orientation is set.
    for (const Case& c : cases) {
        TempDir dir;
        const fs::path page = dir.write("index.html", c.page);
        Daochugongcheng worker;
        // The worker reads the orientation from this field.
        worker.orientation = QString::fromUtf8(c.orientation);
        // Success is reported for an existing page.
        EXPECT_TRUE(worker.injectOrientation(q(page)));
        EXPECT_EQ(readFile(page), c.expected) << c.page;
    }
    // A second worker with defaults tests a missing file.
    Daochugongcheng worker;
    // A page that cannot be read returns false.
    EXPECT_FALSE(worker.injectOrientation(QStringLiteral("/nonexistent/index.html")));
}

// Only one attribute is rewritten, even when both kinds appear.
TEST(AndroidPieces, ManifestOrientationReplacesTheFirstKindFound) {
    const QString both = QStringLiteral(
        "a android:screenOrientation=\"landscape\" b "
        "android:screenOrientation=\"portrait\" c");
    // Landscape comes first in the text, yet the portrait attribute is the one rewritten.
    EXPECT_EQ(manifestWithOrientation(both, "sensor"),
              QStringLiteral("a android:screenOrientation=\"landscape\" b android:screenOrientation=\"sensor\" c"));
    // An unspecified value is also replaced.
    EXPECT_EQ(manifestWithOrientation("android:screenOrientation=\"unspecified\"", "portrait"),
              QStringLiteral("android:screenOrientation=\"portrait\""));
    // Text without the attribute comes back unchanged.
    EXPECT_EQ(manifestWithOrientation("no orientation", "portrait"), QStringLiteral("no orientation"));
}

// Which built package is copied to the export folder, by build kind and by what exists.
TEST(AndroidPieces, PackageCopy) {
    struct Case {
        const char* name;
        bool release;
        std::vector<const char*> outputs;  // below platforms/android/app/build/outputs
        const char* expected;              // file in the export folder, "" for none
        bool ok;
    };
    // Debug copies the debug apk even when a release apk exists. Release prefers the apk to the
    // bundle, takes the bundle when it is alone, and fails when nothing was built.
    const Case cases[] = {
        {"debug", false, {"apk/debug/app-debug.apk", "apk/release/app-release.apk"}, "app-debug.apk", true},
        {"release apk",
         true,
         {"apk/release/app-release.apk", "bundle/release/app-release.aab"},
         "app-release.apk",
         true},
        {"release bundle only", true, {"bundle/release/app-release.aab"}, "app-release.aab", true},
        {"nothing built", true, {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // Each output file holds its own relative path, so the copied file shows which source it
        // came from.
        for (const char* output : c.outputs)
            dir.write(std::string("apps/CreateAndroid/MyApp/platforms/android/app/build/outputs/") + output, output);
        // An older release apk already sits in the export folder.
        dir.write("out/app-release.apk", "older");
        Daochugongcheng worker;
        worker.setAppFolder(q(dir.path() / "apps"));
        worker.exportFolder = q(dir.path() / "out");
        worker.release = c.release;
        // The return value says whether a package was found and copied.
        EXPECT_EQ(worker.runAndroid_MoveApkToCreateAndroid(), c.ok);
        if (*c.expected) {
            const std::string content = readFile(dir.path() / "out" / c.expected);
            EXPECT_NE(content.find(c.expected), std::string::npos) << content;
        }
        // An older package of another kind stays.
        if (std::string(c.expected) != "app-release.apk") {
            // Where the copied package is not app-release.apk, the older app-release.apk keeps its
            // content.
            EXPECT_EQ(readFile(dir.path() / "out/app-release.apk"), "older");
        }
    }
}

}  // namespace
