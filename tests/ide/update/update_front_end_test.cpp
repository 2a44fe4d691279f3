// The updater's window side: questions, the download window, cancel, errors and the resumption of a waiting Android
// job, against a loopback HTTPS server.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QSettings>
#include <QSslCertificate>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ide/platform/dialogs.h"
#include "ide/update/UpdateFrontEnd.h"
#include "tests/ide/update/update_server.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"

using testsupport::processEventsUntil;
using updatetest::kManifestPath;
using updatetest::makeZip;
using updatetest::md5Hex;
using updatetest::UpdateServer;
using updatetest::ZipEntry;

namespace {

// Builds the JSON the updater reads from the manifest route: the version it offers, the two
// download addresses on this server, and the MD5 of `package`. The updater can compare that MD5
// with what it downloads or with a copy already unpacked.
std::string manifest(const UpdateServer& server, const std::string& package) {
    return "{\"version\": \"1.1.6.0\", \"download_url\": \"" + server.url("/pkg/setup") +
           "\", \"download_CreateAndroid\": \"" + server.url("/pkg/CreateAndroid.zip") +
           "\", \"version_CreateAndroid_md5\": \"" + md5Hex(package) + "\"}";
}

// A window, its log and the answers it gives; an Android export waits for the environment.
struct Desk {
    testsupport::TempDir dir;
    // `dir` is declared above, so it is built first and its path exists before `app` is read from
    // it.
    QString app = QString::fromStdString(dir.str());
    QWidget widget;
    QStringList log, boxes;
    int checkLines = 0;  // "the check runs" lines, kept apart from the rest of the log
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int questions = 0, stops = 0, resumed = 0, dropped = 0, ready = 0;
    bool waiting = true;
    // Declared last, so it is destroyed first, before the widget and the counters its callbacks
    // write to.
    UpdateFrontEnd front;

    // The window's log callback and stop counter both write into this Desk. Any call to the `int`
    // callback fails the test, because none of these tests is a batch run.
    explicit Desk(const UpdateServer& server)
        : front(UpdateFrontEnd::Window{&widget,
                                       [this](const QString& line) {
                                           // The "check runs" line only raises `checkLines`, so
                                           // every `log` assertion sees just the other lines.
                                           if (line == QStringLiteral("正在检查更新..."))
                                               ++checkLines;
                                           else
                                               log << line;
                                       },
                                       [] { return false; }, [] {}, [this] { ++stops; },
                                       [](int) { ADD_FAILURE() << "not a batch run"; }, {}, {}}) {
        // The temporary QSettings writes ./config.ini when it is destroyed at the end of the
        // statement. That file points the update host at this server's port, and the destructor
        // removes it.
        QSettings(QStringLiteral("./config.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("update/host"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        // Makes the updater accept the self-signed loopback certificate that UpdateServer serves.
        AutoUpdater::setExtraCaCertificates(
            QSslCertificate::fromPath(QString::fromStdString(updatetest::certificateFile())));
        // Each updater unpacks into the temporary folder, which is why the tests can look for
        // files under `app`.
        front.prepareUpdater = [this](AutoUpdater* updater) { updater->setAppFolder(app); };
        // All three callbacks clear `waiting`, so an export can be resumed or dropped only once. A
        // later request finds nothing waiting and leaves both counters unchanged.
        front.setAndroidWait({[this] { return waiting; },
                              [this] {
                                  ++resumed;
                                  waiting = false;
                                  return true;
                              },
                              [this](const QString&) {
                                  ++dropped;
                                  waiting = false;
                              }});
        QObject::connect(&front, &UpdateFrontEnd::androidEnvironmentReady, [this] { ++ready; });
        // Each question is counted and recorded, and gets whatever `answer` holds at that moment.
        dialogs::setQuestionHandler([this](QWidget*, const QString&, const QString& text) {
            ++questions;
            boxes << text;
            return answer;
        });
        // Records each information box as "title: text"; the later checks match on that joined
        // form.
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + ": " + text; });
    }
    // Removes the dialog handlers so no later test calls back into this destroyed Desk.
    ~Desk() {
        dialogs::setQuestionHandler({});
        dialogs::setInformationHandler({});
        QFile::remove(QStringLiteral("./config.ini"));
    }
};

TEST(UpdateFrontEnd, RefusingTheAndroidDownloadEndsTheWaitingExport) {
    UpdateServer server;
    // Atomic because the route runs on the server's thread while the test reads the count on its
    // own.
    std::atomic<int> downloads{0};
    server.routes().Get(kManifestPath, [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest(server, "zip"), "application/json");
    });
    server.routes().Get("/pkg/CreateAndroid.zip", [&](const httplib::Request&, httplib::Response& res) {
        ++downloads;
        res.set_content("zip", "application/zip");
    });
    server.start();
    Desk desk(server);
    desk.answer = QMessageBox::No;
    desk.front.request(2);
    // The single cancellation line appears only after the question was answered No.
    ASSERT_TRUE(processEventsUntil([&] { return !desk.log.isEmpty(); }));
    EXPECT_EQ(desk.boxes, QStringList({QStringLiteral("需要安装安卓打包环境\n\n现在安装吗？")}));
    EXPECT_EQ(desk.log, QStringList({QStringLiteral("用户取消了安卓环境安装，打包终止")}));
    EXPECT_EQ(desk.dropped, 1);
    EXPECT_EQ(desk.stops, 1);
    EXPECT_EQ(desk.resumed, 0);
    // No download happened, so the refusal came before any request for the package.
    EXPECT_EQ(downloads.load(), 0);
    EXPECT_EQ(desk.front.downloadDialog, nullptr);
    // The updater pointer clears only once the object is actually gone, so this pumps events
    // instead of checking at once.
    EXPECT_TRUE(processEventsUntil([&] { return desk.front.autoUpdater.isNull(); }));  // the refused updater goes
}

TEST(UpdateFrontEnd, AndroidDownloadShowsTheWindowInstallsAndResumesTheWaitingExport) {
    const std::string package = makeZip({{ZipEntry::File, "CreateAndroid/a.txt", "a"}});
    UpdateServer server;
    server.routes().Get(kManifestPath, [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest(server, package), "application/json");
    });
    server.routes().Get("/pkg/CreateAndroid.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(package, "application/zip");
    });
    server.start();
    Desk desk(server);
    desk.front.request(2);
    ASSERT_TRUE(processEventsUntil([&] { return desk.front.downloadDialog != nullptr; }));
    EXPECT_EQ(desk.front.downloadDialog->windowTitle(), QStringLiteral("更新安卓环境包"));
    // The front end's progress bar is the same object as the one inside the download window.
    EXPECT_EQ(desk.front.downloadProgressBar, desk.front.downloadDialog->bar());
    ASSERT_TRUE(processEventsUntil([&] { return desk.resumed > 0; }));
    // By the time the export resumes, the window is already hidden.
    EXPECT_FALSE(desk.front.downloadDialog->isVisible());
    EXPECT_EQ(desk.log, QStringList({QStringLiteral("初始化安卓打包环境完成")}));
    EXPECT_EQ(desk.ready, 1);
    EXPECT_EQ(desk.dropped, 0);
    EXPECT_TRUE(QFileInfo::exists(desk.app + "/CreateAndroid/a.txt"));

    // Asked again with the package current: no download, unpacked again after a question; nothing waits now.
    desk.front.request(2);
    ASSERT_TRUE(processEventsUntil([&] { return desk.ready == 2; }));
    EXPECT_TRUE(desk.boxes.contains(QStringLiteral("更新: 已重新解压，并初始化安卓打包环境")));
    // Still 1: the first resume cleared `waiting`, so the second request has nothing to resume.
    EXPECT_EQ(desk.resumed, 1);
}

TEST(UpdateFrontEnd, ClosingTheDownloadWindowCancelsAndDropsTheWaitingExport) {
    std::string noise(200000, '\0');
    // Varying bytes keep the zip from shrinking the 200000-byte entry below the 100000 bytes the
    // route sends first.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string package = makeZip({{ZipEntry::File, "CreateAndroid/a.bin", noise}});
    UpdateServer server;
    std::mutex lock;
    std::condition_variable released;
    bool release = false;  // guarded by lock
    server.routes().Get(kManifestPath, [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest(server, package), "application/json");
    });
    server.routes().Get("/pkg/CreateAndroid.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [&](size_t offset, httplib::DataSink& sink) {
            // The first call sends 100000 bytes. The next call blocks until `release` or 10 s and
            // then returns false, so the download stays partial while the window is closed.
            if (offset == 0) return sink.write(package.data(), 100000);
            std::unique_lock<std::mutex> guard(lock);
            released.wait_for(guard, std::chrono::seconds(10), [&] { return release; });
            return false;
        });
    });
    server.start();
    Desk desk(server);
    desk.front.request(2);
    ASSERT_TRUE(
        processEventsUntil([&] { return desk.front.autoUpdater && !desk.front.autoUpdater->downloadPath.isEmpty(); }));
    const QString partial = desk.front.autoUpdater->downloadPath;
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(partial).size() > 0; }));
    ASSERT_TRUE(desk.front.downloadDialog->isVisible());
    desk.front.downloadDialog->close();  // the window's close button
    {
        // Set under the lock so the predicate in the server's `wait_for` sees it. Its handler then
        // ends, and the server can join its thread.
        std::lock_guard<std::mutex> guard(lock);
        release = true;
    }
    released.notify_all();
    // Checked without pumping events: closing the window must already have removed the updater,
    // the partial file and the waiting export.
    EXPECT_FALSE(desk.front.downloadDialog->isVisible());
    EXPECT_TRUE(desk.front.autoUpdater.isNull());
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_EQ(desk.dropped, 1);
    EXPECT_EQ(desk.resumed, 0);
    EXPECT_FALSE(QFileInfo::exists(desk.app + "/CreateAndroid"));
}

TEST(UpdateFrontEnd, DownloadErrorWhileTheWindowShowsIsReportedInABoxAndInRed) {
    UpdateServer server;
    server.routes().Get(kManifestPath, [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest(server, "zip"), "application/json");
    });
    server.routes().Get("/pkg/CreateAndroid.zip",
                        [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.start();
    Desk desk(server);
    desk.front.request(2);
    ASSERT_TRUE(processEventsUntil([&] { return desk.dropped > 0; }));
    // Exactly one log line: the failure itself, with nothing from an install.
    ASSERT_EQ(desk.log.size(), 1);
    EXPECT_TRUE(desk.log[0].startsWith(QStringLiteral("更新失败: "))) << desk.log[0].toStdString();
    // The information box joins its title and text, and both begin with the failure prefix, so the
    // prefix shows twice.
    EXPECT_TRUE(desk.boxes.last().startsWith(QStringLiteral("更新失败: 更新失败: ")))
        << desk.boxes.last().toStdString();
    EXPECT_FALSE(desk.front.downloadDialog->isVisible());
    EXPECT_TRUE(QDir(desk.app).isEmpty());
}

}  // namespace

// A version check that gets no answer says it runs, ends with its own words, and a second click starts no second one.
TEST(UpdateFrontEnd, VersionCheckSaysItRunsTimesOutInItsOwnWordsAndRunsOnce) {
    UpdateServer server;
    std::atomic<int> requests{0};
    std::atomic<bool> release{false};
    server.routes().Get(kManifestPath, [&](const httplib::Request&, httplib::Response& res) {
        ++requests;
        // Holds the answer back for up to 500 × 20 ms = 10 s. The 600 ms idle limit ends the check
        // long before that.
        for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        res.set_content("{}", "application/json");
    });
    server.start();
    Desk desk(server);
    desk.front.prepareUpdater = [&desk](AutoUpdater* updater) {
        updater->setAppFolder(desk.app);
        updater->limits.idleTimeoutMs = 600;
    };
    desk.front.request(0);
    // Counted straight away, before any event is processed.
    EXPECT_EQ(desk.checkLines, 1);
    ASSERT_TRUE(processEventsUntil([&] { return requests > 0; }));
    // A second request while the first check is still open only adds the "please wait" line;
    // `requests` stays 1.
    desk.front.request(0);
    EXPECT_EQ(desk.log, QStringList({QStringLiteral("正在检查更新，请稍候...")}));
    ASSERT_TRUE(processEventsUntil([&] { return desk.log.size() > 1; }));
    // `idleTimeoutMs` of 600 shows up in the message as 0.6 seconds.
    EXPECT_EQ(desk.log.value(1), QStringLiteral("更新失败: 检查更新超时（服务器 0.6 秒没有回答）"));
    EXPECT_EQ(requests.load(), 1);
    EXPECT_TRUE(desk.boxes.isEmpty());
    // Lets the held handler return, so the server's destructor does not wait out the 10 s loop.
    release = true;
}
