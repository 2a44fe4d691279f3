/*
 * Turns the IDE's update commands into AutoUpdater requests and shows their progress and outcome,
 * as dialogs in the window or as log lines and console output in batch runs. request refuses to
 * start while any tracked updater is checking or running a job; otherwise it creates a new updater
 * and starts its manifest check. onCheckFinished asks the user and starts the download, and the
 * finish, error and cancel handlers free the updater and, for the Android environment, resume or
 * drop the packaging job waiting on it. `updaters` holds guarded pointers to every live updater,
 * and `autoUpdater` is the one the download dialog's cancel acts on.
 */
#include "ide/update/UpdateFrontEnd.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <climits>
#include <cstdio>

#include "ide/platform/dialogs.h"
#include "ide/update/progress_line.h"

namespace {

const QString kTitle = QStringLiteral("更新");

QString dialogTitle(int mode) {
    switch (mode) {
        case 0:
            return QStringLiteral("更新软件");
        case 1:
            return QStringLiteral("更新游戏源码");
        default:
            return QStringLiteral("更新安卓环境包");
    }
}

void writeConsole(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace

DownloadDialog::DownloadDialog(QWidget* parent, const QString& title)
    : QDialog(parent, Qt::Dialog | Qt::WindowCloseButtonHint), progressBar(new QProgressBar(this)) {
    // Non-modal, so the IDE stays usable while the download runs; the cancel button goes through
    // reject.
    setModal(false);
    setFixedSize(450, 100);
    setWindowTitle(title);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("正在下载，请稍后..."), this));
    progressBar->setFormat(QStringLiteral("下载进度: %p%"));
    layout->addWidget(progressBar);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    layout->addWidget(cancel);
    connect(cancel, &QPushButton::clicked, this, &DownloadDialog::reject);
}

// Cancel, Escape and the close button all end here.
void DownloadDialog::reject() {
    // The base reject hides the dialog before cancelRequested asks the updater to stop.
    QDialog::reject();
    emit cancelRequested();
}

UpdateFrontEnd::UpdateFrontEnd(Window window, QObject* parent)
    : QObject(parent), downloadProgressBar(new QProgressBar(window.widget)), window(std::move(window)) {
    // Hidden until showDownloadDialog replaces it with the dialog's own bar.
    downloadProgressBar->hide();
}

UpdateFrontEnd::~UpdateFrontEnd() {
    // Without a window to own them, the bar and the download window are this object's to free.
    if (!window.widget) {
        // Once a dialog exists, downloadProgressBar points into it and is freed along with it, so
        // only one of the two is deleted.
        if (downloadDialog) {
            delete downloadDialog;
        } else {
            delete downloadProgressBar;
        }
    }
}

void UpdateFrontEnd::endProgressLine() {
    if (!progressLineOpen) return;
    progressLineOpen = false;
    writeConsole("\n");
}

bool UpdateFrontEnd::batch() const {
    return window.batch && window.batch();
}

bool UpdateFrontEnd::androidJobWaiting() const {
    return androidWait.waiting && androidWait.waiting();
}

void UpdateFrontEnd::dropAndroidJob(const QString& reason) {
    if (androidWait.drop) androidWait.drop(reason);
}

void UpdateFrontEnd::request(int mode) {
    if (window.showOutput) window.showOutput();
    // Lets the output panel appear before the checks below run.
    QCoreApplication::processEvents();
    // Deleted updaters leave null guarded pointers; they are removed so the loop below only
    // dereferences live ones.
    updaters.removeAll(nullptr);
    // One request at a time: a second click neither checks twice nor downloads the same package into two files.
    for (const QPointer<AutoUpdater>& running : updaters) {
        if (running->checking()) {
            window.log(QStringLiteral("正在检查更新，请稍候..."));
            return;
        }
        if (!running->runningJob().isEmpty()) {
            window.log(QStringLiteral("%1正在进行，请等它结束后再试").arg(running->runningJob()));
            return;
        }
    }
    // Parented to the window when there is one, so the updater does not outlive the widgets it
    // reports to.
    auto* updater = new AutoUpdater(window.widget ? static_cast<QObject*>(window.widget) : this);
    updater->mode = mode;
    updater->batch = batch();
    if (window.closeForUpdate) {
        // A declined close is logged here; the updater then deletes the installer and emits
        // downloadCancelled.
        updater->confirmQuit = [this] {
            if (window.closeForUpdate()) return true;
            window.log(QStringLiteral("已取消更新：Trenvio 保持打开，安装程序没有启动"));
            return false;
        };
    }
    if (window.quit) updater->quitApplication = window.quit;
    // Runs last, so it can replace any of the defaults set above.
    if (prepareUpdater) prepareUpdater(updater);
    updaters << updater;
    autoUpdater = updater;
    onhelpAutoUpdater();
}

QStringList UpdateFrontEnd::runningJobs() const {
    QStringList jobs;
    for (const QPointer<AutoUpdater>& updater : updaters)
        if (updater && !updater->runningJob().isEmpty()) jobs << updater->runningJob();
    return jobs;
}

bool UpdateFrontEnd::confirmStopJobs() {
    const QStringList jobs = runningJobs();
    // A batch run stops jobs without asking.
    if (jobs.isEmpty() || batch()) return true;
    return dialogs::question(window.widget, QStringLiteral("关闭"),
                             QStringLiteral("%1仍在进行。\n\n关闭 Trenvio 将停止它，并删除它已写下的文件。"
                                            "要停止并关闭吗？")
                                 .arg(jobs.join(QStringLiteral("、")))) == QMessageBox::Yes;
}

void UpdateFrontEnd::stopJobs() {
    endProgressLine();
    for (const QPointer<AutoUpdater>& updater : updaters) {
        if (!updater) continue;
        updater->stopForExit();
    }
    resetDownloadUi();
}

void UpdateFrontEnd::onhelpAutoUpdater() {
    AutoUpdater* updater = autoUpdater;
    if (!updater) return;
    connect(updater, &AutoUpdater::checkFinished, this,
            [this, updater](bool available, const QString& version, const QString& notes) {
                onCheckFinished(updater, available, version, notes);
            });
    connect(updater, &AutoUpdater::updateError, this,
            [this, updater](const QString& message) { onFirstError(updater, message); });
    window.log(QStringLiteral("正在检查更新..."));
    updater->checkForUpdates(AutoUpdater::manifestUrl());
}

void UpdateFrontEnd::onCheckFinished(AutoUpdater* updater, bool updateAvailable, const QString& version,
                                     const QString& notes) {
    const int mode = updater->mode;
    if (!updateAvailable) {
        if (mode == 0 || mode == 1) {
            const QString text = mode == 0 ? QStringLiteral("已是最新版本") : QStringLiteral("已是最新实例");
            if (batch()) {
                window.log(text);
                window.endBatchJob(0);
            } else {
                dialogs::information(window.widget, kTitle, text);
            }
            return;
        }
        // A false result in mode 2 means the local zip already matches; a batch run always unpacks
        // it again, the window asks first.
        const bool unpackAgain =
            batch() || dialogs::question(window.widget, kTitle,
                                         QStringLiteral("安卓环境包 CreateAndroid.zip 已是最新，不用重复下载\n"
                                                        "需要重新解压，并初始化安卓打包环境吗？")) == QMessageBox::Yes;
        if (unpackAgain) {
            window.log(QStringLiteral("安卓环境包 CreateAndroid.zip 已是最新，不用重复下载，正在后台解压，请稍候..."));
            // Connected only on this path, so onReunpacked handles only a re-unpack that was asked
            // for.
            connect(updater, &AutoUpdater::unzipFinished, this,
                    [this, updater](bool success) { onReunpacked(updater, success); });
            updater->installAndroidEnv();
        } else {
            window.log(androidJobWaiting() ? QStringLiteral("用户取消了安卓环境安装，没有CreateAndroid目录，打包终止")
                                           : QStringLiteral("用户取消了安卓环境安装"));
            dropAndroidJob();
            updater->deleteLater();
        }
        return;
    }

    if (!batch()) {
        QString question;
        if (mode == 0) {
            question = QStringLiteral("发现新版本：%1\n\n修改内容：\n%2\n\n现在更新吗？\n温馨提示：更新前请保存工程")
                           .arg(version, notes);
        } else if (mode == 1) {
            question = QStringLiteral("发现新游戏源码\n\n现在更新吗？");
        } else {
            question = QStringLiteral("需要安装安卓打包环境\n\n现在安装吗？");
        }
        if (dialogs::question(window.widget, kTitle, question) != QMessageBox::Yes) {
            if (mode == 0) {
                window.log(QStringLiteral("用户取消了子升级"));
            } else if (mode == 1) {
                window.log(QStringLiteral("用户取消了下载游戏源码"));
            } else {
                window.log(androidJobWaiting() ? QStringLiteral("用户取消了安卓环境安装，打包终止")
                                               : QStringLiteral("用户取消了安卓环境安装"));
                dropAndroidJob();
            }
            // Stops any queued export steps that depended on this update.
            if (window.stopExportChain) window.stopExportChain();
            updater->deleteLater();
            return;
        }
        showDownloadDialog();
    }
    // These connections are made only once a download starts, so a check that ends earlier never
    // reaches the download handlers.
    connect(updater, &AutoUpdater::downloadProgress, this, &UpdateFrontEnd::onProgress);
    connect(updater, &AutoUpdater::updateError, this, &UpdateFrontEnd::resetDownloadUi);
    connect(updater, &AutoUpdater::updateFinished, this, [this, updater] { onUpdateFinished(updater); });
    connect(updater, &AutoUpdater::downloadCancelled, this, [this, updater] { onCancelled(updater); });
    const QString url = mode == 0 ? updater->downloadUrl : (mode == 1 ? updater->exampleUrl : updater->androidEnvUrl);
    updater->startDownload(QUrl(url));
}

void UpdateFrontEnd::onFirstError(AutoUpdater* updater, const QString& message) {
    endProgressLine();
    if (downloadDialog && downloadDialog->isVisible())
        dialogs::critical(window.widget, QStringLiteral("更新失败"), message);
    // Messages already saying failure or error are logged as they are; e.g. "下载地址不安全: x" has
    // neither word and gets the "更新失败: " prefix.
    const bool marked = message.contains(QStringLiteral("失败")) || message.contains(QStringLiteral("错误"));
    const QString line = marked ? message : QStringLiteral("更新失败: ") + message;
    window.log(line);
    if (updater->mode == 2) dropAndroidJob(QStringLiteral("无法获取安卓打包环境（") + line + QStringLiteral("）"));
    updater->deleteLater();
    // A batch run ends with code 1 on any update error.
    if (batch()) window.endBatchJob(1);
}

void UpdateFrontEnd::onProgress(qint64 received, qint64 total) {
    if (total <= 0) return;
    // The bar takes int: large packages are shown in coarser steps.
    const qint64 step = total / INT_MAX + 1;
    downloadProgressBar->setMaximum(static_cast<int>(total / step));
    downloadProgressBar->setValue(static_cast<int>(qBound<qint64>(0, received, total) / step));
    if (batch()) {
        writeConsole(progressline::downloadLine(received, total));
        progressLineOpen = true;
        // The console line ends once everything has arrived, so later log output starts on a fresh
        // line.
        if (received >= total) endProgressLine();
    }
}

void UpdateFrontEnd::onUpdateFinished(AutoUpdater* updater) {
    endProgressLine();
    resetDownloadUi();
    qDebug("Update process initiated.");
    // Mode 0 needs nothing more here: the updater has already started the installer and quit the
    // IDE.
    if (updater->mode == 1) {
        const QString folder = QDir::toNativeSeparators(updater->appFolder() + QStringLiteral("/example"));
        if (batch()) {
            window.log(QStringLiteral("游戏源码更新完成：") + folder);
            window.endBatchJob(0);
            return;
        }
        QMessageBox box(window.widget);
        box.setWindowTitle(kTitle);
        box.setText(QStringLiteral("游戏源码更新完成，可以在安装目录中直接打开。"));
        box.setInformativeText(QStringLiteral("目录：") + folder);
        QPushButton* open = box.addButton(QStringLiteral("打开文件夹"), QMessageBox::ActionRole);
        box.addButton(QMessageBox::Ok);
        box.exec();
        if (box.clickedButton() == open) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    } else if (updater->mode == 2) {
        window.log(QStringLiteral("初始化安卓打包环境完成"));
        resumeAndroidJob(updater);
    }
}

void UpdateFrontEnd::onReunpacked(AutoUpdater* updater, bool success) {
    if (!success) {
        // The updater's error (logged just before) ended a batch run already.
        window.log(QStringLiteral("安卓环境初始化失败！"));
        dropAndroidJob(QStringLiteral("安卓打包环境解压失败"));
        return;
    }
    window.log(QStringLiteral("初始化安卓打包环境完成"));
    resumeAndroidJob(updater);
}

void UpdateFrontEnd::resumeAndroidJob(AutoUpdater*) {
    emit androidEnvironmentReady();
    // When a waiting packaging job resumes, it takes over and no completion message is shown.
    if (androidJobWaiting() && androidWait.resume && androidWait.resume()) return;
    if (batch()) {
        window.log(QStringLiteral("已重新解压，并初始化安卓打包环境"));
        window.endBatchJob(0);
    } else {
        dialogs::information(window.widget, kTitle, QStringLiteral("已重新解压，并初始化安卓打包环境"));
    }
}

void UpdateFrontEnd::onCancelled(AutoUpdater* updater) {
    qInfo("Download was cancelled");
    resetDownloadUi();
    if (updater->mode == 2) dropAndroidJob(QStringLiteral("安卓打包环境的下载已取消"));
    // Cleared so a later cancel from the dialog does not act on an updater about to be deleted.
    if (autoUpdater == updater) autoUpdater = nullptr;
    updater->deleteLater();
}

void UpdateFrontEnd::showDownloadDialog() {
    if (!downloadDialog) {
        // The dialog is built once, with the title for the mode current at that time, and reused
        // afterwards.
        downloadDialog = new DownloadDialog(window.widget, dialogTitle(autoUpdater ? autoUpdater->mode : 0));
        connect(downloadDialog, &DownloadDialog::cancelRequested, this, &UpdateFrontEnd::onDownloadCancelled);
        downloadProgressBar = downloadDialog->bar();
    }
    downloadProgressBar->setValue(0);
    downloadDialog->show();
    downloadDialog->raise();
    downloadDialog->activateWindow();
}

void UpdateFrontEnd::resetDownloadUi() {
    if (downloadDialog) downloadDialog->hide();
    if (window.widget) window.widget->setEnabled(true);
}

void UpdateFrontEnd::onDownloadCancelled() {
    resetDownloadUi();
    // cancelDownload emits downloadCancelled, which reaches onCancelled to free the updater and
    // drop any waiting Android job.
    if (autoUpdater) autoUpdater->cancelDownload();
}
