// Entries into the parts of the IDE that are still stand-ins. In the window they do nothing visible; a batch job that
// reaches one prints an error line and ends with exit code 1.
#include <QCoreApplication>
#include <QFileInfo>

#include "ide/shell/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::failBatchJob(const QString& line) {
    logInfo(line);
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void MainWindow::pendingService(const QString& what, bool) {
    const QString line = QStringLiteral("错误：%1 尚不可用").arg(what);
    if (isBatch)
        failBatchJob(line);
    else
        logInfo(line);
}

// Run and debug.
void MainWindow::loadDebugFile() {}
void MainWindow::loadBookMarkFile() {}
void MainWindow::debugChange(QString, QVector<int>) {}
void MainWindow::bookMarkChange(QString, int, bool) {}
void MainWindow::on_btStar_clicked() {
    runControl->run(this, isBatch);
}
void MainWindow::on_btDebug_clicked() {
    runControl->debug(this, isBatch);
}
void MainWindow::on_btEnd_clicked() {}
void MainWindow::on_btDelDebug() {
    pendingService(QStringLiteral("删除所有断点"), false);
}
void MainWindow::on_btStep_into_clicked() {}
void MainWindow::on_btStep_over_clicked() {}
void MainWindow::on_btStep_out_clicked() {}

// Exports.
void MainWindow::exportExe(const QString& dir, bool quit) {
    exports->exportExe(dir, quit);
}
void MainWindow::exportWeb(const QString& dir, bool quit) {
    exports->exportWeb(dir, quit);
}
void MainWindow::exportWeixin(const QString& dir, bool quit) {
    exports->exportWeixin(dir, quit);
}
void MainWindow::exportAndroid(const QString& dir, bool quit, const AndroidReleaseConfig& config) {
    exports->exportAndroid(dir, quit, config);
}
void MainWindow::exportAndroidKey(const QString& keystorePath, bool resume, const AndroidReleaseConfig& config) {
    exports->exportAndroidKey(keystorePath, resume, config);
}
void MainWindow::daochugongcheng() {
    exportExe(QString(), false);
}
void MainWindow::daochuWeb() {
    exportWeb(QString(), false);
}
void MainWindow::daochuWeixin() {
    exportWeixin(QString(), false);
}
void MainWindow::daochuAndroid() {
    exportAndroid(QString(), false, androidConfig);
}
void MainWindow::daochuAll() {
    pendingService(QStringLiteral("一键生成全平台应用"), false);
}
void MainWindow::nextExportStep() {
    exportStep = 0;
}

// Updates.
UpdateFrontEnd::Window MainWindow::updaterWindow() {
    UpdateFrontEnd::Window window;
    window.widget = this;
    window.log = [this](const QString& line) { logInfo(line); };
    window.batch = [this] { return isBatch; };
    window.showOutput = [this] {
        if (btOutput) btOutput->setChecked(true);
        ui->tabWidget->setCurrentIndex(1);
    };
    window.stopExportChain = [this] { exportStep = 0; };
    window.endBatchJob = [](int exitCode) {
        QMetaObject::invokeMethod(
            qApp, [exitCode] { QCoreApplication::exit(exitCode); }, Qt::QueuedConnection);
    };
    return window;
}

// An Android job that waits for its packaging environment goes on once the updater has installed it.
void MainWindow::connectAndroidWait() {
    UpdateFrontEnd::AndroidWait wait;
    wait.waiting = [this] { return pendingApkExport || pendingKeyExport; };
    wait.resume = [this] {
        if (pendingApkExport) {
            pendingApkExport = false;
            exportAndroid(pendingExportDir, pendingBatchFlag, androidConfig);
            return true;
        }
        if (pendingKeyExport) {
            pendingKeyExport = false;
            exportAndroidKey(pendingKeyPath, pendingBatchFlag, androidConfig);
            return true;
        }
        return false;
    };
    wait.drop = [this] { pendingApkExport = pendingKeyExport = false; };
    updates->setAndroidWait(std::move(wait));
}

void MainWindow::onhelpAutoUpdaterSetup() {
    updates->request(0);
}
void MainWindow::onhelpAutoUpdaterExample() {
    updates->request(1);
}
void MainWindow::onhelpAutoUpdaterCreateAndroid() {
    updates->request(2);
}
void MainWindow::onhelpAutoUpdater() {
    updates->onhelpAutoUpdater();
}
void MainWindow::onDownloadCancelled() {
    updates->onDownloadCancelled();
}
void MainWindow::showDownloadDialog() {
    updates->showDownloadDialog();
}
void MainWindow::resetDownloadUi() {
    updates->resetDownloadUi();
}

// Find and replace, and problems.
void MainWindow::on_treeViewSeach_doubleClicked(const QModelIndex&) {}
void MainWindow::on_treeViewError_doubleClicked(const QModelIndex&) {}
void MainWindow::showSeachTreeView(const QString&) {}
void MainWindow::showErrorTreeView(const QString&) {}
void MainWindow::on_xyc_clicked() {
    ui->widget->hide();
}

// Function reference tree and error-message table of the code editor.
void MainWindow::initFunctionTree() {}
void MainWindow::initErrorMap() {}

// AI: the panel and its client are not created yet, so aiPanel stays null.
void MainWindow::initAiAssistant() {}
void MainWindow::updateAiPanelGeometry() {
    placeAiPanel(aiPanel, this);
}
