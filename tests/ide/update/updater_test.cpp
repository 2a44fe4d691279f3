// AutoUpdater against a loopback HTTPS server: manifest checks, downloads, digests and installation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <optional>

#include "ide/update/AutoUpdater.h"
#include "ide/update/job_folders.h"
#include "ide/update/package_unpacker.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/update/hostile_server.h"
#include "tests/ide/update/update_server.h"
#include "tests/support/other_user.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::processEventsUntil;
using updatetest::kManifestPath;
using updatetest::makeZip;
using updatetest::md5Hex;
using updatetest::UpdateServer;
using updatetest::ZipEntry;

namespace {

// Everything an updater reports.
struct Outcome {
    int checks = 0;
    bool available = false;
    QString version;
    QStringList errors;
    int finished = 0;
    int cancelled = 0;
    QList<bool> unzipped;
    bool ended() const { return checks + errors.size() + finished + cancelled > 0; }
};

struct Harness {
    testsupport::TempDir dir;
    QString app = QString::fromStdString(dir.str()) + "/app";
    AutoUpdater updater;
    Outcome out;
    explicit Harness(int mode) {
        QDir().mkpath(app);
        updater.mode = mode;
        updater.setAppFolder(app);
        AutoUpdater::setExtraCaCertificates(
            QSslCertificate::fromPath(QString::fromStdString(updatetest::certificateFile())));
        QObject::connect(&updater, &AutoUpdater::checkFinished, [this](bool available, QString version, QString) {
            ++out.checks;
            out.available = available;
            out.version = version;
        });
        QObject::connect(&updater, &AutoUpdater::updateError, [this](QString text) { out.errors << text; });
        QObject::connect(&updater, &AutoUpdater::updateFinished, [this] { ++out.finished; });
        QObject::connect(&updater, &AutoUpdater::downloadCancelled, [this] { ++out.cancelled; });
        QObject::connect(&updater, &AutoUpdater::unzipFinished, [this](bool ok) { out.unzipped << ok; });
    }
    void check(const UpdateServer& server) { check(server.url(kManifestPath)); }
    void check(const std::string& manifestUrl) {
        updater.checkForUpdates(QUrl(QString::fromStdString(manifestUrl)));
        ASSERT_TRUE(processEventsUntil([this] { return out.ended(); }));
    }
    // Check, then download the mode's package and wait until the updater has ended one way or another.
    void checkAndDownload(const UpdateServer& server) { checkAndDownload(server.url(kManifestPath)); }
    void checkAndDownload(const std::string& manifestUrl) {
        check(manifestUrl);
        ASSERT_EQ(out.checks, 1) << out.errors.join(" | ").toStdString();
        const QString url = updater.mode == 0   ? updater.downloadUrl
                            : updater.mode == 1 ? updater.exampleUrl
                                                : updater.androidEnvUrl;
        updater.startDownload(QUrl(url));
        ASSERT_TRUE(processEventsUntil([this] { return out.finished + out.errors.size() + out.cancelled > 0; }));
        if (updater.mode == 2 && out.errors.isEmpty()) {
            ASSERT_TRUE(processEventsUntil([this] { return !out.unzipped.isEmpty(); }));
        }
    }
    std::string read(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    }
};

std::string manifestText(const UpdateServer& server, const std::string& examplePackage = "",
                         const std::string& androidPackage = "") {
    QJsonObject m;
    m["version"] = "9.0.0";
    m["download_url"] = QString::fromStdString(server.url("/pkg/setup"));
    m["download_example"] = QString::fromStdString(server.url("/pkg/example.zip"));
    m["version_example_md5"] = QString::fromStdString(md5Hex(examplePackage));
    m["version_example_size"] = QString::number(examplePackage.size());
    m["download_CreateAndroid"] = QString::fromStdString(server.url("/pkg/CreateAndroid.zip"));
    m["version_CreateAndroid_md5"] = QString::fromStdString(md5Hex(androidPackage));
    m["version_CreateAndroid_size"] = QString::number(androidPackage.size());
    m["release_notes"] = "notes";
    return QJsonDocument(m).toJson().toStdString();
}

std::string withKey(const std::string& manifest, const char* key, const QJsonValue& value) {
    QJsonObject m = QJsonDocument::fromJson(QByteArray::fromStdString(manifest)).object();
    if (value.isUndefined()) {
        m.remove(QLatin1String(key));
    } else {
        m[QLatin1String(key)] = value;
    }
    return QJsonDocument(m).toJson().toStdString();
}

void serve(UpdateServer& server, const std::string& path, const std::string& body, int status = 200) {
    server.routes().Get(path, [body, status](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "application/octet-stream");
    });
}

// Bytes that do not compress, so the package is as large on the wire as on disk.
std::string noise(size_t size) {
    std::mt19937 random(7);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

const std::string kExampleZip = makeZip({{ZipEntry::Dir, "example/", ""},
                                         {ZipEntry::File, "example/game/main.js", "log('hi');\n"},
                                         {ZipEntry::File, "example/data.bin", noise(300000)}});

TEST(AutoUpdaterCheck, ManifestTable) {
    struct Case {
        const char* name;
        int mode;
        std::function<void(UpdateServer&)> route;
        std::string errorStart;  // empty: a check result is expected
    };
    const auto manifestWith = [](const char* key, QJsonValue value) {
        return
            [key, value](UpdateServer& s) { serve(s, kManifestPath, withKey(manifestText(s, "x", "y"), key, value)); };
    };
    const Case cases[] = {
        {"not JSON", 0, [](UpdateServer& s) { serve(s, kManifestPath, "<html>oops</html>"); },
         "Failed to parse version file: "},
        {"array", 0, [](UpdateServer& s) { serve(s, kManifestPath, "[1, 2]"); }, "下载配置文件格式错误！"},
        {"larger than any manifest", 0,
         [](UpdateServer& s) { serve(s, kManifestPath, "{\"pad\": \"" + std::string(3 << 20, 'x') + "\"}"); },
         "更新失败: "},
        {"404", 1, [](UpdateServer&) {}, "更新失败: "},
        {"500", 2, [](UpdateServer& s) { serve(s, kManifestPath, "{}", 500); }, "更新失败: "},
        {"redirect elsewhere", 0,
         [](UpdateServer& s) {
             s.routes().Get(kManifestPath, [](const httplib::Request&, httplib::Response& res) {
                 res.set_redirect("https://evil.example/version.json");
             });
         },
         "更新失败: HTTP 302"},
        {"no download_url, mode 1", 1, manifestWith("download_url", QJsonValue::Undefined), "配置文件读取错误！"},
        {"no version, mode 2", 2, manifestWith("version", QJsonValue::Undefined), "配置文件读取错误！"},
        {"no download_example", 1, manifestWith("download_example", QJsonValue::Undefined), "配置文件读取错误！"},
        {"no download_CreateAndroid", 2, manifestWith("download_CreateAndroid", QJsonValue::Undefined),
         "配置文件读取错误！"},
        {"digest missing", 1, manifestWith("version_example_md5", QJsonValue::Undefined), ""},
        {"digest as number", 2, manifestWith("version_CreateAndroid_md5", 5), ""},
        {"installer over http", 0, manifestWith("download_url", "http://127.0.0.1/pkg/setup"), "下载地址不安全: "},
        {"example over http", 1, manifestWith("download_example", "http://127.0.0.1/example.zip"), "下载地址不安全: "},
        {"example on another host", 1, manifestWith("download_example", "https://cdn.example/example.zip"), ""},
        {"android on another port", 2, manifestWith("download_CreateAndroid", "https://127.0.0.1:1/a.zip"), ""},
        {"size as a number changes nothing", 1, manifestWith("version_example_size", 3), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServer server;
        c.route(server);
        server.start();
        Harness h(c.mode);
        h.check(server);
        if (c.errorStart.empty()) {
            EXPECT_EQ(h.out.checks, 1) << h.out.errors.join(" | ").toStdString();
            EXPECT_TRUE(h.out.errors.isEmpty());
        } else {
            EXPECT_EQ(h.out.checks, 0);
            ASSERT_EQ(h.out.errors.size(), 1);
            EXPECT_TRUE(h.out.errors[0].startsWith(QString::fromStdString(c.errorStart)))
                << h.out.errors[0].toStdString();
        }
    }
}

TEST(AutoUpdaterCheck, ServerCertificateMustBeTrusted) {
    UpdateServer server;
    serve(server, kManifestPath, manifestText(server, "x", "y"));
    server.start();
    Harness h(0);
    AutoUpdater::setExtraCaCertificates({});
    h.check(server);
    EXPECT_EQ(h.out.checks, 0);
    ASSERT_EQ(h.out.errors.size(), 1);
    EXPECT_TRUE(h.out.errors[0].startsWith(QStringLiteral("更新失败: "))) << h.out.errors[0].toStdString();
}

TEST(AutoUpdaterCheck, InstallerVersionAgainstTheApplicationVersion) {
    struct Case {
        const char* application;
        const char* manifest;
        bool available;
    };
    const Case cases[] = {{"1.1.6.0", "1.1.6.0", false}, {"1.1.6.0", "1.2", true}, {"1.10.0", "1.9.9", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.application) + " vs " + c.manifest);
        UpdateServer server;
        serve(server, kManifestPath, withKey(manifestText(server, "x", "y"), "version", c.manifest));
        server.start();
        QCoreApplication::setApplicationVersion(QString::fromLatin1(c.application));
        Harness h(0);
        h.check(server);
        QCoreApplication::setApplicationVersion(QString());
        ASSERT_EQ(h.out.checks, 1) << h.out.errors.join(" | ").toStdString();
        EXPECT_EQ(h.out.available, c.available);
        EXPECT_EQ(h.out.version, QString::fromLatin1(c.manifest));
    }
}

TEST(AutoUpdaterCheck, LocalPackageIsCurrentWhenItsDigestOrElseItsSizeMatches) {
    const std::string published = kExampleZip;
    std::string sameSize = published;
    sameSize[sameSize.size() / 2] ^= 0x5a;
    struct Case {
        const char* name;
        std::string local;  // "<none>": no local copy
        bool digest;        // the manifest gives the package's digest
        bool download;
    };
    const Case cases[] = {
        {"same bytes", published, true, false},           {"same size, other bytes", sameSize, true, true},
        {"other size", published + "x", true, true},      {"none", "<none>", true, true},
        {"no digest, same size", sameSize, false, false}, {"no digest, other size", published + "x", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServer server;
        const std::string manifest = manifestText(server, published, "");
        serve(server, kManifestPath,
              c.digest ? manifest : withKey(manifest, "version_example_md5", QJsonValue::Undefined));
        server.start();
        Harness h(1);
        const QString local = h.app + "/example.zip";
        if (c.local != "<none>") testsupport::writeFile(local.toStdString(), c.local);
        h.check(server);
        ASSERT_EQ(h.out.checks, 1) << h.out.errors.join(" | ").toStdString();
        EXPECT_EQ(h.out.available, c.download);
        // A stale copy is dropped at once; a current one stays.
        EXPECT_EQ(QFileInfo::exists(local), !c.download);
    }
}

// Packages may live on another host (a download mirror); the digest is checked only when the manifest gives one.
TEST(AutoUpdaterDownload, PackageFromAnotherHostInstallsAndADigestIsCheckedWhenGiven) {
    const std::string android = makeZip({{ZipEntry::File, "CreateAndroid/new.txt", "new"}});
    struct Case {
        const char* name;
        int mode;
        const char* digest;  // nullptr: the manifest has no digest key
        bool installed;
        int sizeOver = 0;  // the manifest's size is the package's and this many bytes
    };
    const Case cases[] = {{"example, no digest", 1, nullptr, true},
                          {"android, no digest", 2, nullptr, true},
                          {"android, empty digest", 2, "", true},
                          {"android, wrong digest", 2, "0123456789abcdef0123456789abcdef", false},
                          {"example, no digest, 100 bytes short of the size", 1, nullptr, false, 100},
                          {"android, empty digest, 100 bytes short of the size", 2, "", false, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServer server;
        UpdateServer mirror("127.0.0.2");
        serve(mirror, "/m/example.zip", kExampleZip);
        serve(mirror, "/m/CreateAndroid.zip", android);
        mirror.start();
        std::string manifest = manifestText(server, kExampleZip, android);
        const char* urlKey = c.mode == 1 ? "download_example" : "download_CreateAndroid";
        const char* digestKey = c.mode == 1 ? "version_example_md5" : "version_CreateAndroid_md5";
        manifest = withKey(manifest, urlKey,
                           QString::fromStdString(mirror.url(c.mode == 1 ? "/m/example.zip" : "/m/CreateAndroid.zip")));
        manifest = withKey(manifest, digestKey,
                           c.digest ? QJsonValue(QString::fromLatin1(c.digest)) : QJsonValue(QJsonValue::Undefined));
        const size_t size = (c.mode == 1 ? kExampleZip : android).size() + size_t(c.sizeOver);
        manifest = withKey(manifest, c.mode == 1 ? "version_example_size" : "version_CreateAndroid_size",
                           QString::number(size));
        serve(server, kManifestPath, manifest);
        server.start();
        Harness h(c.mode);
        testsupport::writeFile((h.app + "/CreateAndroid/old.txt").toStdString(), "old");
        h.checkAndDownload(server);
        if (c.installed) {
            EXPECT_TRUE(h.out.errors.isEmpty()) << h.out.errors.join(" | ").toStdString();
            EXPECT_EQ(h.out.finished, 1);
            if (c.mode == 1) {
                EXPECT_EQ(h.read(h.app + "/example/game/main.js"), "log('hi');\n");
            } else {
                EXPECT_EQ(h.read(h.app + "/CreateAndroid/new.txt"), "new");
                EXPECT_FALSE(QFileInfo::exists(h.app + "/CreateAndroid/old.txt"));
            }
        } else {
            EXPECT_EQ(h.out.errors, QStringList{QStringLiteral("文件校验失败，已删除下载的文件")});
            EXPECT_EQ(h.out.finished, 0);
            EXPECT_EQ(h.read(h.app + "/CreateAndroid/old.txt"), "old");
            EXPECT_FALSE(QFileInfo::exists(h.app + "/CreateAndroid.zip"));
            EXPECT_FALSE(QFileInfo::exists(h.app + "/example.zip"));
            EXPECT_FALSE(QFileInfo::exists(h.app + "/example"));
            EXPECT_TRUE(h.updater.downloadPath.isEmpty());
        }
    }
}

TEST(AutoUpdaterDownload, ChunkedSlowRouteInstallsTheServedExample) {
    UpdateServer server;
    serve(server, kManifestPath, manifestText(server, kExampleZip, ""));
    server.routes().Get("/pkg/example.zip", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [](size_t offset, httplib::DataSink& sink) {
            const size_t step = 7000;
            if (offset >= kExampleZip.size()) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // trickle, so the body arrives in pieces
            sink.write(kExampleZip.data() + offset, std::min(step, kExampleZip.size() - offset));
            return true;
        });
    });
    server.start();
    Harness h(1);
    h.checkAndDownload(server);
    ASSERT_TRUE(h.out.errors.isEmpty()) << h.out.errors.join(" | ").toStdString();
    EXPECT_EQ(h.out.finished, 1);
    EXPECT_EQ(h.read(h.app + "/example.zip"), kExampleZip);
    EXPECT_EQ(h.read(h.app + "/example/game/main.js"), "log('hi');\n");
    EXPECT_EQ(h.read(h.app + "/example/data.bin"), noise(300000));
    // Only the package, its folder and nothing else beside the IDE.
    EXPECT_EQ(QDir(h.app).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"example", "example.zip"}));
}

// A route that sends a first piece and then holds the connection until the client goes away.
struct HeldRoute {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;  // guarded by lock
    void open() {
        std::lock_guard<std::mutex> guard(lock);
        release = true;
        released.notify_all();
    }
};

TEST(AutoUpdaterDownload, CancelMidStreamRemovesTheFile) {
    UpdateServer server;
    HeldRoute held;
    serve(server, kManifestPath, manifestText(server, kExampleZip, ""));
    server.routes().Get("/pkg/example.zip", [&held](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [&held](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(kExampleZip.data(), 100000);
            std::unique_lock<std::mutex> guard(held.lock);
            held.released.wait_for(guard, std::chrono::seconds(10), [&held] { return held.release; });
            return false;
        });
    });
    server.start();
    Harness h(1);
    h.check(server);
    ASSERT_EQ(h.out.checks, 1);
    h.updater.startDownload(QUrl(h.updater.exampleUrl));
    const QString partial = h.updater.downloadPath;
    ASSERT_FALSE(partial.isEmpty());
    // The first piece is on disk while the server still holds the rest.
    ASSERT_TRUE(processEventsUntil([&] { return QFileInfo(partial).size() > 0 || !h.out.errors.isEmpty(); }));
    ASSERT_TRUE(h.out.errors.isEmpty()) << h.out.errors.join(" | ").toStdString();
    h.updater.cancelDownload();
    held.open();
    EXPECT_EQ(h.out.cancelled, 1);
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(partial).path()));
    EXPECT_TRUE(h.updater.downloadPath.isEmpty());
    // A cancelled download installs nothing, and a late cancel does nothing more.
    h.updater.cancelDownload();
    EXPECT_EQ(h.out.cancelled, 1);
    EXPECT_EQ(h.out.finished, 0);
    EXPECT_TRUE(h.out.errors.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(h.app + "/example"));
}

// A package whose answer announced its end (a length or chunks) and stopped before it, at any point, is an
// incomplete download: said so, the partial file removed, nothing started or installed.
TEST(AutoUpdaterDownload, CutDownloadsAreIncompleteAndLeaveNothing) {
    const std::string body = kExampleZip;
    const size_t half = body.size() / 2;
    const std::string lengthHead =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", body.size());
    const struct {
        const char* name;
        std::string answer;
    } cuts[] = {{"length cut at half", lengthHead + body.substr(0, half)},
                {"chunked cut inside its chunk", chunkedHead + size + body.substr(0, half)},
                {"chunked without its last chunk", chunkedHead + size + body + "\r\n"}};
    for (const auto& cut : cuts) {
        for (int mode : {0, 1}) {
            SCOPED_TRACE(std::string(cut.name) + ", mode " + std::to_string(mode));
            hostile::HostileServer package(updatetest::certificateFile(), updatetest::keyFile());
            package.serveCut("/pkg/p", cut.answer);
            package.start();
            UpdateServer server;
            std::string manifest = manifestText(server, body, "");
            manifest = withKey(manifest, mode == 0 ? "download_url" : "download_example",
                               QString::fromStdString(package.url("/pkg/p")));
            serve(server, kManifestPath, manifest);
            server.start();
            Harness h(mode);
            int launched = 0;
            h.updater.launcher = [&launched](const QString&) { return ++launched > 0; };
            h.updater.quitApplication = [] {};
            QString partial;
            QObject::connect(&h.updater, &AutoUpdater::updateError, [&] { partial = h.updater.downloadPath; });
            h.checkAndDownload(server);
            EXPECT_EQ(h.out.errors, QStringList({QStringLiteral("更新失败: 下载不完整")}));
            EXPECT_EQ(h.out.finished, 0);
            EXPECT_EQ(launched, 0);
            EXPECT_FALSE(partial.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(partial));
            EXPECT_TRUE(QDir(h.app).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        }
    }
}

TEST(AutoUpdaterDownload, PackageWithTheWrongDigestIsDeletedAndNothingInstalled) {
    UpdateServer server;
    serve(server, kManifestPath, manifestText(server, kExampleZip + "tampered", ""));
    serve(server, "/pkg/example.zip", kExampleZip);
    server.start();
    Harness h(1);
    h.checkAndDownload(server);
    ASSERT_EQ(h.out.errors.size(), 1);
    EXPECT_EQ(h.out.errors[0], QStringLiteral("文件校验失败，已删除下载的文件"));
    EXPECT_EQ(h.out.finished, 0);
    EXPECT_TRUE(h.updater.downloadPath.isEmpty());
    EXPECT_TRUE(QDir(h.app).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(AutoUpdaterDownload, UnwritableTemporaryFolderFailsBeforeAnyRequest) {
    UpdateServer server;
    std::atomic<int> downloads{0};
    serve(server, kManifestPath, manifestText(server, kExampleZip, ""));
    server.routes().Get("/pkg/example.zip", [&](const httplib::Request&, httplib::Response& res) {
        ++downloads;
        res.set_content(kExampleZip, "application/zip");
    });
    server.start();
    Harness h(1);
    h.check(server);
    // A file where the temporary folder must be.
    testsupport::TempDir scratch;
    const auto notAFolder = scratch.write("tmp", "file");
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(notAFolder.string()));
    h.updater.startDownload(QUrl(h.updater.exampleUrl));
    qputenv("TMPDIR", saved);
    ASSERT_EQ(h.out.errors.size(), 1);
    EXPECT_TRUE(h.out.errors[0].startsWith(QStringLiteral("下载文件失败: "))) << h.out.errors[0].toStdString();
    EXPECT_TRUE(h.updater.downloadPath.isEmpty());
    EXPECT_TRUE(processEventsUntil([&] { return h.updater.reply == nullptr; }));
    EXPECT_EQ(downloads.load(), 0);
}

TEST(AutoUpdaterDownload, RefusesAPackageUrlOverPlainHttp) {
    UpdateServer server;
    serve(server, kManifestPath, manifestText(server, kExampleZip, ""));
    server.start();
    Harness h(1);
    h.check(server);
    h.updater.startDownload(QUrl(QStringLiteral("http://127.0.0.1:%1/pkg/example.zip").arg(server.port())));
    ASSERT_EQ(h.out.errors.size(), 1);
    EXPECT_TRUE(h.out.errors[0].startsWith(QStringLiteral("下载地址不安全: ")));
    EXPECT_TRUE(h.updater.downloadPath.isEmpty());
}

TEST(AutoUpdaterInstall, InstallerIsMadeExecutableStartedAndTheIdeQuits) {
    const std::string installer = "#!/bin/sh\necho installing\n";
    for (const bool starts : {true, false}) {
        SCOPED_TRACE(starts ? "started" : "not started");
        UpdateServer server;
        serve(server, kManifestPath, manifestText(server, "x", "y"));
        serve(server, "/pkg/setup", installer);
        server.start();
        Harness h(0);
        QString started;
        std::string startedBytes;
        bool executable = false;
        int quits = 0;
        h.updater.launcher = [&](const QString& program) {
            started = program;
            startedBytes = h.read(program);
            executable = QFileInfo(program).isExecutable();
            return starts;
        };
        h.updater.quitApplication = [&] {
            EXPECT_EQ(h.out.finished, 1);  // finished is announced before the quit
            ++quits;
        };
        h.checkAndDownload(server);
        EXPECT_EQ(startedBytes, installer);
        EXPECT_TRUE(executable);
        EXPECT_EQ(h.out.finished, starts ? 1 : 0);
        EXPECT_EQ(quits, starts ? 1 : 0);
        if (starts) {
            EXPECT_TRUE(h.out.errors.isEmpty());
            QFile::remove(started);
            QDir().rmdir(QFileInfo(started).path());
        } else {
            EXPECT_EQ(h.out.errors, QStringList({QStringLiteral("安装失败")}));
            EXPECT_FALSE(QFileInfo::exists(started));
        }
    }
}

TEST(AutoUpdaterInstall, AndroidEnvironmentReplacesTheOldFolderOnlyAfterSuccess) {
    const std::string good = makeZip({{ZipEntry::Dir, "CreateAndroid/", ""},
                                      {ZipEntry::File, "CreateAndroid/tool/run.sh", "#!/bin/sh\n"},
                                      {ZipEntry::Link, "CreateAndroid/current", "tool"}});
    // Starts as a zip, breaks in the middle of its data.
    std::string corrupt = good.substr(0, 40) + std::string(200, '\x7f');
    for (const bool intact : {true, false}) {
        SCOPED_TRACE(intact ? "good package" : "corrupt package");
        const std::string package = intact ? good : corrupt;
        UpdateServer server;
        serve(server, kManifestPath, manifestText(server, "", package));
        serve(server, "/pkg/CreateAndroid.zip", package);
        server.start();
        Harness h(2);
        testsupport::writeFile((h.app + "/CreateAndroid/old.txt").toStdString(), "old");
        h.checkAndDownload(server);
        if (intact) {
            EXPECT_TRUE(h.out.errors.isEmpty()) << h.out.errors.join(" | ").toStdString();
            EXPECT_EQ(h.out.unzipped, QList<bool>({true}));
            EXPECT_EQ(h.out.finished, 1);
            EXPECT_FALSE(QFileInfo::exists(h.app + "/CreateAndroid/old.txt"));
            EXPECT_EQ(h.read(h.app + "/CreateAndroid/current/run.sh"), "#!/bin/sh\n");
        } else {
            ASSERT_EQ(h.out.errors.size(), 1);
            EXPECT_TRUE(h.out.errors[0].startsWith(QStringLiteral("解压失败"))) << h.out.errors[0].toStdString();
            EXPECT_EQ(h.out.unzipped, QList<bool>({false}));
            EXPECT_EQ(h.out.finished, 0);
            EXPECT_EQ(h.read(h.app + "/CreateAndroid/old.txt"), "old");
        }
        EXPECT_EQ(h.read(h.app + "/CreateAndroid.zip"), package);
        // No staging folder is left beside the IDE.
        EXPECT_EQ(QDir(h.app).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList({"CreateAndroid", "CreateAndroid.zip"}));
    }
}

TEST(PackageUnpacker, HostileEntriesWriteNothingOutside) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
    };
    const Case cases[] = {
        {"dot-dot", {{ZipEntry::File, "CreateAndroid/ok.txt", "ok"}, {ZipEntry::File, "../x", "evil"}}},
        {"dot-dot inside", {{ZipEntry::File, "CreateAndroid/../Trenvio", "evil"}}},
        {"absolute", {{ZipEntry::File, "CreateAndroid/ok.txt", "ok"}, {ZipEntry::File, "/abs/x", "evil"}}},
        {"escaping link",
         {{ZipEntry::Link, "CreateAndroid/out", "../../outside"}, {ZipEntry::File, "CreateAndroid/out/x", "evil"}}},
        {"absolute link", {{ZipEntry::Link, "CreateAndroid/etc", "/etc"}}},
        {"link to the parent", {{ZipEntry::Link, "CreateAndroid/up", ".."}}},
        {"climbing through another link",
         {{ZipEntry::Dir, "CreateAndroid/a/", ""},
          {ZipEntry::Link, "CreateAndroid/a/l", ".."},
          {ZipEntry::Link, "CreateAndroid/a/x", "l/.."}}},
        {"named like the IDE", {{ZipEntry::File, "CreateAndroid/ok.txt", "ok"}, {ZipEntry::File, "Trenvio", "evil"}}},
        {"other top folder", {{ZipEntry::File, "Data/x", "evil"}}},
        {"top folder as a file", {{ZipEntry::File, "CreateAndroid", "evil"}}},
        {"empty", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir root;
        const fs::path app = root.path() / "deep/app";
        fs::create_directories(app);
        testsupport::writeFile(app / "CreateAndroid/old.txt", "old");
        testsupport::writeFile(app / "Trenvio", "ide");
        testsupport::writeFile(root.path() / "zip/package.zip", makeZip(c.entries));
        QString error;
        EXPECT_FALSE(unpackPackage(QString::fromStdString((root.path() / "zip/package.zip").string()),
                                   QString::fromStdString(app.string()), QStringLiteral("CreateAndroid"), &error));
        EXPECT_FALSE(error.isEmpty());
        // Exactly what was there before, everywhere in the sandbox.
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(root.path()))
            files.push_back(fs::relative(entry.path(), root.path()).string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"deep", "deep/app", "deep/app/CreateAndroid",
                                                   "deep/app/CreateAndroid/old.txt", "deep/app/Trenvio", "zip",
                                                   "zip/package.zip"}));
        EXPECT_EQ(testsupport::readFile(app / "Trenvio"), "ide");
        EXPECT_EQ(testsupport::readFile(app / "CreateAndroid/old.txt"), "old");
    }
}

}  // namespace

namespace {

TEST(AutoUpdaterLimits, SlowAndOversizedServersAreStopped) {
    struct Case {
        const char* name;
        int mode;
        std::function<void(UpdateServer&)> routes;
        std::function<void(UpdateLimits&)> limits;
        bool download;  // false: the manifest request itself fails
        std::string errorStart;
        qint64 maxOnDisk;  // most bytes of the package on disk when the error came
    };
    const Case cases[] = {
        {"manifest trickles", 2, [](UpdateServer& s) { s.trickle(kManifestPath, "{", ' ', 20); },
         [](UpdateLimits& l) { l.manifestDeadlineMs = 700; }, false,
         "更新失败: 检查更新超时（0.7 秒内没有收到版本信息）", 0},
        {"manifest goes silent", 0, [](UpdateServer& s) { s.trickle(kManifestPath, "{", ' ', 60000); },
         [](UpdateLimits& l) { l.idleTimeoutMs = 300; }, false, "更新失败: 检查更新超时（服务器 0.3 秒没有回答）", 0},
        {"package trickles", 1,
         [](UpdateServer& s) {
             serve(s, kManifestPath, manifestText(s, kExampleZip, ""));
             s.trickle("/pkg/example.zip", "PK", 'x', 20);
         },
         [](UpdateLimits& l) { l.packageDeadlineMs = 700; }, true, "更新失败: 下载超时", 100},
        {"package goes on past the manifest's size", 1,
         [](UpdateServer& s) {
             serve(s, kManifestPath, manifestText(s, kExampleZip, ""));
             s.flood("/pkg/example.zip", noise(65536));
         },
         [](UpdateLimits&) {}, true, "更新失败: 安装包超过 " + std::to_string(kExampleZip.size()) + " 字节",
         static_cast<qint64>(kExampleZip.size())},
        {"installer larger than the limit", 0,
         [](UpdateServer& s) {
             serve(s, kManifestPath, manifestText(s, "x", "y"));
             serve(s, "/pkg/setup", noise(300000));
         },
         [](UpdateLimits& l) { l.maxPackageBytes = 100000; }, true, "更新失败: 安装包超过 100000 字节", 100000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServer server;
        c.routes(server);
        server.start();
        Harness h(c.mode);
        c.limits(h.updater.limits);
        int launched = 0;
        h.updater.launcher = [&](const QString&) { return ++launched > 0; };
        h.updater.quitApplication = [] {};
        QString partial;
        qint64 onDisk = -1;
        QObject::connect(&h.updater, &AutoUpdater::updateError, [&] {
            partial = h.updater.downloadPath;
            onDisk = partial.isEmpty() ? 0 : QFileInfo(partial).size();
        });
        if (c.download) {
            h.checkAndDownload(server);
        } else {
            h.check(server);
            EXPECT_EQ(h.out.checks, 0);
        }
        ASSERT_EQ(h.out.errors.size(), 1);
        EXPECT_TRUE(h.out.errors[0].startsWith(QString::fromStdString(c.errorStart))) << h.out.errors[0].toStdString();
        EXPECT_LE(onDisk, c.maxOnDisk);
        EXPECT_EQ(h.out.finished, 0);
        EXPECT_EQ(launched, 0);
        if (!partial.isEmpty()) {
            EXPECT_FALSE(QFileInfo::exists(partial));
        }
        EXPECT_TRUE(QDir(h.app).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

// Answers that never end are cut off: a clear error, the connection closed from this side, and no more of the
// server's bytes taken in than the bounds allow.
TEST(AutoUpdaterLimits, HostileServersAreCutOffWithTheConnectionClosed) {
    using hostile::Answer;
    struct Case {
        const char* name;
        int mode;
        Answer answer;
        bool onManifest;  // else the package's answer misbehaves
        int deadlineMs;   // the manifest's or the package's
        std::string errorStart;
    };
    const Case cases[] = {
        {"endless manifest headers", 0, Answer::EndlessHeaders, true, 60000, "更新失败: Response header larger than"},
        {"manifest headers dripped past the deadline", 0, Answer::DripHeaders, true, 500, "更新失败: 检查更新超时"},
        {"endless package headers", 1, Answer::EndlessHeaders, false, 60000, "更新失败: Response header larger than"},
        {"package headers dripped past the deadline", 2, Answer::DripHeaders, false, 500, "更新失败: 下载超时"},
        {"endless chunked package", 2, Answer::EndlessChunks, false, 60000, "更新失败: 安装包超过 8388608 字节"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostile::HostileServer server(updatetest::certificateFile(), updatetest::keyFile());
        QJsonObject manifest{{"version", "9.0.0"},
                             {"download_url", QString::fromStdString(server.url("/pkg/setup"))},
                             {"download_example", QString::fromStdString(server.url("/pkg/example.zip"))},
                             {"download_CreateAndroid", QString::fromStdString(server.url("/pkg/CreateAndroid.zip"))}};
        const std::string package = c.mode == 1 ? "/pkg/example.zip" : "/pkg/CreateAndroid.zip";
        server.serve(kManifestPath, QJsonDocument(manifest).toJson().toStdString());
        server.misbehave(c.onManifest ? kManifestPath : package, c.answer);
        server.start();
        Harness h(c.mode);
        h.updater.limits.manifestDeadlineMs = c.onManifest ? c.deadlineMs : 60000;
        h.updater.limits.packageDeadlineMs = c.onManifest ? 60000 : c.deadlineMs;
        h.updater.limits.maxPackageBytes = 8 << 20;
        testsupport::writeFile((h.app + "/CreateAndroid/old.txt").toStdString(), "old");
        if (c.onManifest) {
            h.check(server.url(kManifestPath));
            EXPECT_EQ(h.out.checks, 0);
        } else {
            h.checkAndDownload(server.url(kManifestPath));
        }
        ASSERT_EQ(h.out.errors.size(), 1);
        EXPECT_TRUE(h.out.errors[0].startsWith(QString::fromStdString(c.errorStart))) << h.out.errors[0].toStdString();
        EXPECT_EQ(h.out.finished, 0);
        EXPECT_EQ(h.read(h.app + "/CreateAndroid/old.txt"), "old");
        ASSERT_TRUE(processEventsUntil([&] { return server.outcome().done; }, 10000));
        EXPECT_TRUE(server.outcome().clientClosed);
        // What the kernel's buffers hold besides the limits: far below what the server would have sent.
        EXPECT_LT(server.outcome().bytesSent, std::uint64_t(32) << 20);
    }
}

TEST(AutoUpdaterInstall, ExampleUpdateKeepsTheUsersFilesAndReplacesThePackages) {
    UpdateServer server;
    serve(server, kManifestPath, manifestText(server, kExampleZip, ""));
    serve(server, "/pkg/example.zip", kExampleZip);
    server.start();
    Harness h(1);
    testsupport::writeFile((h.app + "/example/game/main.js").toStdString(), "old main");
    testsupport::writeFile((h.app + "/example/data.bin").toStdString(), "old data");
    testsupport::writeFile((h.app + "/example/mine.js").toStdString(), "my own");
    testsupport::writeFile((h.app + "/example/game/level2/map.json").toStdString(), "my map");
    h.checkAndDownload(server);
    ASSERT_TRUE(h.out.errors.isEmpty()) << h.out.errors.join(" | ").toStdString();
    EXPECT_EQ(h.out.finished, 1);
    EXPECT_EQ(h.read(h.app + "/example/game/main.js"), "log('hi');\n");
    EXPECT_EQ(h.read(h.app + "/example/data.bin"), noise(300000));
    EXPECT_EQ(h.read(h.app + "/example/mine.js"), "my own");
    EXPECT_EQ(h.read(h.app + "/example/game/level2/map.json"), "my map");
    EXPECT_EQ(QDir(h.app).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"example", "example.zip"}));
}

// A package merged into a folder never writes through a link there and never puts a file where a folder is.
TEST(PackageUnpacker, MergeRefusesWhatIsInTheWayAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& app, const fs::path& outside)> prepare;
    };
    const Case cases[] = {
        {"link where the package has a folder",
         [](const fs::path& app, const fs::path& outside) {
             fs::create_directory_symlink(outside, app / "example/game");
         }},
        {"the folder itself is a link",
         [](const fs::path& app, const fs::path& outside) {
             fs::remove_all(app / "example");
             fs::create_directory_symlink(outside, app / "example");
         }},
        {"folder where the package has a file",
         [](const fs::path& app, const fs::path&) { fs::create_directories(app / "example/z.txt"); }},
    };
    const std::string package = makeZip({{ZipEntry::File, "example/a.txt", "new a"},
                                         {ZipEntry::File, "example/game/main.js", "new main"},
                                         {ZipEntry::File, "example/z.txt", "new z"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir root;
        const fs::path app = root.path() / "app";
        const fs::path outside = root.path() / "outside";
        fs::create_directories(outside);
        testsupport::writeFile(app / "example/a.txt", "old a");
        c.prepare(app, outside);
        testsupport::writeFile(root.path() / "package.zip", package);
        QString error;
        EXPECT_FALSE(unpackPackage(QString::fromStdString((root.path() / "package.zip").string()),
                                   QString::fromStdString(app.string()), QStringLiteral("example"), &error,
                                   UnpackMode::MergeIntoFolder));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(fs::is_empty(outside));
        if (fs::is_regular_file(app / "example/a.txt")) {
            EXPECT_EQ(testsupport::readFile(app / "example/a.txt"), "old a");
        }
        std::vector<std::string> top;
        for (const auto& entry : fs::directory_iterator(app)) top.push_back(entry.path().filename().string());
        EXPECT_EQ(top, std::vector<std::string>{"example"});  // no staging folder left
    }
}

TEST(PackageUnpacker, UnpackedSizeAndCompressionRatioAreCapped) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        qint64 maxUnpacked;  // 0: the default
        const char* error;   // empty: the package unpacks
    };
    const std::string zeros(8 << 20, '\0');
    const Case cases[] = {
        {"a few KB that unpack to 8 MiB of zeros",
         {{ZipEntry::File, "example/zeros.bin", zeros}},
         0,
         "compression ratio exceeds 100:1"},
        {"small text compresses well", {{ZipEntry::File, "example/blank.txt", std::string(200000, ' ')}}, 0, ""},
        {"one entry over the size",
         {{ZipEntry::File, "example/big.bin", noise(300000)}},
         200000,
         "unpacked size exceeds 200000 bytes"},
        {"entries that add up over the size",
         {{ZipEntry::File, "example/a.bin", noise(90000)},
          {ZipEntry::File, "example/b.bin", noise(90000)},
          {ZipEntry::File, "example/c.bin", noise(90000)}},
         200000,
         "unpacked size exceeds 200000 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir root;
        const fs::path app = root.path() / "app";
        testsupport::writeFile(app / "example/mine.txt", "mine");
        const std::string package = makeZip(c.entries);
        ASSERT_FALSE(package.empty());
        testsupport::writeFile(root.path() / "package.zip", package);
        UpdateLimits limits;
        if (c.maxUnpacked > 0) limits.maxUnpackedBytes = c.maxUnpacked;
        QString error;
        const bool ok = unpackPackage(QString::fromStdString((root.path() / "package.zip").string()),
                                      QString::fromStdString(app.string()), QStringLiteral("example"), &error,
                                      UnpackMode::MergeIntoFolder, limits);
        EXPECT_EQ(ok, std::string(c.error).empty()) << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        std::vector<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(app))
            files.push_back(fs::relative(entry.path(), app).string());
        std::sort(files.begin(), files.end());
        if (ok) {
            EXPECT_EQ(files, (std::vector<std::string>{"example", "example/blank.txt", "example/mine.txt"}));
        } else {
            EXPECT_EQ(files, (std::vector<std::string>{"example", "example/mine.txt"}));
        }
    }
}

}  // namespace

// An installer is started only when the answer said where its end is and all of it came: a body that just stops
// with the connection (no length, no chunks) may be any part of the installer.
TEST(AutoUpdaterInstall, InstallerStartsOnlyWhenItsEndIsKnown) {
    const std::string installer = "#!/bin/sh\necho installing the whole new version\n";
    struct Case {
        const char* name;
        bool untilClose;  // else chunked, with its last chunk
        bool starts;
    };
    for (const Case& c : {Case{"ended by closing", true, false}, Case{"chunked to its end", false, true}}) {
        SCOPED_TRACE(c.name);
        UpdateServer framed;
        hostile::HostileServer cut(updatetest::certificateFile(), updatetest::keyFile());
        cut.serveUntilClose("/pkg/setup", installer.substr(0, installer.size() / 2));
        cut.start();
        const std::string packageUrl = c.untilClose ? cut.url("/pkg/setup") : framed.url("/pkg/setup");
        serve(framed, kManifestPath,
              withKey(manifestText(framed, "x", "y"), "download_url", QString::fromStdString(packageUrl)));
        framed.routes().Get("/pkg/setup", [&installer](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream",
                                             [&installer](size_t offset, httplib::DataSink& sink) {
                                                 if (offset == 0) sink.write(installer.data(), installer.size());
                                                 if (offset > 0) sink.done();
                                                 return true;
                                             });
        });
        framed.start();
        Harness h(0);
        int launched = 0, quits = 0;
        QString path;
        h.updater.launcher = [&](const QString& program) {
            ++launched;
            path = program;
            return true;
        };
        h.updater.quitApplication = [&] { ++quits; };
        QObject::connect(&h.updater, &AutoUpdater::updateError, [&] { path = h.updater.downloadPath; });
        h.checkAndDownload(framed);
        EXPECT_EQ(launched, c.starts ? 1 : 0);
        EXPECT_EQ(quits, c.starts ? 1 : 0);
        if (c.starts) {
            EXPECT_TRUE(h.out.errors.isEmpty()) << h.out.errors.join(" | ").toStdString();
            EXPECT_EQ(h.read(path), installer);
            QDir(QFileInfo(path).path()).removeRecursively();
        } else {
            EXPECT_EQ(h.out.errors, QStringList({QStringLiteral("更新失败: 下载不完整")}));
            EXPECT_FALSE(path.isEmpty());
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path()));
        }
    }
}

// Folders of downloads and unpacks that a killed IDE left are removed; one a live IDE holds, one being made this
// instant and anything that is not the updater's stay.
TEST(AutoUpdaterInstall, FoldersLeftByAKilledIdeGoAndLiveOnesStay) {
    testsupport::TempDir dir;
    const QString app = QString::fromStdString(dir.str()) + "/bin";
    const QString tmp = QString::fromStdString(dir.str()) + "/tmp";
    const auto make = [](const QString& folder, const QStringList& files, bool old) {
        QDir().mkpath(folder);
        for (const QString& file : files) testsupport::writeFile((folder + "/" + file).toStdString(), "x");
        if (old) {
            const QByteArray name = QFile::encodeName(folder);
            struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
            ::utimensat(AT_FDCWD, name.constData(), times, 0);
        }
    };
    // Claimed by a job that is gone (the owner file stays, nobody holds its lock).
    make(app + "/.CreateAndroid-staging-aB3dE9", {"CreateAndroid/sdk.bin"}, false);
    { JobFolderClaim gone(app + "/.CreateAndroid-staging-aB3dE9"); }
    make(tmp + "/Trenvio-Xy12Zq", {"MyApp_Update_20260101120000_CreateAndroid.zip"}, false);
    { JobFolderClaim gone(tmp + "/Trenvio-Xy12Zq"); }
    // Left before folders were claimed: no owner file, made long ago.
    make(app + "/.example-staging-OLD123", {"example/a.js"}, true);
    make(tmp + "/Trenvio-OLD123", {"MyApp_Update_20260101120000_setup"}, true);
    // Held by a live job.
    make(app + "/.CreateAndroid-staging-LIVE12", {"CreateAndroid/sdk.bin"}, false);
    JobFolderClaim liveStaging(app + "/.CreateAndroid-staging-LIVE12");
    make(tmp + "/Trenvio-LIVE12", {"MyApp_Update_20260101120000_setup"}, false);
    std::optional<JobFolderClaim> liveDownload;
    liveDownload.emplace(tmp + "/Trenvio-LIVE12");
    ASSERT_TRUE(liveStaging.held() && liveDownload->held());
    // Being made: no owner file yet, new.
    make(app + "/.CreateAndroid-staging-NEW123", {}, false);
    // Not the updater's: other names or other content.
    make(tmp + "/Trenvio-MINE12", {"notes.txt"}, true);
    make(tmp + "/Trenvio-toolong1", {"MyApp_Update_20260101120000_setup"}, true);
    make(app + "/CreateAndroid", {"sdk.bin"}, true);

    EXPECT_EQ(jobfolders::removeAbandoned(app, tmp), 4);
    EXPECT_EQ(QDir(app).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({".CreateAndroid-staging-LIVE12", ".CreateAndroid-staging-NEW123", "CreateAndroid"}));
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"Trenvio-LIVE12", "Trenvio-MINE12", "Trenvio-toolong1"}));
    // Once its job ends, a live folder goes at the next clean-up.
    liveDownload.reset();
    EXPECT_EQ(jobfolders::removeAbandoned(app, tmp), 1);
    EXPECT_FALSE(QFileInfo::exists(tmp + "/Trenvio-LIVE12"));
}

// In an application folder other users may write to, another user keeps swapping a leftover staging folder with a
// link to a folder of the owner's: the clean-up removes leftovers and never anything under the link.
TEST(AutoUpdaterInstall, CleanUpNeverFollowsALinkSwappedInForALeftover) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    testsupport::TempDir dir;
    const fs::path app = dir.path() / "bin";
    const std::string leftover = ".CreateAndroid-staging-aB3dE9";
    fs::create_directories(app);
    fs::permissions(app, fs::perms::all);
    const auto aged = [](const fs::path& folder) {
        struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    testsupport::writeFile(dir.path() / "home/work/keep.txt", "mine");
    aged(dir.path() / "home/work");
    aged(dir.path() / "home");
    int made = 0;
    int removed = 0;
    {
        testsupport::OtherUserSwapper other(app, leftover, ".swap", dir.path() / "home");
        for (int round = 0; round < 300; ++round) {
            // A leftover as a killed unpack leaves it, wherever the other user has put the last one.
            if (!fs::is_directory(fs::symlink_status(app / leftover)) &&
                !fs::is_directory(fs::symlink_status(app / ".swap"))) {
                const fs::path fresh = dir.path() / "fresh";
                testsupport::writeFile(fresh / "CreateAndroid/sdk.bin", "x");
                aged(fresh / "CreateAndroid");
                aged(fresh);
                for (const char* name : {leftover.c_str(), ".swap"})
                    if (::syscall(SYS_renameat2, AT_FDCWD, fresh.c_str(), AT_FDCWD, (app / name).c_str(),
                                  RENAME_NOREPLACE) == 0) {
                        ++made;
                        break;
                    }
                fs::remove_all(fresh);
            }
            removed += jobfolders::removeAbandoned(QString::fromStdString(app.string()), QString());
        }
        ASSERT_TRUE(other.running());
    }
    EXPECT_EQ(testsupport::readFile(dir.path() / "home/work/keep.txt"), "mine");
    EXPECT_TRUE(fs::exists(dir.path() / "home/work"));
    // Once the other user has stopped, a leftover of the owner's goes: the swaps may have hidden every one, and a
    // leftover emptied in part is young again and waits for a later start.
    for (const std::string name : {leftover, std::string(".swap")}) fs::remove_all(app / name);
    testsupport::writeFile(app / leftover / "CreateAndroid/sdk.bin", "x");
    aged(app / leftover / "CreateAndroid");
    aged(app / leftover);
    ++made;
    removed += jobfolders::removeAbandoned(QString::fromStdString(app.string()), QString());
    EXPECT_FALSE(fs::exists(fs::symlink_status(app / leftover)));
    EXPECT_GT(removed, 0);
    EXPECT_LE(removed, made);
}

// Stopping an unpack that runs (the IDE closes) leaves no staging folder and the old environment in place.
TEST(AutoUpdaterInstall, StoppedUnpackRemovesItsStagingFolder) {
    std::vector<ZipEntry> entries{{ZipEntry::Dir, "CreateAndroid/", ""}};
    const std::string block = noise(20000);
    for (int i = 0; i < 2000; ++i)
        entries.push_back({ZipEntry::File, "CreateAndroid/f" + std::to_string(i) + ".bin", block});
    const std::string package = makeZip(entries);
    Harness h(2);
    testsupport::writeFile((h.app + "/CreateAndroid.zip").toStdString(), package);
    testsupport::writeFile((h.app + "/CreateAndroid/old.txt").toStdString(), "old");
    h.updater.installAndroidEnv();
    ASSERT_EQ(h.updater.runningJob(), QStringLiteral("安卓打包环境的解压"));
    h.updater.stopForExit();
    EXPECT_TRUE(h.updater.runningJob().isEmpty());
    EXPECT_EQ(QDir(h.app).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"CreateAndroid", "CreateAndroid.zip"}));
    EXPECT_EQ(h.read(h.app + "/CreateAndroid/old.txt"), "old");
    QCoreApplication::processEvents();
    EXPECT_TRUE(h.out.errors.isEmpty());  // stopping for the IDE's end says nothing
}
