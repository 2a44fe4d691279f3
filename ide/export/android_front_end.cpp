// The Android exports of the export front end: the settings dialog, the environment check (a missing environment
// waits for the updater), the package build and keystore workers and their result lines.
#include <QAtomicInt>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include "ide/export/AndroidExportDialog.h"
#include "ide/export/Daochugongcheng.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"

namespace {

// These are the defaults for the worker's tool time limits, matching the worker's own field
// defaults. startAndroidWorker copies them into each new worker, and setAndroidTimeLimits replaces
// them.
QAtomicInt androidCreateMs = 60000;
QAtomicInt androidPlatformMs = 600000;
QAtomicInt androidBuildMs = 1800000;
QAtomicInt androidKeytoolPolls = 451;

// Any value other than "portrait", an empty one included, is shown as landscape.
QString orientationWord(const QString& orientation) {
    return orientation == QLatin1String("portrait") ? QStringLiteral("竖屏") : QStringLiteral("横屏");
}

// The environment counts as present when the application folder has a "CreateAndroid" directory.
// Nothing inside it is checked.
bool environmentPresent() {
    return QFileInfo(appfolder::path() + "/CreateAndroid").isDir();
}

const QString kMissingEnvironment =
    QStringLiteral("检测到缺少安卓打包环境，首次运行时，下载安卓环境需几分钟，耐心等待...");

}  // namespace

// The new limits reach only workers started after this call. A running job keeps the values copied
// into it at its start.
void ExportFrontEnd::setAndroidTimeLimits(int createMs, int platformMs, int buildMs, int keytoolPolls) {
    androidCreateMs = createMs;
    androidPlatformMs = platformMs;
    androidBuildMs = buildMs;
    androidKeytoolPolls = keytoolPolls;
}

void ExportFrontEnd::daochuAndroid() {
    if (!projectOpen()) return dialogs::information(nullptr, QStringLiteral("警告"), QStringLiteral("请先打开工程"));
    if (refuseWhenBusy()) return;
    const bool release = host.isRelease();
    // A chained export supplies chainDir and skips the folder picker. An empty result means the
    // picker was cancelled.
    const QString folder = !chainDir.isEmpty()
                               ? chainDir
                               : chooseFolder(release ? QStringLiteral("安卓导出Release版，选择导出目录")
                                                      : QStringLiteral("安卓导出Debug版，选择导出目录"));
    if (folder.isEmpty()) return host.logInfo(QStringLiteral("用户取消了选择导出目录"));
    auto* dialog = new AndroidExportDialog(host.dialogParent());
    connect(dialog, &AndroidExportDialog::sendMsg, this, [this](const QString& line) { host.logInfo(line); });
    dialog->exportDirectory = folder;
    dialog->setDefaults(host.location().proName, release);
    connect(dialog, &AndroidExportDialog::btClick, this,
            [this, dialog, release](bool isok, const QString& exportDirectory, const AndroidReleaseConfig& config) {
                // The dialog is released on its first answer, whether confirm or cancel.
                dialog->deleteLater();
                onAndroidDialogAnswer(isok, exportDirectory, config, release);
            });
    dialog->show();
}

void ExportFrontEnd::onAndroidDialogAnswer(bool isok, const QString& exportDirectory,
                                           const AndroidReleaseConfig& config, bool releaseVariant) {
    if (!isok) return host.logInfo(QStringLiteral("用户取消了安卓导出配置"));
    host.logInfo(QStringLiteral("安卓 %1 [%2]，开始打包流程...")
                     .arg(releaseVariant ? QStringLiteral("Release") : QStringLiteral("Debug"),
                          orientationWord(config.orientation)));
    // Stored so a request that has to wait for the environment can resume with the same settings.
    android = config;
    exportAndroid(exportDirectory, false, config);
}

void ExportFrontEnd::exportAndroid(const QString& folder, bool quitWhenDone, const AndroidReleaseConfig& config) {
    showOutput();
    const bool batch = host.isBatch();
    if (folder.isEmpty()) {
        qDebug().noquote() << QStringLiteral("导出目录为空，无法导出");
        if (batch) {
            failedJob = true;
            quitBatch();
        }
        return;
    }
    if (refuseUnready(quitWhenDone)) return;
    // A resumed request's folder, which it made before it waited.
    const QString madeBefore = resumedMadeFolder;
    whenStaged(quitWhenDone, [this, folder, quitWhenDone, config, batch, madeBefore] {
        const projectfile::Location location = host.location();
        const QString name = location.proName;
        const QString projectFile = location.projectFile();
        // For example, folder "/out" and project "Game" give "/out/Game_Android".
        const QString output = folder + "/" + name + "_Android";
        // Made by this request, here or before it waited for the packaging environment.
        const bool madeOutput = !QFileInfo::exists(output) || output == madeBefore;
        // Made here, as the request may wait for the packaging environment; the job opens it from the chosen
        // folder's descriptor and refuses a link or another user's folder there.
        if (!QDir().mkpath(output)) {
            if (quitWhenDone || batch) {
                host.logInfo(QStringLiteral("apk: 错误：创建安卓导出目录失败 ") + output);
                failedJob = true;
                quitBatch();
            } else {
                dialogs::information(nullptr, QStringLiteral("警告"), QStringLiteral("创建目录失败"));
            }
            return;
        }
        // When the environment is missing, the request is parked. The folder is recorded only
        // after awaitAndroidEnvironment has cleared pending.madeFolder, so that dropAndroidWait
        // can remove the folder if it is still empty.
        if (awaitAndroidEnvironment(true, folder, quitWhenDone, config)) {
            if (madeOutput) pending.madeFolder = output;
            return;
        }
        // An empty madeFolder means the folder existed before this request, so a failed job never
        // removes it.
        startAndroidApkTask(projectFile, output, config, madeOutput ? output : QString());
    });
}

void ExportFrontEnd::exportAndroidKey(const QString& keystorePath, bool resume, const AndroidReleaseConfig& config) {
    showOutput();
    if (keystorePath.isEmpty()) {
        qDebug().noquote() << QStringLiteral("导出证书路径为空，无法导出");
        if (host.isBatch()) {
            failedJob = true;
            quitBatch();
        }
        return;
    }
    // The resume flag is passed on as the parked request's batchFlag.
    if (refuseWhileRunning()) return;
    if (awaitAndroidEnvironment(false, keystorePath, resume, config)) return;
    startAndroidKeyTask(keystorePath, config);
}

// The starters are reached from the command line and from the updater's resume too, not only after the menu's check.
bool ExportFrontEnd::refuseWhileRunning() {
    // Marks the job as failed even outside batch mode, so a refused request counts as a failure.
    if (!anyRunning()) return false;
    host.logInfo(QStringLiteral("错误：工程正在导出中！"));
    failedJob = true;
    if (host.isBatch()) quitBatch();
    return true;
}

bool ExportFrontEnd::awaitAndroidEnvironment(bool apk, const QString& path, bool batchFlag,
                                             const AndroidReleaseConfig& config) {
    // Returns true when the request has been parked. The apk and keystore requests use separate
    // pending fields, so both can wait at once.
    if (environmentPresent()) return false;
    host.logInfo(kMissingEnvironment);
    if (apk) {
        pending.apk = true;
        pending.exportDir = path;
    } else {
        pending.key = true;
        pending.keyPath = path;
    }
    pending.batchFlag = batchFlag;
    // Cleared here. exportAndroid sets it again after this returns true, when the folder is its
    // own.
    pending.madeFolder.clear();
    android = config;
    host.requestAndroidEnvironment();
    return true;
}

// Resumes one parked request per call, the apk before the keystore, and returns false when nothing
// waits. If the environment is still missing, the resumed request parks itself again.
bool ExportFrontEnd::resumeAndroid() {
    if (pending.apk) {
        pending.apk = false;
        // The folder is still the one this request made, whether it waits again or the package fails.
        resumedMadeFolder = pending.madeFolder;
        pending.madeFolder.clear();
        exportAndroid(pending.exportDir, pending.batchFlag, android);
        resumedMadeFolder.clear();
        return true;
    }
    if (pending.key) {
        pending.key = false;
        exportAndroidKey(pending.keyPath, pending.batchFlag, android);
        return true;
    }
    return false;
}

// Does nothing unless a request is parked. An empty reason drops the request without writing a
// line.
void ExportFrontEnd::dropAndroidWait(const QString& reason) {
    if (!androidWaiting()) return;
    if (!reason.isEmpty()) {
        if (pending.apk) host.logInfo(QStringLiteral("错误：安卓导出已停止：") + reason);
        if (pending.key) host.logInfo(QStringLiteral("错误：安卓证书生成已停止：") + reason);
    }
    if (!pending.madeFolder.isEmpty()) QDir().rmdir(pending.madeFolder);  // only when empty
    pending.madeFolder.clear();
    pending.apk = pending.key = false;
}

// The prepare callback runs before launch, so fields specific to the job are set before the
// worker's slot starts.
Daochugongcheng* ExportFrontEnd::startAndroidWorker(const AndroidReleaseConfig& config, void (Daochugongcheng::*slot)(),
                                                    std::function<void(Daochugongcheng*)> prepare,
                                                    std::function<void(bool)> handler) {
    auto* worker = new Daochugongcheng();  // kept: the busy test reads it after its job
    worker->setAppFolder(appfolder::path());
    worker->setReleaseConfig(config.appName, config.packageName, config.versionName, config.versionCode,
                             config.keystorePath, config.keyAlias, config.keyPassword, config.orientation,
                             config.iconPath, config.splashPath);
    worker->createTimeoutMs = androidCreateMs;
    worker->platformTimeoutMs = androidPlatformMs;
    worker->buildTimeoutMs = androidBuildMs;
    worker->keytoolPolls = androidKeytoolPolls;
    // The common settings are applied before prepare, so prepare can override any of them.
    prepare(worker);
    launch(worker, slot, std::move(handler));
    return worker;
}

void ExportFrontEnd::startAndroidApkTask(const QString& projectFile, const QString& outputFolder,
                                         const AndroidReleaseConfig& config, const QString& madeFolder) {
    // When refused, a folder made by this request is removed again, but only if it is still empty.
    if (refuseWhileRunning()) {
        if (!madeFolder.isEmpty()) QDir().rmdir(madeFolder);  // only when empty
        return;
    }
    const bool release = host.isRelease();
    showOutput();
    host.logInfo(release ? QStringLiteral("正在整理导出文件：安卓apk (Release 正式版)")
                         : QStringLiteral("正在整理导出文件：安卓apk (Debug 测试版)"));
    const QString name = host.location().proName;
    // A nonzero chainStep means this export is one step of a chain, and the result handler then
    // queues the next step.
    const int step = chainStep;
    const bool batch = host.isBatch();
    const QString word = orientationWord(config.orientation);
    // The prepare lambda captures by reference, which holds only because startAndroidWorker calls
    // it before this function returns.
    startAndroidWorker(
        config, &Daochugongcheng::runAndroid,
        [&](Daochugongcheng* worker) {
            worker->setPaths(projectFile, outputFolder);
            worker->release = release;
        },
        [this, name, step, batch, word, madeFolder](bool ok) {
            // On the worker's thread: captured copies, the thread-safe log and queued calls only. The mode word
            // follows the configuration at the moment of the result.
            if (!ok) {
                failedJob = true;
                if (!madeFolder.isEmpty()) QDir().rmdir(madeFolder);  // only when the failed job left it empty
            }
            // Release mode is read again at result time, so the line shows the setting then, not
            // the one the job started with.
            const bool releaseNow = host.isRelease();
            host.logInfo(name + QStringLiteral(" 生成安卓") +
                         (releaseNow ? QStringLiteral(" Release 正式版") : QStringLiteral(" Debug 测试版")) +
                         QStringLiteral(" [") + word + QStringLiteral("] ") +
                         (ok ? QStringLiteral("应用（apk）成功！") : QStringLiteral("应用（apk）失败！")));
            // Queued so that nextExportStep runs on this object's thread instead of the worker's.
            if (step != 0)
                QMetaObject::invokeMethod(
                    this, [this] { nextExportStep(); }, Qt::QueuedConnection);
            if (batch) quitBatch();
        });
}

// The keystore job makes no folder of its own, so a refusal or a failure leaves nothing to remove.
void ExportFrontEnd::startAndroidKeyTask(const QString& keystorePath, const AndroidReleaseConfig& config) {
    if (refuseWhileRunning()) return;
    showOutput();
    host.logInfo(QStringLiteral("正在生成：安卓证书"));
    const bool batch = host.isBatch();
    startAndroidWorker(
        config, &Daochugongcheng::runAndroidKey,
        [&](Daochugongcheng* worker) { worker->keystoreTarget = keystorePath; },
        [this, batch](bool ok) {
            if (!ok) failedJob = true;
            host.logInfo(ok ? QStringLiteral(" 生成安卓证书完成") : QStringLiteral(" 生成安卓证书失败"));
            if (batch) quitBatch();
        });
}
