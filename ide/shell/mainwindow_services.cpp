// Entries into the parts of the IDE that are still stand-ins. In the window they do nothing visible; a batch job that
// reaches one prints an error line and ends with exit code 1.
#include <QCoreApplication>
#include <QFileInfo>

#include <QTableView>

#include "ide/debug/app_folder.h"
#include "ide/debug/debug_views.h"
#include "ide/scene/resource_staging.h"
#include "ide/shell/dialogs.h"
#include "ide/shell/mainwindow.h"
#include "ui_mainwindow.h"

void MainWindow::failBatchJob(const QString& line) {
    logInfo(line);
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

void MainWindow::pendingService(const QString& what, bool) {
    if (isBatch) failBatchJob(QStringLiteral("错误：%1 尚不可用").arg(what));
}

// Recent lists: remembering files and projects is not available yet; the window-title state is kept here.
void MainWindow::addRecentFile(const QString& path) {
    currentFile = QFileInfo(path).fileName();
    savePath = path;
}
void MainWindow::addRecentProject(const QString&) {}

// Run and debug.
void MainWindow::loadDebugFile() {
    debugMarks->setProject(proPath + "/" + proName, proName);
    debugMarks->loadDebugFile();
}
void MainWindow::loadBookMarkFile() {
    bookmarkIndex = 0;
    debugMarks->loadBookMarkFile();
}
void MainWindow::debugChange(QString fileName, QVector<int> lines) {
    debugMarks->debugChange(fileName, lines);
}
void MainWindow::bookMarkChange(QString fileName, int n, bool ishave) {
    debugMarks->bookMarkChange(fileName, n, ishave);
}
void MainWindow::on_btDelDebug() {
    if (dialogs::question(nullptr, QString(), QStringLiteral("删除所有断点？")) != QMessageBox::Yes) return;
    debugMarks->deleteAllBreakpoints();
    emit upDebug();
}
void MainWindow::stageResources() {
    // No export runs in the background yet, so staging is never refused here.
    ResourceStaging(appfolder::path(), [this](const QString& line) { logInfo(line); })
        .stageResources({proPath, proName, proJson});
}
void MainWindow::deBugRunNum(QString fileName, int n, QString str) {
    DebugViewActions actions;
    actions.killGame = [this] { runControl->killGame(); };
    actions.hideWatchTable = [this] { ui->tableView->hide(); };
    actions.openFileTab = [this](const QString& file) { openFileTab(file); };
    actions.setDebugLine = [this](const QString& file, int line, const QString& text) {
        setDebugLine(currentEdit, file, line, text);
    };
    ::deBugRunNum(fileName, n, str, actions);
}
void MainWindow::debugInfo(QJsonArray arr) {
    QAbstractItemModel* old = ui->tableView->model();
    ui->tableView->setMinimumWidth(330);
    ui->tableView->setMaximumWidth(500);
    ui->tableView->setModel(buildWatchModel(arr, this));
    if (old && old->parent() == this) old->deleteLater();
    runControl->raiseGameWindow();
}
void MainWindow::on_btStar_clicked() {
    runControl->run();
}
void MainWindow::on_btDebug_clicked() {
    runControl->debug();
}
void MainWindow::on_btEnd_clicked() {
    runControl->stop();
}
void MainWindow::on_btStep_into_clicked() {
    runControl->stepInto();
}
void MainWindow::on_btStep_over_clicked() {
    runControl->stepOver();
}
void MainWindow::on_btStep_out_clicked() {
    runControl->stepOut();
}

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
