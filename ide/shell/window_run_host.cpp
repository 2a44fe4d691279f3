#include "ide/shell/window_run_host.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QTableView>
#include <QTreeView>

#include "formats/project/text_file.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/platform/dialogs.h"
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
void WindowRunHost::information(const QString& title, const QString& text) {
    dialogs::information(&window, title, text);
}
bool WindowRunHost::stageResources() {
    return window.stageResources();
}
bool WindowRunHost::saveScripts() {
    EditorTabs& tabs = window.editorTabs();
    bool saved = true;
    for (TabInfo& tab : tabs.tabList) {
        if (!tab.isEditor || !tab.editor || !tabs.fileIsChange(tab.editor, tab.path)) continue;
        const QString text = tab.editor->getText();
        // As a save from the editor: through a temporary file, never to a file that a link moved outside the project.
        if (!window.session().mayWrite(tab.shownFile) || !textfile::saveText(tab.shownFile, text)) {
            window.logInfo(QStringLiteral("错误：保存失败，游戏未启动：") + tab.shownFile);
            saved = false;
            continue;
        }
        tab.snapshot->remember(tab.shownFile, text);
    }
    tabs.updateModifiedMark();
    return saved;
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
void WindowRunHost::setDebugControlsVisible(bool visible) {
    for (QPushButton* button : {window.ui->btEnd, window.ui->btStepover, window.ui->btStepinto, window.ui->btStepout})
        button->setVisible(visible);
}
void WindowRunHost::showOutputPanel() {
    if (window.btOutput) window.btOutput->setChecked(true);
    window.ui->tabWidget->setCurrentIndex(1);
}
void WindowRunHost::quitApplication() {
    QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
}
void WindowRunHost::failBatchJob(const QString& line) {
    window.failBatchJob(line);
}
