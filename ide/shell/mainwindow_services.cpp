// Entries into the run/debug control, the exporters, the AI assistant and the updater.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>

#include "formats/project/project_file.h"
#include "ide/ai/AiChatWidget.h"
#include "ide/debug/breakpoint_block.h"
#include "ide/debug/debug_mark_files.h"
#include "ide/debug/debug_views.h"
#include "ide/debug/mark_sync.h"
#include "ide/debug/run_control.h"
#include "ide/editor/editor_tabs.h"
#include "ide/editor/function_tree.h"
#include "ide/editor/syntax_check.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/explorer_commands.h"
#include "ide/projects/project_session.h"
#include "ide/projects/top_level_names.h"
#include "ide/scene/resource_staging.h"
#include "ide/search/problems_panel.h"
#include "ide/search/project_search.h"
#include "ide/search/search_panel.h"
#include "ide/shell/mainwindow.h"
#include "ide/update/UpdateFrontEnd.h"
#include "ui_mainwindow.h"

void MainWindow::failBatchJob(const QString& line) {
    logInfo(line);
    ideplatform::endBatchJob(1);
}

void MainWindow::showOutputPanel() {
    if (btOutput) btOutput->setChecked(true);
    ui->tabWidget->setCurrentIndex(1);
}

// Run and debug.
void MainWindow::loadDebugFile() {
    debugMarks->setProject(projectSession->location(), projectSession->root);
    debugMarks->loadDebugFile();
}
void MainWindow::loadBookMarkFile() {
    debugMarks->loadBookMarkFile();
}
void MainWindow::debugChange(QString fileName, QVector<int> lines) {
    const auto* editor = qobject_cast<const MycodeEdit*>(sender());
    if (editor)
        markSync->breakpointsToggled(fileName, editor->getText(), lines);
    else
        debugMarks->debugChange(fileName, lines);
}
void MainWindow::bookMarkChange(QString fileName, int n, bool ishave) {
    const auto* editor = qobject_cast<const MycodeEdit*>(sender());
    if (editor)
        markSync->bookmarkToggled(fileName, editor->getText(), n, ishave);
    else
        debugMarks->bookMarkChange(fileName, n, ishave);
}
void MainWindow::on_btDelDebug() {
    if (dialogs::question(nullptr, QString(), QStringLiteral("删除所有断点？")) != QMessageBox::Yes) return;
    debugMarks->deleteAllBreakpoints();
}
void MainWindow::whenScriptsParsed(std::function<void()> next, const QStringList& names) {
    parseProjectScripts(projectSession->folder(), projectSession->proJson.value(QStringLiteral("file")).toObject(),
                        names, this, std::move(next));
}
bool MainWindow::stageResources() {
    // The scene list as it is on disk; a project file that does not parse stops here.
    if (!explorer->projectFile.takeDiskChanges()) return false;
    // Refused while an export reads "Data".
    return ResourceStaging(appfolder::path(), [this](const QString& line) { logInfo(line); })
        .stageResources({projectSession->location(), projectSession->proJson, projectSession->root},
                        exports->anyRunning());
}
void MainWindow::stageResourcesThen(std::function<void(bool)> done,
                                    std::function<bool(const QString&, QByteArray&)> known) {
    if (!explorer->projectFile.takeDiskChanges()) return done(false);
    ResourceStaging(appfolder::path(), [this](const QString& line) { logInfo(line); })
        .stageInBackground(
            {projectSession->location(), projectSession->proJson, projectSession->root, std::move(known)},
            exports->anyRunning(), this, std::move(done), [this](const QStringList& lines) { logLines(lines); });
}
void MainWindow::deBugRunNum(QString fileName, int n, QString str) {
    DebugViewActions actions;
    actions.killGame = [this] { runControl->killGame(); };
    actions.hideWatchTable = [this] { ui->tableView->hide(); };
    actions.openFileTab = [this](const QString& file) {
        // Loading a script ends a running game, except the script the game stopped in.
        disconnect(tabs.get(), &EditorTabs::aboutToLoad, this, &MainWindow::on_btEnd_clicked);
        openFileTab(file);
        connect(tabs.get(), &EditorTabs::aboutToLoad, this, &MainWindow::on_btEnd_clicked);
    };
    actions.setDebugLine = [this](const QString& file, int line, const QString& text) {
        MycodeEdit* editor = tabs->currentEdit;
        // The game's line in its own code, shown on the statement's line in an editor edited since.
        if (editor && !file.isEmpty() && editor->fileName == file)
            line = markSync->editorLine(file, editor->getText(), line);
        if (editor) editor->setDebugLine(file, line, text);
    };
    // The game names a script by the name in its project file; the tab of that script starts with the folder's.
    const int slash = fileName.indexOf(QLatin1Char('/'));
    if (slash > 0 && projectSession->isOpen()) fileName = projectSession->location().treePath(fileName.mid(slash + 1));
    ::deBugRunNum(fileName, n, str, actions);
}
void MainWindow::debugInfo(QJsonArray arr) {
    QAbstractItemModel* old = ui->tableView->model();
    ui->tableView->setMinimumWidth(330);
    ui->tableView->setMaximumWidth(500);
    ui->tableView->setModel(buildWatchModel(arr, this));
    fitWatchColumns(ui->tableView);
    if (old && old->parent() == this) old->deleteLater();
    runControl->raiseGameWindow();
}
namespace {
std::function<void(const QString&)> refusedLine(MainWindow* window) {
    return [window](const QString& file) {
        window->showOutputPanel();
        window->logInfo(QStringLiteral("错误：场景 %1 中输入的值未保存（原因见场景编辑器下方），未执行").arg(file));
    };
}
}  // namespace

bool MainWindow::endSceneEdits() {
    // A key leaves the focus in the field being typed into, a click or a menu takes it away: either way the value is
    // saved before the game reads the scene, or the command stops with the field's note, the field in front.
    return tabs->endSceneEdits(refusedLine(this));
}
bool MainWindow::endSceneEdit(int index) {
    return tabs->endSceneEdit(index, refusedLine(this));
}
void MainWindow::on_btStar_clicked() {
    if (endSceneEdits()) runControl->run();
}
void MainWindow::on_btDebug_clicked() {
    if (endSceneEdits()) runControl->debug();
}
void MainWindow::on_btEnd_clicked() {
    runControl->stop();
}
void MainWindow::on_btStep_into_clicked() {
    if (endSceneEdits()) runControl->stepInto();
}
void MainWindow::on_btStep_over_clicked() {
    if (endSceneEdits()) runControl->stepOver();
}
void MainWindow::on_btStep_out_clicked() {
    if (endSceneEdits()) runControl->stepOut();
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
void MainWindow::startAndroidApkTask(const QString& projectFile, const QString& outputFolder,
                                     const AndroidReleaseConfig& config) {
    exports->startAndroidApkTask(projectFile, outputFolder, config);
}
void MainWindow::startAndroidKeyTask(const QString& keystorePath, const AndroidReleaseConfig& config) {
    exports->startAndroidKeyTask(keystorePath, config);
}
void MainWindow::updateAppId(const QString& appid, const QString& filePath) {
    ExportFrontEnd::updateAppId(appid, filePath);
}
void MainWindow::daochugongcheng() {
    if (endSceneEdits()) exports->daochugongcheng();
}
void MainWindow::daochuWeb() {
    if (endSceneEdits()) exports->daochuWeb();
}
void MainWindow::daochuWeixin() {
    if (endSceneEdits()) exports->daochuWeixin();
}
void MainWindow::daochuAndroid() {
    if (endSceneEdits()) exports->daochuAndroid();
}
void MainWindow::daochuAll() {
    if (endSceneEdits()) exports->daochuAll();
}
void MainWindow::nextExportStep() {
    exports->nextExportStep();
}

// Updates.
std::unique_ptr<UpdateFrontEnd> MainWindow::makeUpdates() {
    UpdateFrontEnd::Window window;
    window.widget = this;
    window.log = [this](const QString& line) { logInfo(line); };
    window.batch = [this] { return batch; };
    window.showOutput = [this] { showOutputPanel(); };
    window.stopExportChain = [this] { exports->stopChain(); };
    window.endBatchJob = ideplatform::endBatchJob;
    // The close path asks before the installer starts, so the quit that follows asks nothing more.
    window.closeForUpdate = [this] { return batch || confirmClose(); };
    window.quit = [this] {
        hide();
        ideplatform::endBatchJob(0);
    };
    return std::make_unique<UpdateFrontEnd>(window);
}

// An Android job that waits for its packaging environment goes on once the updater has installed it.
void MainWindow::connectAndroidWait() {
    UpdateFrontEnd::AndroidWait wait;
    wait.waiting = [this] { return exports->androidWaiting(); };
    wait.resume = [this] { return exports->resumeAndroid(); };
    wait.drop = [this](const QString& reason) { exports->dropAndroidWait(reason); };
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

// Find and replace, and problems: the work is done by ide/search; these only connect it to the window.
MycodeEdit* MainWindow::currentScriptEditor() const {
    return tabs->frontEditor();
}

QHash<QString, QString> MainWindow::openScriptTexts() const {
    return project_search::openScriptTexts(projectSession->proPath, tabs->tabList);
}

void MainWindow::showSeachView() {
    tabs->showFindBar();
}

void MainWindow::hideSeachView() {
    tabs->hideFindBar();
}

void MainWindow::showSeachAllView() {
    if (MycodeEdit* editor = currentScriptEditor()) {
        search->searchEdit()->setText(editor->textCursor().selectedText());
        search->searchEdit()->setFocus();
    }
    ui->widget->show();
    updateButtonUI();
    btSearch->setChecked(true);
    ui->tabWidget->setCurrentIndex(2);
    search->inputPanel()->show();
    search->clearResults();
}

void MainWindow::showSeachTreeView(const QString& seachStr) {
    QJsonObject projectFile = projectSession->proJson;
    QStandardItemModel* model = project_search::searchProject(projectSession->location(), seachStr, &projectFile,
                                                              [this](const QString& line) { logInfo(line); });
    if (!model) return;
    projectSession->takeProjectFile(projectFile);
    search->showResults(model, seachStr);
}

void MainWindow::replaceAllInProject() {
    const QString text = search->searchEdit()->text();
    if (text.isEmpty()) return;
    QJsonObject projectFile;
    if (project_search::replaceAllInProject(
            projectSession->location(), tabs->tabList, text, search->replaceEdit()->text(), this, &projectFile,
            [this](const QString& line) { logInfo(line); }, &projectSession->root))
        projectSession->takeProjectFile(projectFile);
}

void MainWindow::on_treeViewSeach_doubleClicked(const QModelIndex& index) {
    if (!index.isValid() || index.model()->hasChildren(index)) return;
    const QString path = index.parent().data().toString();
    if (path.isEmpty()) return;
    openFileTab(project_search::tabPathFor(projectSession->proPath, path));
    if (MycodeEdit* editor = currentScriptEditor()) editor->showMatch(search->searchEdit()->text(), index.row());
}

void MainWindow::showErrorTreeView(const QString& seachStr) {
    problems->refresh(projectSession->location(), openScriptTexts(), seachStr);
}

void MainWindow::on_treeViewError_doubleClicked(const QModelIndex& index) {
    QString tabPath;
    int line = 0;
    if (!problems->problemAt(index, projectSession->proPath, &tabPath, &line)) return;
    openFileTab(tabPath);
    if (MycodeEdit* editor = currentScriptEditor()) editor->showLine(QString(), line);
}

void MainWindow::on_xyc_clicked() {
    if (tabs->findBarShown()) return hideSeachView();
    ui->widget->hide();
    ui->btInfo->setStyleSheet(
        "QPushButton{border-image: url(:/img/layout-panel-off.png)}QPushButton:hover{border-image: "
        "url(:/img/layout-panel-off.png)}QPushButton:pressed{border-image: url(:/img/layout-panel-off.png)}");
    ui->lblErrorCount->setText("   ");
}

// Function reference tree and error-message table of the code editor.
void MainWindow::initFunctionTree() {
    QStandardItemModel* model = buildFunctionReferenceModel();
    model->setParent(this);
    ui->treeView->setMinimumWidth(330);
    ui->treeView->setMaximumWidth(500);
    ui->treeView->setModel(model);
    ui->treeView->expand(model->index(0, 0));
}
void MainWindow::initErrorMap() {
    errorMap = errorMessageTable();
}

// AI: the panel owns its client; it starts hidden beside the watch table.
// The panel is made when it is first asked for (its button, its key, aiChat()): most sessions never open it, and
// building it is a good part of the window's start.
AiChatWidget* MainWindow::aiChat() {
    if (!aiPanel) {
        aiPanel = new AiChatWidget(this);
        aiPanel->hide();  // before it joins the splitter, which would otherwise show it
        ui->splitter_2->addWidget(aiPanel);
    }
    return aiPanel;
}
void MainWindow::updateAiPanelGeometry() {
    if (aiPanel) aiPanel->placeBeside(this);
}
