/*
 * Fetches a JSON version manifest over HTTPS, then downloads, verifies and installs one package:
 * an installer to launch, or a zip to unpack beside the IDE. checkForUpdates reads the manifest
 * and emits checkFinished; startDownload streams the body to a file in a claimed temporary folder
 * through onReadyRead; onDownloadFinished checks completeness, digest and size before installing.
 * Only one request runs at a time, tracked by `reply` and `checkRunning`: each new request calls
 * cleanup first, and handlers ignore replies that are no longer current. The Android zip is
 * unpacked on a worker thread that reports through finishUnpack, and a shared atomic flag can stop
 * it.
 */
#include "ide/update/AutoUpdater.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>

#include "ide/platform/bounded_http_reply.h"
#include "ide/platform/ide_platform.h"
#include "ide/platform/working_settings.h"
#include "ide/update/job_folders.h"
#include "ide/update/package_unpacker.h"
#include "ide/update/progress_line.h"
#include "ide/update/update_checks.h"

namespace {

const char kUserAgent[] = "MyAppAutoUpdater/1.0";
const char kManifestPath[] = "/download/plarnix/version.json";
// Upper bound on the manifest's size, enforced three ways: by the reply's read buffer, the
// progress watcher and the final bytesAvailable check.
const qint64 kManifestLimit = 1024 * 1024;
// The package waits in memory only this far; onReadyRead moves it to disk.
const qint64 kPackageReadBuffer = 1024 * 1024;

// Starts with the PEM certificates of the file named by TRENVIO_UPDATE_CA_FILE, for an update server with a private
// certificate authority.
QList<QSslCertificate>& extraCaCertificates() {
    // Built once, on first use, by this initialising lambda; setExtraCaCertificates later replaces
    // the contents through the returned reference, so every sendGet after that call sees the new
    // list.
    static QList<QSslCertificate> certificates = [] {
        const QString path = qEnvironmentVariable("TRENVIO_UPDATE_CA_FILE");
        if (path.isEmpty()) return QList<QSslCertificate>();
        const QList<QSslCertificate> loaded = QSslCertificate::fromPath(path, QSsl::Pem);
        if (loaded.isEmpty()) qWarning("No certificate in %s", qPrintable(path));
        return loaded;
    }();
    return certificates;
}

// Non-string values, such as a size written as a JSON number, read as empty, so callers treat them
// the same as a missing key.
QString jsonText(const QJsonObject& object, const char* key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

void writeConsole(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// A reply without a 2xx status is a failure even when the transport reported none (redirects are not followed).
QString statusProblem(QNetworkReply* reply) {
    // No status attribute means no HTTP answer arrived; that case is left to the caller's
    // transport error check, so it returns empty here.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return QString();
    const int code = status.toInt();
    if (code >= 200 && code < 300) return QString();
    return QStringLiteral("HTTP %1").arg(code);
}

}  // namespace

AutoUpdater::AutoUpdater(QObject* parent) : QObject(parent) {
    // Defaults that tests or the front end can replace: the installer starts detached with no
    // arguments, and the quit ends the batch job with code 0.
    launcher = [](const QString& program) { return QProcess::startDetached(program, QStringList()); };
    quitApplication = [] { ideplatform::endBatchJob(0); };
}

AutoUpdater::~AutoUpdater() {
    if (reply) {
        // Disconnecting before the abort keeps the reply's finished signal from reaching a handler
        // on this half-destroyed object.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    if (unpackThread) {
        // Stopped, then waited for, so no thread outlives its owner; its staging folder goes with it.
        if (unpackCancel) unpackCancel->store(true);
        unpackThread->wait();
        delete unpackThread;
    }
}

QString AutoUpdater::defaultUpdateHost() {
    return QStringLiteral("update.plarnix.com");
}

QUrl AutoUpdater::manifestUrl() {
    const QString host =
        workingsettings::value(QStringLiteral("update/host"), defaultUpdateHost()).toString().trimmed();
    return QUrl(QStringLiteral("https://") + host + QLatin1String(kManifestPath));
}

void AutoUpdater::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    extraCaCertificates() = certificates;
}

QString AutoUpdater::appFolder() const {
    return appFolderOverride.isEmpty() ? QCoreApplication::applicationDirPath() : appFolderOverride;
}

QString AutoUpdater::packageFolderName() const {
    // Any mode other than 1 maps to the Android package, so mode 0 also yields "CreateAndroid"
    // here.
    return mode == 1 ? QStringLiteral("example") : QStringLiteral("CreateAndroid");
}

QString AutoUpdater::localPackagePath() const {
    return appFolder() + '/' + packageFolderName() + QStringLiteral(".zip");
}

QString AutoUpdater::expectedMd5() const {
    // Any mode other than 1 uses the Android digest.
    return mode == 1 ? exampleMd5 : androidEnvMd5;
}

void AutoUpdater::fail(const QString& message) {
    emit updateError(message);
}

QNetworkReply* AutoUpdater::sendGet(const QUrl& url, qint64 readBufferBytes) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(kUserAgent));
    // Bytes on the wire are the package's bytes, so Content-Length counts what is written to disk.
    request.setRawHeader("Accept-Encoding", "identity");
    // Redirects are not followed; a 3xx answer then fails in statusProblem.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!extraCaCertificates().isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extraCaCertificates());
        request.setSslConfiguration(tls);
    }
    // Not Qt's manager: it buffers whatever headers and data the server sends without bound.
    BoundedHttpReply* sent = BoundedHttpReply::get(request, this);
    // The request ignores any proxy configured for the application.
    sent->setProxy(QNetworkProxy::NoProxy);
    sent->setReadBufferSize(readBufferBytes);
    return sent;
}

void AutoUpdater::watchTransfer(QNetworkReply* sent, int deadlineMs) {
    abortReason.clear();
    if (!deadlineTimer) {
        deadlineTimer = new QTimer(this);
        deadlineTimer->setSingleShot(true);
        // The timers are created on the first transfer and reused afterwards; each message is
        // chosen by whether the current request is the manifest check.
        connect(deadlineTimer, &QTimer::timeout, this, [this] {
            const double seconds = deadlineTimer->interval() / 1000.0;
            abortTransfer(checkRunning ? QStringLiteral("检查更新超时（%1 秒内没有收到版本信息）").arg(seconds)
                                       : QStringLiteral("下载超时（%1 秒内未完成）").arg(seconds));
        });
        idleTimer = new QTimer(this);
        idleTimer->setSingleShot(true);
        connect(idleTimer, &QTimer::timeout, this, [this] {
            const double seconds = idleTimer->interval() / 1000.0;
            abortTransfer(checkRunning ? QStringLiteral("检查更新超时（服务器 %1 秒没有回答）").arg(seconds)
                                       : QStringLiteral("服务器 %1 秒没有发送数据").arg(seconds));
        });
    }
    // The deadline counts from the start of the whole transfer; the idle timer measures only the
    // gap since the last progress signal.
    deadlineTimer->start(deadlineMs);
    idleTimer->start(limits.idleTimeoutMs);
    // A server that trickles keeps the idle timer going; only the deadline ends it.
    connect(sent, &QNetworkReply::downloadProgress, this, [this] { idleTimer->start(); });
}

void AutoUpdater::stopWatching() {
    if (!deadlineTimer) return;
    deadlineTimer->stop();
    idleTimer->stop();
}

void AutoUpdater::abortTransfer(const QString& reason) {
    if (!reply || !reply->isRunning()) return;
    // The reason must be stored before abort(), because abort emits finished and the finish
    // handler reads abortReason to word the error.
    abortReason = reason;
    reply->abort();  // finishes the reply; its finish handler reports the reason
}

qint64 AutoUpdater::announcedSize() const {
    // Mode 0 has no announced size, so the installer is bounded only by limits.maxPackageBytes.
    const QString announced = mode == 1 ? exampleSize : (mode == 2 ? androidEnvSize : QString());
    bool ok = false;
    const qint64 size = announced.toLongLong(&ok);
    // A size of 0 announces nothing (no package is empty), so it does not refuse every download.
    return ok && size > 0 && announced.size() == QString::number(size).size() ? size : 0;
}

qint64 AutoUpdater::packageLimit() const {
    const qint64 size = announcedSize();
    // Example: a max of 500 MB and an announced 200 MB allow 200 MB; with nothing announced, the
    // 500 MB max applies.
    return size > 0 ? qMin(limits.maxPackageBytes, size) : limits.maxPackageBytes;
}

void AutoUpdater::cleanup() {
    stopWatching();
    if (reply) {
        // Disconnected first, so the abort does not run a finish handler that would report a
        // failure for a request being dropped on purpose.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
        reply = nullptr;
    }
    checkRunning = false;
    if (file.isOpen()) file.close();
    // Removes the partial or unused download file; a finished download kept for installation has
    // had its path cleared by dropDownload.
    if (!downloadPath.isEmpty()) {
        if (QFile::exists(downloadPath)) QFile::remove(downloadPath);
        downloadPath.clear();
    }
    // The claim is released before the temporary folder, whose destruction deletes it unless
    // autoRemove was turned off.
    downloadClaim.reset();
    downloadDir.reset();
}

QString AutoUpdater::runningJob() const {
    // A running unpack is reported ahead of any reply, since only the Android environment is
    // unpacked on a thread.
    if (unpackThread) return QStringLiteral("安卓打包环境的解压");
    if (!reply || checkRunning) return QString();
    switch (mode) {
        case 0:
            return QStringLiteral("新版本安装包的下载");
        case 1:
            return QStringLiteral("游戏源码的下载");
        default:
            return QStringLiteral("安卓打包环境的下载");
    }
}

bool AutoUpdater::checking() const {
    return reply && checkRunning;
}

void AutoUpdater::stopForExit() {
    if (!unpackThread && !reply) return;  // a finished download stays for its installation
    if (unpackThread) {
        if (unpackCancel) unpackCancel->store(true);
        // Disconnected so that finishUnpack does not run for an unpack cancelled on purpose, and
        // no unzipFinished or error signal follows.
        disconnect(unpackThread, nullptr, this, nullptr);
        // Blocks until the worker sees the cancel flag and returns; only then is it safe to delete
        // the QThread.
        unpackThread->wait();
        delete unpackThread;
        unpackThread = nullptr;
        finishAfterUnpack = false;
        if (spinner) {
            spinner->stop();
            spinner->deleteLater();
            spinner = nullptr;
        }
        qInfo("Unpacking stopped");
    }
    if (reply && !checkRunning) qInfo("Download stopped");
    cleanup();
}

// The package lives on as the local copy beside the IDE; its private download folder goes now, since the updater
// itself may live until the IDE ends.
void AutoUpdater::dropDownload() {
    // The path is cleared before the folder is released, so a later cleanup() does not try to
    // remove the file again; the folder itself goes with downloadDir.
    if (file.isOpen()) file.close();
    downloadPath.clear();
    downloadClaim.reset();
    downloadDir.reset();
}

void AutoUpdater::checkForUpdates(const QUrl& url) {
    // Any earlier request is dropped first, so `reply` always refers to this check.
    cleanup();
    qInfo().noquote() << "Checking for update at:" << url.toString();
    // The buffer allows one byte more than the limit, so an oversized answer can still show up as
    // bytesAvailable above kManifestLimit.
    QNetworkReply* sent = sendGet(url, kManifestLimit + 1);
    reply = sent;
    checkRunning = true;
    // `sent` is captured so the handler can tell whether this reply is still the current one.
    connect(sent, &QNetworkReply::finished, this, [this, sent] { onVersionFileDownloaded(sent); });
    watchTransfer(sent, limits.manifestDeadlineMs);
    // A manifest is a few hundred bytes; a server that sends more is not the update server.
    connect(sent, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (received > kManifestLimit || total > kManifestLimit) abortTransfer(QStringLiteral("版本文件过大"));
    });
}

void AutoUpdater::onVersionFileDownloaded(QNetworkReply* finished) {
    // A reply that is no longer `reply` was superseded; it is only freed and reports nothing.
    if (finished != reply) {
        finished->deleteLater();
        return;
    }
    reply = nullptr;
    checkRunning = false;
    stopWatching();
    finished->deleteLater();
    // The abort reason is checked before the transport error, because an abort also leaves an
    // error code, and the reason is the more useful message.
    if (!abortReason.isEmpty()) {
        fail(QStringLiteral("更新失败: %1").arg(abortReason));
        return;
    }
    if (finished->error() != QNetworkReply::NoError) {
        fail(QStringLiteral("更新失败: %1").arg(finished->errorString()));
        return;
    }
    const QString status = statusProblem(finished);
    if (!status.isEmpty()) {
        fail(QStringLiteral("更新失败: %1").arg(status));
        return;
    }
    if (finished->bytesAvailable() > kManifestLimit) {
        fail(QStringLiteral("更新失败: 版本文件过大"));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(finished->readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(QStringLiteral("Failed to parse version file: %1").arg(parseError.errorString()));
        return;
    }
    if (!document.isObject()) {
        fail(QStringLiteral("下载配置文件格式错误！"));
        return;
    }
    const QJsonObject manifest = document.object();
    latestVersion = jsonText(manifest, "version");
    downloadUrl = jsonText(manifest, "download_url");
    exampleUrl = jsonText(manifest, "download_example");
    exampleSize = jsonText(manifest, "version_example_size");
    exampleMd5 = jsonText(manifest, "version_example_md5");
    androidEnvUrl = jsonText(manifest, "download_CreateAndroid");
    androidEnvSize = jsonText(manifest, "version_CreateAndroid_size");
    androidEnvMd5 = jsonText(manifest, "version_CreateAndroid_md5");
    const QString releaseNotes = jsonText(manifest, "release_notes");

    const QString packageUrl = mode == 0 ? downloadUrl : (mode == 1 ? exampleUrl : androidEnvUrl);
    // The installer URL is required in every mode, and the mode's own package URL must also be
    // present.
    if (latestVersion.isEmpty() || downloadUrl.isEmpty() || packageUrl.isEmpty()) {
        fail(QStringLiteral("配置文件读取错误！"));
        return;
    }
    if (!updatechecks::isAllowedDownloadUrl(QUrl(packageUrl))) {
        fail(QStringLiteral("下载地址不安全: %1").arg(packageUrl));
        return;
    }

    if (mode == 0) {
        QString current = QCoreApplication::applicationVersion();
        // Falls back from the application version to the build version and then to a fixed lowest
        // version, so compareVersions always has something to compare.
        if (current.isEmpty()) current = updatechecks::buildVersion();
        if (current.isEmpty()) current = QStringLiteral("1.0.0.0");
        emit checkFinished(updatechecks::compareVersions(current, latestVersion), latestVersion, releaseNotes);
        return;
    }
    // The digest, where the manifest gives one, decides whether the local copy is the published package; else
    // its size does.
    const QString local = localPackagePath();
    bool needed = true;
    if (QFileInfo::exists(local)) {
        const qint64 size = announcedSize();
        if (!expectedMd5().isEmpty()) {
            // Case-insensitive, so an upper-case hex digest in the manifest still matches.
            needed = updatechecks::fileMd5(local).compare(expectedMd5(), Qt::CaseInsensitive) != 0;
        } else if (size > 0) {
            needed = QFileInfo(local).size() != size;
        }
        // With neither a digest nor a size in the manifest, `needed` stays true and an existing
        // local copy is deleted and downloaded again.
        if (needed) QFile::remove(local);
    }
    emit checkFinished(needed, latestVersion, releaseNotes);
}

void AutoUpdater::startDownload(const QUrl& url) {
    cleanup();
    if (!updatechecks::isAllowedDownloadUrl(url)) {
        fail(QStringLiteral("下载地址不安全: %1").arg(url.toString()));
        return;
    }
    // Each download gets its own temporary folder from the job folder template; all of its files
    // vanish with downloadDir unless autoRemove is turned off.
    downloadDir = std::make_unique<QTemporaryDir>(jobfolders::downloadFolderTemplate());
    if (!downloadDir->isValid()) {
        fail(QStringLiteral("下载文件失败: %1").arg(downloadDir->errorString()));
        cleanup();
        return;
    }
    // Partial downloads that a killed IDE left go now; this one is claimed so no other IDE takes it for one.
    downloadClaim = std::make_unique<JobFolderClaim>(downloadDir->path());
    jobfolders::removeAbandoned(QString(), QFileInfo(downloadDir->path()).path());
    static const char* const suffixes[] = {"setup", "example.zip", "CreateAndroid.zip"};
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    // The file name carries the time and the mode's suffix; e.g. mode 2 at 13:05:09 on a given day
    // ends in "_<yyyyMMddhhmmss>_CreateAndroid.zip". qBound keeps an out-of-range mode from
    // indexing past the array.
    downloadPath = downloadDir->path() + QStringLiteral("/MyApp_Update_%1_%2").arg(stamp, suffixes[qBound(0, mode, 2)]);
    file.setFileName(downloadPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(QStringLiteral("下载文件失败: %1").arg(file.errorString()));
        cleanup();
        return;
    }
    // The byte count and write flag are reset here, since onReadyRead and onDownloadFinished both
    // rely on them for this transfer.
    written = 0;
    writeFailed = false;
    QNetworkReply* sent = sendGet(url, kPackageReadBuffer);
    reply = sent;
    connect(sent, &QNetworkReply::finished, this, [this, sent] { onDownloadFinished(sent); });
    watchTransfer(sent, limits.packageDeadlineMs);
    // A package the server announces or sends beyond the limit stops before more of it reaches the disk.
    connect(sent, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        const qint64 limit = packageLimit();
        if (received > limit || total > limit) abortTransfer(QStringLiteral("安装包超过 %1 字节").arg(limit));
    });
    // Progress is forwarded unchanged to the front end; the watcher in watchTransfer restarts the
    // idle timer on the same signal.
    connect(sent, &QNetworkReply::downloadProgress, this, &AutoUpdater::downloadProgress);
    connect(sent, &QNetworkReply::readyRead, this, &AutoUpdater::onReadyRead);
    qInfo().noquote() << "Download started:" << url.toString();
}

void AutoUpdater::onReadyRead() {
    // Bytes arriving after a failed write or after the file closed are left unread; the finish
    // handler reports the failure.
    if (!reply || !file.isOpen() || writeFailed) return;
    const QByteArray data = reply->readAll();
    // Compares against the space left rather than the new total; e.g. limit 1000, written 900,
    // chunk 150: 150 > 100, so the transfer stops before the chunk is written.
    if (data.size() > packageLimit() - written) {
        abortTransfer(QStringLiteral("安装包超过 %1 字节").arg(packageLimit()));
        return;
    }
    if (file.write(data) != data.size()) {
        writeFailed = true;
        // abortReason stays empty, so onDownloadFinished picks the writeFailed branch and reports
        // the file error instead.
        reply->abort();  // finishes the reply; the finish handler reports the write error
        return;
    }
    written += data.size();
}

void AutoUpdater::onDownloadFinished(QNetworkReply* finished) {
    if (finished != reply) {
        finished->deleteLater();
        return;
    }
    // Disconnected so no late readyRead or progress signal touches the file after it is closed
    // below.
    disconnect(finished, nullptr, this, nullptr);
    reply = nullptr;
    stopWatching();
    finished->deleteLater();
    QString problem;
    // Only the first matching cause is reported, checked in this order: write failure, deliberate
    // abort, cut-off body, transport error, HTTP status, then the final drain.
    if (writeFailed) {
        problem = QStringLiteral("下载文件失败: %1").arg(file.errorString());
    } else if (!abortReason.isEmpty()) {
        problem = QStringLiteral("更新失败: %1").arg(abortReason);
    } else if (finished->error() == QNetworkReply::RemoteHostClosedError &&
               finished->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
               statusProblem(finished).isEmpty()) {
        // The package's answer began and the connection closed before its announced end.
        problem = QStringLiteral("更新失败: 下载不完整");
    } else if (finished->error() != QNetworkReply::NoError) {
        problem = QStringLiteral("更新失败: %1").arg(finished->errorString());
    } else if (!statusProblem(finished).isEmpty()) {
        problem = QStringLiteral("更新失败: %1").arg(statusProblem(finished));
    } else if (file.isOpen()) {
        // Bytes still buffered in the reply when it finished are drained into the file under the
        // same limit; flush makes sure they reached the disk before the size checks.
        const QByteArray rest = finished->readAll();
        if (rest.size() > packageLimit() - written) {
            problem = QStringLiteral("更新失败: 安装包超过 %1 字节").arg(packageLimit());
        } else if (file.write(rest) != rest.size() || !file.flush()) {
            problem = QStringLiteral("下载文件失败: %1").arg(file.errorString());
        } else {
            written += rest.size();
        }
        file.close();
    }
    // A body that ended only because the connection closed may have been cut anywhere: nothing shows it whole.
    auto* bounded = qobject_cast<BoundedHttpReply*>(finished);
    if (problem.isEmpty() && bounded && !bounded->bodyEndKnown()) problem = QStringLiteral("更新失败: 下载不完整");
    if (problem.isEmpty()) {
        const QVariant length = finished->header(QNetworkRequest::ContentLengthHeader);
        // Example: a Content-Length of 1000 with 998 written is incomplete; with no
        // Content-Length, only an empty body is rejected here.
        if ((length.isValid() && written != length.toLongLong()) || written == 0) {
            qWarning().noquote() << "Download incomplete:" << written << "of"
                                 << (length.isValid() ? length.toLongLong() : 0) << "bytes";
            problem = QStringLiteral("更新失败: 下载不完整");
        }
    }
    if (!problem.isEmpty()) {
        fail(problem);
        cleanup();
        return;
    }
    qInfo().noquote() << "Download finished. File saved to:" << downloadPath;

    if (mode == 0) {
        // The IDE closes through its own close path before the installer starts; a cancel there starts nothing.
        if (confirmQuit && !confirmQuit()) {
            qInfo("Installer not started: the IDE stays open.");
            cleanup();
            emit downloadCancelled();
            return;
        }
        // Adds the owner execute bit so the installer can be started on systems where a download
        // is not executable.
        QFile::setPermissions(downloadPath, QFile::permissions(downloadPath) | QFileDevice::ExeOwner);
        if (launcher && launcher(downloadPath)) {
            qInfo("Installer started successfully.");
            // Both the folder and its claim are given up, so neither this process nor a later
            // cleanup deletes the installer while it runs.
            downloadDir->setAutoRemove(false);  // the installer runs from there
            if (downloadClaim) downloadClaim->release();
            emit updateFinished();
            qInfo("Quitting application...");
            if (quitApplication) quitApplication();
        } else {
            fail(QStringLiteral("安装失败"));
            cleanup();
        }
        return;
    }
    // A digest the manifest gives must match; without one the size it announces must.
    const QString digest = expectedMd5().isEmpty() ? QString() : updatechecks::fileMd5(downloadPath);
    const bool digestWrong =
        !expectedMd5().isEmpty() && (digest.isEmpty() || digest.compare(expectedMd5(), Qt::CaseInsensitive) != 0);
    // The size is checked only when no digest is given and the manifest announced a valid size;
    // with neither, the package passes unchecked.
    const bool sizeWrong = expectedMd5().isEmpty() && announcedSize() > 0 && written != announcedSize();
    if (digestWrong || sizeWrong) {
        if (digestWrong) qWarning().noquote() << "Digest mismatch:" << digest << "expected" << expectedMd5();
        if (sizeWrong) qWarning().noquote() << "Size mismatch:" << written << "bytes, expected" << announcedSize();
        fail(QStringLiteral("文件校验失败，已删除下载的文件"));
        cleanup();
        return;
    }
    if (mode == 1) {
        installExample(downloadPath);
    } else {
        copyAndroidEnvPackage(downloadPath);
    }
}

bool AutoUpdater::copyToLocalPackage(const QString& path) {
    const QString target = localPackagePath();
    // QFile::copy does not overwrite an existing file, so the old local copy is removed first.
    QFile::remove(target);
    if (!QFile::copy(path, target)) {
        qDebug().noquote() << "文件拷贝失败，请检查权限或路径:" << path;
        fail(QStringLiteral("文件拷贝失败: %1").arg(target));
        return false;
    }
    qInfo().noquote() << "文件拷贝成功:" << target;
    // After the copy, the download is dropped and the local copy is the one that gets unpacked.
    dropDownload();
    return true;
}

void AutoUpdater::installExample(const QString& path) {
    if (!copyToLocalPackage(path)) return;
    const QString target = localPackagePath();
    QString error;
    // Unpacked on the calling thread, merging into the existing folder rather than replacing it.
    if (!unpackPackage(target, appFolder(), packageFolderName(), &error, UnpackMode::MergeIntoFolder, limits)) {
        qWarning().noquote() << "解压失败:" << error;
        fail(QStringLiteral("解压失败: %1").arg(error));
        cleanup();
        return;
    }
    qInfo("解压完成并已覆盖旧文件");
    emit updateFinished();
}

void AutoUpdater::copyAndroidEnvPackage(const QString& path) {
    if (!copyToLocalPackage(path)) return;
    // Marks this unpack as the end of a download, so finishUnpack also emits updateFinished; a
    // re-unpack started directly ends with unzipFinished alone.
    finishAfterUnpack = true;
    installAndroidEnv();
}

void AutoUpdater::installAndroidEnv() {
    // A second call while a worker runs is ignored, and no signal is emitted for it.
    if (unpackThread) return;  // one unpack at a time
    if (batch) {
        spinnerTick = 0;
        spinner = new QTimer(this);
        // In batch mode a console spinner advances every 150 ms until finishUnpack stops it.
        connect(spinner, &QTimer::timeout, this, [this] { writeConsole(progressline::spinnerLine(spinnerTick++)); });
        spinner->start(150);
    }
    struct Outcome {
        bool ok = false;
        QString error;
    };
    // Shared with the worker, which writes the result; the finished handler reads it only after
    // the thread has ended.
    auto outcome = std::make_shared<Outcome>();
    const QString zip = appFolder() + QStringLiteral("/CreateAndroid.zip");
    const QString parent = appFolder();
    // The path, folder, limits and cancel flag are copied into the lambda, so the worker never
    // touches this object's members.
    const UpdateLimits unpackLimits = limits;
    unpackCancel = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancel = unpackCancel;
    unpackThread = QThread::create([outcome, zip, parent, unpackLimits, cancel] {
        outcome->ok = unpackPackage(zip, parent, QStringLiteral("CreateAndroid"), &outcome->error,
                                    UnpackMode::ReplaceFolder, unpackLimits, cancel.get());
    });
    // QThread::finished is delivered to this object's thread, so finishUnpack runs there, not on
    // the worker.
    connect(unpackThread, &QThread::finished, this, [this, outcome] { finishUnpack(outcome->ok, outcome->error); });
    unpackThread->start();
}

void AutoUpdater::finishUnpack(bool ok, const QString& error) {
    if (spinner) {
        spinner->stop();
        spinner->deleteLater();
        spinner = nullptr;
        writeConsole("\n");
    }
    if (unpackThread) {
        // The thread has already finished, so the wait returns at once; deleteLater frees it after
        // this slot returns.
        unpackThread->wait();
        unpackThread->deleteLater();
        unpackThread = nullptr;
    }
    // The flag is read and reset before any signal, so a handler that starts another unpack starts
    // with a clear flag.
    const bool finish = finishAfterUnpack;
    finishAfterUnpack = false;
    if (!ok) {
        qWarning().noquote() << "解压失败:" << error;
        fail(QStringLiteral("解压失败: %1").arg(error));
        emit unzipFinished(false);
        cleanup();
        return;
    }
    qInfo("解压完成并已覆盖旧文件");
    emit unzipFinished(true);
    if (finish) emit updateFinished();
}

void AutoUpdater::cancelDownload() {
    if (!reply || !reply->isRunning()) return;
    qInfo("Cancelling download...");
    stopWatching();
    // `reply` is cleared and disconnected before the abort, so the abort's finished signal never
    // reaches onDownloadFinished as a failure.
    QNetworkReply* running = reply;
    reply = nullptr;
    disconnect(running, nullptr, this, nullptr);
    running->abort();
    running->deleteLater();
    if (file.isOpen()) file.close();
    if (!downloadPath.isEmpty()) {
        if (QFile::exists(downloadPath)) {
            QFile::remove(downloadPath);
            qInfo().noquote() << "Removed temporary file:" << downloadPath;
        }
        downloadPath.clear();
    }
    downloadClaim.reset();
    downloadDir.reset();
    // Unlike cleanup(), this announces the cancel, so the front end can hide its dialog and free
    // this updater.
    emit downloadCancelled();
    qInfo("Download cancelled successfully");
}
