// MainWindow operations whose owning parts are not built yet, kept apart so they are easy to replace. In the window
// they do nothing visible; a batch job that reaches one prints an error line and ends with exit code 1.
#include <QCoreApplication>
#include <QFileInfo>
#include <QTreeView>

#include "formats/project/text_file.h"
#include "shell/dialogs.h"
#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

namespace {
// A batch job that cannot go on prints its error line and ends with exit code 1.
void failBatchJob(MainWindow* window, const QString& line) {
    window->logInfo(line);
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}
}  // namespace

bool checkAndroidOptions(const QString& name, const QString& pkg, const QString& ver, int code, const QString& keystore,
                         const QString& storepass, const QString& alias, const QString& icon, const QString& splash,
                         AndroidReleaseConfig& config, bool portrait) {
    config.appName = name;
    config.packageName = pkg;
    config.versionName = ver;
    config.versionCode = code;
    config.keystorePath = keystore;
    config.keyPassword = storepass;
    config.keyAlias = alias;
    config.iconPath = icon;
    config.splashPath = splash;
    config.orientation = portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
    return true;
}

void MainWindow::pendingService(const QString& what, bool) {
    if (isBatch) failBatchJob(this, QStringLiteral("错误：%1 尚不可用").arg(what));
}

GameScene::GameScene(QObject* parent) : QObject(parent), page(new QWidget()) {}
GameScene::~GameScene() {
    delete page;
}

void GameScene::newScene(const QString& path, int width, int height) {
    scenePath = path;
    const QByteArray text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI>\n    <element type=\"Scene\" name=\"scene\">\n"
        "        <attribute name=\"Name\" value=\"scene\"/>\n        <attribute name=\"Size\" value=\"" +
        QByteArray::number(width) + " " + QByteArray::number(height) + "\"/>\n    </element>\n</UI>\n";
    textfile::writeAtomically(path, text);
}

// Recent lists part: remembering files and projects is not available yet; the window-title state is kept here.
void MainWindow::addRecentFile(const QString& path) {
    currentFile = QFileInfo(path).fileName();
    savePath = path;
}
void MainWindow::addRecentProject(const QString&) {}

// Run and debug part: breakpoint and bookmark files.
void MainWindow::loadDebugFile() {}
void MainWindow::loadBookMarkFile() {}
void MainWindow::debugChange(QString, QVector<int>) {}
void MainWindow::bookMarkChange(QString, int, bool) {}

// Export part.
void MainWindow::exportExe(const QString&, bool quit) {
    pendingService(QStringLiteral("导出 exe"), quit);
}
void MainWindow::exportWeb(const QString&, bool quit) {
    pendingService(QStringLiteral("导出 html"), quit);
}
void MainWindow::exportWeixin(const QString&, bool quit) {
    pendingService(QStringLiteral("导出微信小游戏"), quit);
}
void MainWindow::exportAndroid(const QString&, bool quit, const AndroidReleaseConfig&) {
    pendingService(QStringLiteral("导出安卓应用"), quit);
}
void MainWindow::exportAndroidKey(const QString&, bool, const AndroidReleaseConfig&) {
    pendingService(QStringLiteral("生成安卓证书"), true);
}
void MainWindow::nextExportStep() {
    exportStep = 0;
}

// Update part.
void MainWindow::onhelpAutoUpdaterCreateAndroid() {
    pendingService(QStringLiteral("更新安卓打包环境"), true);
}

// Run and debug part: the checks before a run are the shell's; starting the runtime is not available yet.
namespace {
bool projectReady(MainWindow* window) {
    QString problem;
    if (window->proName.isEmpty() || window->proPath.isEmpty())
        problem = QStringLiteral("请打开工程");
    else if (!QFileInfo::exists(window->proPath + "/" + window->proName + "/main.js"))
        problem = QStringLiteral("未找到主程序");
    if (problem.isEmpty()) return true;
    if (window->isBatch) {
        failBatchJob(window, QStringLiteral("错误：") + problem);
    } else {
        dialogs::information(window, QStringLiteral("错误"), problem);
    }
    return false;
}
}  // namespace

void MainWindow::on_btStar_clicked() {
    if (projectReady(this)) pendingService(QStringLiteral("运行"), true);
}
void MainWindow::on_btDebug_clicked() {
    if (projectReady(this)) pendingService(QStringLiteral("调试"), true);
}
void MainWindow::on_btEnd_clicked() {}
void MainWindow::on_btStep_into_clicked() {}
void MainWindow::on_btStep_over_clicked() {}
void MainWindow::on_btStep_out_clicked() {}

// Find and replace, and problems parts.
void MainWindow::on_treeViewSeach_doubleClicked(const QModelIndex&) {}
void MainWindow::on_treeViewError_doubleClicked(const QModelIndex&) {}
void MainWindow::showSeachTreeView(const QString&) {}
void MainWindow::showErrorTreeView(const QString&) {}
void MainWindow::on_xyc_clicked() {
    ui->widget->hide();
}

// Function reference tree and error-message table (code editor part).
void MainWindow::initFunctionTree() {}
void MainWindow::initErrorMap() {}

// AI part: the panel and its client are not created yet, so aiPanel stays null.
void MainWindow::initAiAssistant() {}

void MainWindow::updateAiPanelGeometry() {
    if (!aiPanel || !aiPanel->isVisible()) return;
    aiPanel->setGeometry(width() - 350, 70, 350, height() - 70);
    aiPanel->raise();
}
