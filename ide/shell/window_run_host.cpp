/*
 * Implements RunHost over MainWindow. Most calls forward unchanged, a few show or hide the
 * window's ui widgets directly, and logLines rewrites paths before printing. saveScripts follows
 * the same order as the export host: end scene edits, then save the tabs, logging each failed file
 * with a "game not started" line. quitApplication ends a batch job with code 0 through the
 * platform layer, not through the window.
 */
#include "ide/shell/window_run_host.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"
#include "ui_mainwindow.h"

projectfile::Location WindowRunHost::location() const {
    return window.session().location();
}
bool WindowRunHost::isBatch() const {
    return window.isBatch();
}
void WindowRunHost::logInfo(const QString& text) {
    window.logInfo(text);
}
void WindowRunHost::logLines(const QStringList& lines) {
    // With no project open there is no resource folder to point at, so the lines pass through
    // unchanged.
    if (!window.session().isOpen()) {
        window.logLines(lines);
        return;
    }
    // The game reads the copies staged in "Data" (by the path it finds itself at); a line naming one names the
    // project's own file instead.
    const QString resource = location().folder() + QStringLiteral("/resource/");
    // The data folder is matched both as given and in canonical form, because the game may report
    // either. The canonical form is added only when it resolves and differs, for example a link
    // /opt/app/Data resolving to /srv/Data. The trailing '/' stops a folder such as "Data2" from
    // matching.
    QStringList staged{appfolder::dataFolder() + QLatin1Char('/')};
    const QString canonical = QFileInfo(appfolder::dataFolder()).canonicalFilePath();
    if (!canonical.isEmpty() && canonical + QLatin1Char('/') != staged.first()) staged << canonical + QLatin1Char('/');
    QStringList shown = lines;
    // Every occurrence of each prefix in a line is replaced, so "/srv/Data/img/a.png" becomes
    // "<project>/resource/img/a.png".
    for (QString& line : shown)
        for (const QString& prefix : qAsConst(staged)) line.replace(prefix, resource);
    window.logLines(shown);
}
void WindowRunHost::information(const QString& title, const QString& text) {
    dialogs::information(&window, title, text);
}
bool WindowRunHost::stageResources() {
    return window.stageResources();
}
void WindowRunHost::stageResourcesThen(std::function<void(bool)> done) {
    window.stageResourcesThen(std::move(done));
}
bool WindowRunHost::saveScripts() {
    if (!window.endSceneEdits()) return false;
    return window.editorTabs().saveScriptTabs(
        [this](const QString& file) { window.logInfo(QStringLiteral("错误：保存失败，游戏未启动：") + file); });
}
void WindowRunHost::deBugRunNum(const QString& fileName, int n, const QString& str) {
    window.deBugRunNum(fileName, n, str);
}
void WindowRunHost::debugInfo(const QJsonArray& arr) {
    window.debugInfo(arr);
}
void WindowRunHost::setWatchTableVisible(bool visible) {
    window.ui->tableView->setVisible(visible);
}
void WindowRunHost::setFunctionTreeVisible(bool visible) {
    window.ui->treeView->setVisible(visible);
}
// End is shown for any live run. The Debug and step buttons are shown only during a debug run, and
// their tooltips change with the mode.
void WindowRunHost::setRunControls(LiveRun live) {
    const bool debugging = live == LiveRun::Debug;
    window.ui->btEnd->setVisible(live != LiveRun::None);
    window.ui->btEnd->setToolTip(debugging ? QStringLiteral("停止调试") : QStringLiteral("停止运行"));
    for (QPushButton* button : {window.ui->btDebug, window.ui->btStepover, window.ui->btStepinto, window.ui->btStepout})
        button->setVisible(debugging);
    // While paused, Debug continues; Run would throw the debug run away and start a plain one.
    window.ui->btDebug->setToolTip(debugging ? QStringLiteral("继续 (F5)") : QStringLiteral("启动调试"));
    window.ui->btStar->setToolTip(debugging ? QStringLiteral("重新开始执行（不带调试器，结束当前调试）")
                                            : QStringLiteral("开始执行"));
}
void WindowRunHost::showOutputPanel() {
    window.showOutputPanel();
}
// Exit code 0 goes to the platform's batch-job ending, not to the window.
void WindowRunHost::quitApplication() {
    ideplatform::endBatchJob(0);
}
void WindowRunHost::failBatchJob(const QString& line) {
    window.failBatchJob(line);
}
