// The Android exports as the window starts them: the menu's checks and folder, the settings dialog, the package
// build on its worker with a fake environment, and a request that waits for a missing environment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QSslCertificate>
#include <QTcpServer>
#include <filesystem>
#include <memory>

#include "ide/export/AndroidExportDialog.h"
#include "ide/export/android_job.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/shell/mainwindow.h"
#include "ide/update/AutoUpdater.h"
#include "ide/update/UpdateFrontEnd.h"
#include "tests/ide/export/export_window_fixture.h"
#include "tests/ide/export/real_keystore.h"
#include "tests/ide/export/secret_scan.h"
#include "tests/ide/update/update_server.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

using exporttest::executable;
using exporttest::q;

class AndroidFrontEnd : public ExportWindowFixture {
protected:
    AndroidFrontEnd() : ExportWindowFixture("android/droid") {}
    void SetUp() override {
        root.write("apps/CreateHtml/index.html", "<head></head>");
        ExportWindowFixture::SetUp();
    }
    AndroidExportDialog* dialog() const { return window->findChild<AndroidExportDialog*>(); }
};

TEST_F(AndroidFrontEnd, MenuDialogAndBuild) {
    window->daochuAndroid();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("警告/请先打开工程")});

    openProject();
    window->daochuAndroid();  // chooser cancelled
    EXPECT_EQ(captions, QStringList{QStringLiteral("安卓导出Debug版，选择导出目录")});
    EXPECT_TRUE(log().contains(QStringLiteral("用户取消了选择导出目录")));
    EXPECT_EQ(dialog(), nullptr);

    chosen = q(root.path() / "exports");
    window->daochuAndroid();
    ASSERT_NE(dialog(), nullptr);
    dialog()->btCancleClick();
    EXPECT_TRUE(log().contains(QStringLiteral("用户取消了安卓导出配置")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog(), nullptr);

    exporttest::fakeAndroidTools(apps());
    window->daochuAndroid();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_TRUE(dialog()->isWindow());
    EXPECT_TRUE(dialog()->isVisible());
    EXPECT_EQ(dialog()->appNameEdit->text(), "droid");
    dialog()->btOnClick();
    ASSERT_TRUE(waitForLog(QStringLiteral("droid 生成安卓 Debug 测试版 [竖屏] 应用（apk）成功！")))
        << log().toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("安卓 Debug [竖屏]，开始打包流程...")));
    EXPECT_TRUE(log().contains(QStringLiteral("正在整理导出文件：安卓apk (Debug 测试版)")));
    EXPECT_EQ(readFile(root.path() / "exports/droid_Android/app-debug.apk"), "apk\n");
    EXPECT_EQ(exports().androidConfig().packageName, "com.example.myapp");
}

TEST_F(AndroidFrontEnd, MissingEnvironmentMakesTheRequestWait) {
    // The updater that the requests call reaches a server that never answers, so both requests stay waiting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QSettings("./config.ini", QSettings::IniFormat)
        .setValue("update/host", QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    openProject();
    AndroidReleaseConfig config;
    config.appName = "droid";
    config.orientation = "landscape";
    const QString folder = q(root.path() / "exports");
    window->exportAndroid(folder, false, config);
    ASSERT_TRUE(afterStaging());
    EXPECT_TRUE(
        log().contains(QStringLiteral("检测到缺少安卓打包环境，首次运行时，下载安卓环境需几分钟，耐心等待...")));
    EXPECT_TRUE(exports().pendingAndroid().apk);
    EXPECT_EQ(exports().pendingAndroid().exportDir, folder);
    EXPECT_EQ(exports().androidConfig().orientation, "landscape");
    EXPECT_TRUE(fs::is_directory(root.path() / "exports/droid_Android"));
    EXPECT_EQ(exports().latestWorker(), nullptr);

    // The keystore job waits the same way; an empty path is refused before that.
    window->exportAndroidKey(QString(), false, config);
    EXPECT_FALSE(exports().pendingAndroid().key);
    window->exportAndroidKey(q(root.path() / "k.jks"), false, config);
    EXPECT_TRUE(exports().pendingAndroid().key);
    EXPECT_EQ(exports().pendingAndroid().keyPath, q(root.path() / "k.jks"));
    EXPECT_EQ(exports().latestWorker(), nullptr);
    QFile::remove("./config.ini");
}

TEST_F(AndroidFrontEnd, InstalledEnvironmentResumesTheWaitingExportIntoTheSameFolder) {
    // The environment the server hands out has no tools: the resumed job starts, then says so and fails.
    const std::string package =
        updatetest::makeZip({{updatetest::ZipEntry::File, "CreateAndroid/readme.txt", "tools go here"}});
    updatetest::UpdateServer server;
    server.routes().Get("/download/plarnix/version.json", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("{\"version\": \"0.0.0.1\", \"download_url\": \"" + server.url("/pkg/setup") +
                            "\", \"download_CreateAndroid\": \"" + server.url("/pkg/CreateAndroid.zip") +
                            "\", \"version_CreateAndroid_md5\": \"" + updatetest::md5Hex(package) + "\"}",
                        "application/json");
    });
    server.routes().Get("/pkg/CreateAndroid.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "application/zip");
    });
    server.start();
    QSettings("./config.ini", QSettings::IniFormat)
        .setValue("update/host", QStringLiteral("127.0.0.1:%1").arg(server.port()));
    AutoUpdater::setExtraCaCertificates(
        QSslCertificate::fromPath(QString::fromStdString(updatetest::certificateFile())));
    window->updateFrontEnd().prepareUpdater = [this](AutoUpdater* updater) { updater->setAppFolder(q(apps())); };
    dialogs::setQuestionHandler([](QWidget*, const QString&, const QString&) { return QMessageBox::Yes; });

    openProject();
    AndroidReleaseConfig config;
    config.appName = "droid";
    config.orientation = "portrait";
    window->exportAndroid(q(root.path() / "exports"), false, config);
    EXPECT_TRUE(afterStaging());
    EXPECT_TRUE(exports().pendingAndroid().apk);
    const bool ended = waitForLog(QStringLiteral("droid 生成安卓 Debug 测试版 [竖屏] 应用（apk）失败！"));
    dialogs::setQuestionHandler({});
    QFile::remove("./config.ini");
    ASSERT_TRUE(ended) << log().toStdString();
    EXPECT_FALSE(exports().pendingAndroid().apk);
    EXPECT_TRUE(log().contains(QStringLiteral("正在整理导出文件：安卓apk (Debug 测试版)")));
    EXPECT_TRUE(log().contains(QStringLiteral("apk：无法启动 cordova")));
    EXPECT_EQ(readFile(apps() / "CreateAndroid/readme.txt"), "tools go here");
    // The folder the request made before it waited goes with the failure, as it is still empty.
    EXPECT_TRUE(fs::is_directory(root.path() / "exports"));
    EXPECT_FALSE(fs::exists(root.path() / "exports/droid_Android"));
}

// Closing the window while a release build runs asks first; closing anyway ends the build's tools, removes every
// file that holds the password and leaves the export folder's earlier package, with a note that it is not new.
TEST_F(AndroidFrontEnd, ClosingTheWindowDuringABuildAsksAndEndsItCleanly) {
    const fs::path started = root.path() / "started";
    const fs::path lock = root.path() / "lock";
    const fs::path mode = root.path() / "properties.mode";
    testsupport::writeFile(lock, "");
    // Cordova builds (no local Gradle): it writes the signing properties as cordova-android does, then runs until it
    // is ended, holding the lock for as long as any of its processes lives.
    executable(apps() / "CreateAndroid/PortableNode/npm-global/bin/cordova", R"(#!/bin/sh
case "$1" in
create) mkdir -p "$2/www"; printf '<widget>\n</widget>\n' > "$2/config.xml";;
platform) mkdir -p platforms/android/app/src/main; echo '<m/>' > platforms/android/app/src/main/AndroidManifest.xml;;
build) for a; do case "$a" in --buildConfig=*) cat "${a#--buildConfig=}" > platforms/android/release-signing.properties;; esac; done
  stat -c %a platforms/android/release-signing.properties > ')" + mode.string() + R"('
  touch ')" + started.string() + R"('
  exec flock ')" + lock.string() + R"(' sleep 120;;
esac
)");
    const fs::path keystore = root.path() / "keys/release.jks";
    ASSERT_TRUE(exporttest::copyKeystore(keystore, "sec ret9", "release_key"));
    testsupport::writeFile(root.path() / "exports/droid_Android/app-release.apk", "older");
    QStringList questions;
    QMessageBox::StandardButton answer = QMessageBox::No;
    dialogs::setQuestionHandler([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return answer;
    });

    openProject();
    window->setRelease(true);
    AndroidReleaseConfig config;
    config.appName = "droid";
    config.packageName = "com.example.droid";
    config.versionName = "1.0.0";
    config.versionCode = 1;
    config.keystorePath = q(keystore);
    config.keyAlias = "release_key";
    config.keyPassword = "sec ret9";
    config.orientation = "portrait";
    window->exportAndroid(q(root.path() / "exports"), false, config);
    ASSERT_TRUE(afterStaging());
    ASSERT_TRUE(exports().anyRunning()) << log().toStdString();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return fs::exists(started) || !exports().anyRunning();
        },
        std::chrono::milliseconds(60000)));
    ASSERT_TRUE(fs::exists(started)) << log().toStdString();

    // "No" keeps the window and the build.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.first().contains(QStringLiteral("导出仍在进行"))) << questions.first().toStdString();
    EXPECT_TRUE(exports().anyRunning());

    answer = QMessageBox::Yes;
    EXPECT_TRUE(window->close());
    dialogs::setQuestionHandler({});
    EXPECT_FALSE(exports().anyRunning());
    // No process of the build is left.
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(testsupport::waitUntil([&] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }));
    ::close(fd);
    EXPECT_EQ(exporttest::filesHolding(root.path(), "sec ret9"), "");
    EXPECT_EQ(readFile(mode), "600\n");
    EXPECT_EQ(readFile(root.path() / "exports/droid_Android/app-release.apk"), "older");
    const std::string note = readFile(root.path() / "exports/droid_Android" / kEarlierPackageNote);
    EXPECT_NE(note.find("没有生成新的安装包"), std::string::npos) << note;
    EXPECT_NE(note.find("app-release.apk"), std::string::npos) << note;
}

TEST_F(AndroidFrontEnd, StartersRefuseWhileAnExportRuns) {
    executable(apps() / "CreateAndroid/jdk/bin/keytool", "#!/bin/sh\nsleep 1\nexit 3\n");
    openProject();
    AndroidReleaseConfig config;
    config.appName = "droid";
    config.keyAlias = "k";
    config.keyPassword = "secret6";
    window->startAndroidKeyTask(q(root.path() / "k.jks"), config);
    QObject* running = exports().latestWorker();
    window->startAndroidKeyTask(q(root.path() / "k2.jks"), config);
    window->startAndroidApkTask(q(root.path() / "projects/droid/droid.gmp"), q(root.path() / "out"), config);
    window->exportAndroid(q(root.path() / "exports"), false, config);
    EXPECT_EQ(exports().latestWorker(), running);
    EXPECT_EQ(log().count(QStringLiteral("工程正在导出中！")), 3) << log().toStdString();
    ASSERT_TRUE(waitForLog(QStringLiteral(" 生成安卓证书失败")));
    EXPECT_FALSE(fs::exists(root.path() / "out"));
}

// The exports on a host of their own, without the window: a request without the environment waits, is resumed with
// its folder and flag and is dropped.
struct BareHost : ExportHost {
    projectfile::Location project;
    QStringList lines;
    int environmentRequests = 0;
    void logInfo(const QString& line) override { lines << line; }
    bool isBatch() const override { return false; }
    bool isRelease() const override { return false; }
    projectfile::Location location() const override { return project; }
    void showOutput() override {}
    bool saveScripts() override { return true; }
    bool stageResources() override { return true; }
    void requestAndroidEnvironment() override { ++environmentRequests; }
    QWidget* dialogParent() override { return nullptr; }
};

TEST(AndroidWait, WaitingRequestIsResumedWithItsFolderAndDropped) {
    testsupport::TempDir root;
    appfolder::setPath(q(root.path() / "apps"));  // no packaging environment
    BareHost host;
    host.project = {"droid", q(root.path() / "projects"), "droid"};
    root.write("projects/droid/main.js", "log(1);\n");
    testsupport::writeFile(host.project.projectFile().toStdString(),
                           R"({"proName":"droid","file":{"n":["main.js"]},"scene":{}})");
    ExportFrontEnd exports(host);
    EXPECT_FALSE(exports.resumeAndroid());

    AndroidReleaseConfig config;
    config.appName = "droid";
    config.orientation = "portrait";
    const QString folder = q(root.path() / "out");
    // A request waits once the check of the project's scripts, off the window's thread, has passed.
    const auto requestsReach = [&host](int count) {
        return testsupport::waitUntil([&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return host.environmentRequests >= count;
        });
    };
    exports.exportAndroid(folder, true, config);
    ASSERT_TRUE(requestsReach(1));
    ASSERT_TRUE(exports.androidWaiting());
    EXPECT_EQ(host.environmentRequests, 1);

    // Still without the environment, the resumed request waits again, unchanged.
    EXPECT_TRUE(exports.resumeAndroid());
    EXPECT_TRUE(requestsReach(2));
    EXPECT_EQ(host.environmentRequests, 2);
    EXPECT_TRUE(exports.pendingAndroid().apk);
    EXPECT_EQ(exports.pendingAndroid().exportDir, folder);
    EXPECT_TRUE(exports.pendingAndroid().batchFlag);
    EXPECT_EQ(exports.androidConfig().orientation, "portrait");
    EXPECT_EQ(host.lines.count(QStringLiteral("检测到缺少安卓打包环境，首次运行时，下载安卓环境需几分钟，耐心等待...")),
              2);

    // Dropped for a reason: the line says so, and the output folder that waited empty goes.
    ASSERT_TRUE(QFileInfo(folder + "/droid_Android").isDir());
    exports.dropAndroidWait(QStringLiteral("网络不通"));
    EXPECT_EQ(host.lines.last(), QStringLiteral("错误：安卓导出已停止：网络不通"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/droid_Android"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(exports.androidWaiting());
    EXPECT_FALSE(exports.resumeAndroid());
    EXPECT_EQ(host.environmentRequests, 2);
    EXPECT_EQ(exports.latestWorker(), nullptr);
    appfolder::setPath(QString());
}

}  // namespace
