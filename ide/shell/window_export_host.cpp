/*
 * Forwards every ExportHost call to the MainWindow it was built with and keeps no state of its
 * own. saveScripts adds steps: it first ends scene edits and stops if one is refused, then saves
 * the script tabs. Each file that fails to save is logged with an "export cancelled" line, and the
 * result of saveScriptTabs becomes the answer.
 */
#include "ide/shell/window_export_host.h"

#include <QPushButton>
#include <QTabWidget>

#include "ide/editor/editor_tabs.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"
#include "ui_mainwindow.h"

void WindowExportHost::logInfo(const QString& line) {
    window.logInfo(line);
}

bool WindowExportHost::isBatch() const {
    return window.isBatch();
}

bool WindowExportHost::isRelease() const {
    return window.isRelease();
}

projectfile::Location WindowExportHost::location() const {
    return window.session().location();
}

void WindowExportHost::showOutput() {
    window.showOutputPanel();
}

bool WindowExportHost::saveScripts() {
    // A value refused in a scene is said with the scene's own line, as when it stops a run.
    if (!window.endSceneEdits()) return false;
    // The lambda only reports the failed file; whether the export may go on comes from the
    // returned value.
    return window.editorTabs().saveScriptTabs(
        [this](const QString& file) { window.logInfo(QStringLiteral("错误：保存失败，导出已取消：") + file); });
}

bool WindowExportHost::stageResources() {
    return window.stageResources();
}
void WindowExportHost::stageResourcesThen(std::function<void(bool)> done, KnownScripts known) {
    window.stageResourcesThen(std::move(done), std::move(known));
}

void WindowExportHost::requestAndroidEnvironment() {
    // The export's request for an Android environment is handled by the window's auto-updater
    // slot.
    window.onhelpAutoUpdaterCreateAndroid();
}

QWidget* WindowExportHost::dialogParent() {
    return &window;
}
