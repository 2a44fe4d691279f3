#pragma once
#include <QFile>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

#include "ide/update/update_limits.h"

class JobFolderClaim;
class QNetworkReply;
class QTemporaryDir;
class QThread;
class QTimer;

// Checks the maker's version manifest and downloads and installs one package: the IDE installer (mode 0), the
// example game sources (mode 1) or the Android packaging environment (mode 2). One updater serves one request.
// Nothing downloaded is installed or started before it passed its checks: HTTPS (from any host), and for the zips the
// manifest's MD5 digest when it gives one. Every request goes through a reply whose buffers are bounded, so no server
// can drive the IDE's memory up.
class AutoUpdater : public QObject {
    Q_OBJECT

public:
    explicit AutoUpdater(QObject* parent = nullptr);
    ~AutoUpdater() override;

    void checkForUpdates(const QUrl& url);
    void startDownload(const QUrl& url);
    void cancelDownload();
    void installExample(const QString& path);
    void copyAndroidEnvPackage(const QString& path);
    // Unpacks the local "CreateAndroid.zip" again on a worker thread; ends with unzipFinished.
    void installAndroidEnv();
    void cleanup();
    // What runs that closing the IDE would stop ("" when nothing: a version check is not asked about).
    QString runningJob() const;
    bool checking() const;
    // Stops a download or an unpack without a word and removes its files; for the IDE's end.
    void stopForExit();

    // The manifest's address: HTTPS, the update host from the settings ("update/host" in ./config.ini), fixed path.
    static QUrl manifestUrl();
    static QString defaultUpdateHost();
    // Certificates trusted besides the system's, for an update server with a private certificate (tests). They
    // start as those of the PEM file named by the environment variable TRENVIO_UPDATE_CA_FILE.
    static void setExtraCaCertificates(const QList<QSslCertificate>& certificates);

    // The folder beside the IDE that receives the packages; the application's folder unless set.
    QString appFolder() const;
    void setAppFolder(const QString& folder) { appFolderOverride = folder; }
    // Starts the downloaded installer (detached); false when it could not be started.
    std::function<bool(const QString& program)> launcher;
    // Asked once the installer has arrived whole, before it starts: the IDE's close path (its save question). False
    // keeps the IDE open and the installer unstarted. Unset: nothing to ask.
    std::function<bool()> confirmQuit;
    // Ends the IDE after the installer started; a queued quit of the application unless set.
    std::function<void()> quitApplication;
    // Deadlines and sizes the server and the package must keep to; read when a request or an unpack starts.
    UpdateLimits limits = UpdateLimits::fromEnvironment();

    QNetworkReply* reply = nullptr;
    QFile file;
    QString downloadPath;
    QString latestVersion;
    QString exampleSize;
    QString androidEnvSize;
    QString downloadUrl;
    QString exampleUrl;
    QString androidEnvUrl;
    QString exampleMd5;
    QString androidEnvMd5;
    int mode = 0;
    bool batch = false;

signals:
    void checkFinished(bool updateAvailable, QString version, QString releaseNotes);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void updateError(QString errorMessage);
    void updateFinished();
    void downloadCancelled();
    void unzipFinished(bool success);

public slots:
    void onVersionFileDownloaded(QNetworkReply* reply);
    void onDownloadFinished(QNetworkReply* reply);
    void onReadyRead();

private:
    // At most readBufferBytes of the answer wait in the reply.
    QNetworkReply* sendGet(const QUrl& url, qint64 readBufferBytes);
    QString localPackagePath() const;
    QString packageFolderName() const;
    QString expectedMd5() const;
    void fail(const QString& message);
    void dropDownload();
    // Replaces the local package with the downloaded file and drops the download; false (reported) when the copy fails.
    bool copyToLocalPackage(const QString& path);
    void finishUnpack(bool ok, const QString& error);
    // Aborts `sent` once it takes longer than deadlineMs in all or receives nothing for the idle timeout.
    void watchTransfer(QNetworkReply* sent, int deadlineMs);
    void stopWatching();
    // Aborts the request in progress; its finish handler reports "更新失败: " and the reason.
    void abortTransfer(const QString& reason);
    // Largest package the server may send: the limit, or the manifest's size for the zips when it gives one.
    qint64 packageLimit() const;
    // The manifest's size of the mode's zip; 0 when it gives none.
    qint64 announcedSize() const;

    QString appFolderOverride;
    std::unique_ptr<QTemporaryDir> downloadDir;  // private folder of the download in progress
    qint64 written = 0;
    bool writeFailed = false;
    QString abortReason;                              // why the request in progress was stopped; empty when it was not
    bool checkRunning = false;                        // the request in progress is the manifest's
    std::unique_ptr<JobFolderClaim> downloadClaim;    // the download folder is this IDE's while it fills
    std::shared_ptr<std::atomic<bool>> unpackCancel;  // set to stop the running unpack
    QTimer* deadlineTimer = nullptr;
    QTimer* idleTimer = nullptr;
    QThread* unpackThread = nullptr;
    QTimer* spinner = nullptr;
    bool finishAfterUnpack = false;  // a downloaded package: its unpack ends the update
    int spinnerTick = 0;
};
