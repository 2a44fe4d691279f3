// Entries into the project explorer, the recent lists, the title bar's box and the help menu.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QStyle>
#include <QTreeView>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/explorer_commands.h"
#include "ide/projects/project_session.h"
#include "ide/projects/tree_context_menu.h"
#include "ide/shell/help.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/recent_files.h"
#include "ui_mainwindow.h"

// Builds the table of callbacks the explorer commands use to reach the window. Most lambdas
// capture this, so a host taken from here must not be called after the window is gone. Warn and
// confirm open their dialogs with no parent, while askName, newFileFailed and pickFile parent
// theirs to the window.
ExplorerHost MainWindow::explorerHost() {
    ExplorerHost host;
    host.askName = [this](const QString& title, const QString& label) { return dialogs::getText(this, title, label); };
    host.warn = [](const QString& text) { dialogs::information(nullptr, QStringLiteral("警告"), text); };
    host.newFileFailed = [this] { dialogs::information(this, QString(), QStringLiteral("新建文件失败")); };
    host.confirm = [](const QString& text) { return dialogs::question(nullptr, QString(), text) == QMessageBox::Yes; };
    host.pickFolder = [] { return dialogs::getExistingDirectory(); };
    host.pickFile = [this](const QString& caption, const QString& folder, const QString& filter) {
        // The caption and filter arrive as plain strings and are passed through tr() at call time,
        // so only text that has a translation entry under exactly that source string is
        // translated.
        return dialogs::getOpenFileName(this, tr(caption.toUtf8().constData()), folder,
                                        tr(filter.toUtf8().constData()));
    };
    host.openUrl = [](const QUrl& url) { help::openUrl(url); };
    host.log = [this](const QString& line) { logInfo(line); };
    host.loadProTree = [this] { loadProTree(); };
    host.openFileTab = [this](const QString& path) { openFileTab(path); };
    host.openSceneTab = [this](const QString& path) { openSceneTab(path); };
    host.openImageTab = [this](const QString& path) { openImageTab(path); };
    host.moveTabs = [this](const QString& from, const QString& to) { tabs->moveTabs(from, to); };
    // The host's callback takes the names first and the continuation second, but the window's
    // method takes them the other way round, so the arguments are swapped here.
    host.whenScriptsParsed = [this](const QStringList& names, std::function<void()> next) {
        whenScriptsParsed(std::move(next), names);
    };
    return host;
}

// ---- Project explorer ----

void MainWindow::onNewFileAction() {
    explorer->onNewFileAction();
}
void MainWindow::onNewJsFolderAction() {
    explorer->onNewJsFolderAction();
}
// What a delete in the tree removed goes from the tabs too: a tab left open would write it back.
void MainWindow::deleteJsFile() {
    // The list of tabs on disk is taken before the delete runs, because closeTabsRemoved compares
    // against it once the files are gone.
    const QStringList onDisk = tabs->tabsOnDisk();
    explorer->deleteJsFile();
    tabs->closeTabsRemoved(onDisk);
}
void MainWindow::changeNameJsFile() {
    explorer->changeNameJsFile();
}
void MainWindow::deleteResFile() {
    // Same order as deleteJsFile: take the list first, delete, then close the tabs whose files the
    // delete removed.
    const QStringList onDisk = tabs->tabsOnDisk();
    explorer->deleteResFile();
    tabs->closeTabsRemoved(onDisk);
}
void MainWindow::onNewSceneFile() {
    explorer->onNewSceneFile();
}
void MainWindow::onAddJsFile() {
    explorer->onAddJsFile();
}
void MainWindow::onAddJsFolderAction() {
    explorer->onAddJsFolderAction();
}
void MainWindow::addAssetsFile() {
    explorer->addAssetsFile();
}
void MainWindow::on_btNewImg_click() {
    explorer->on_btNewImg_click();
}
void MainWindow::onAddResFolderAction() {
    explorer->onAddResFolderAction();
}
void MainWindow::onOpenExpolerAction() {
    explorer->onOpenExpolerAction();
}
void MainWindow::showTreeContextMenu(const QPoint& pos) {
    using treemenu::Command;
    // The menu is built from the tree's current index and the project folder name, and the chosen
    // command is dispatched here. The switch has no default, so a Command value not listed in it
    // does nothing.
    treemenu::showMenu(ui->treeViewGc, pos, explorer->currentTreeIndex, projectSession->folderName,
                       [this](Command command) {
                           switch (command) {
                               case Command::Separator:
                                   break;
                               case Command::NewProject:
                                   onNewProAction();
                                   break;
                               case Command::OpenProject:
                                   onOpenProAction();
                                   break;
                               case Command::Reload:
                                   // Reload rebuilds only the tree through loadProTree; open tabs
                                   // and marks are left as they are.
                                   realoadPro();
                                   break;
                               case Command::NewFolder:
                                   onNewJsFolderAction();
                                   break;
                               case Command::ImportResourceFolder:
                                   onAddResFolderAction();
                                   break;
                               case Command::OpenLocation:
                                   onOpenExpolerAction();
                                   break;
                               case Command::DeleteResource:
                                   deleteResFile();
                                   break;
                               case Command::NewScript:
                                   onNewFileAction();
                                   break;
                               case Command::AddScript:
                                   onAddJsFile();
                                   break;
                               case Command::NewScene:
                                   onNewSceneFile();
                                   break;
                               case Command::Rename:
                                   changeNameJsFile();
                                   break;
                               case Command::ImportScriptFolder:
                                   onAddJsFolderAction();
                                   break;
                               case Command::DeleteScript:
                                   deleteJsFile();
                                   break;
                               case Command::CloseProject:
                                   // closePro returns false and keeps the project open when saving
                                   // modified tabs is cancelled or fails, so this entry can leave
                                   // everything unchanged.
                                   closePro();
                                   break;
                           }
                       });
}

// ---- Recent lists ----

void MainWindow::addRecentFile(const QString& path) {
    // The current file gets only the name and savePath gets the full path. For example,
    // "/p/game/main.js" gives currentFile "main.js", and the window's file path becomes the full
    // path.
    tabs->currentFile = QFileInfo(path).fileName();
    tabs->savePath = path;
    setWindowFilePath(tabs->savePath);
    recentlists::addRecentFile(path);
}

void MainWindow::addRecentProject(const QString& path) {
    recentlists::addRecentProject(path);
    // The recent list is shared by all windows, so every top-level MainWindow rebuilds its own
    // menu, not only the window that added the entry.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<MainWindow*>(widget)) window->refreshRecentProjectMenu();
}

void MainWindow::refreshRecentProjectMenu() {
    recentlists::fillProjectMenu(menus.recentProjectActions, menus.recentSeparator, this);
}

void MainWindow::openRecentFile() {
    // The triggering action carries the project path in its data. If the call does not come from a
    // QAction, the cast yields null and nothing opens.
    const auto* action = qobject_cast<QAction*>(sender());
    if (action) openRecentProject(action->data().toString());
}

void MainWindow::openRecentProject(const QString& gmpPath) {
    openPro(gmpPath);
}

// ---- Title bar and help ----

void MainWindow::onBuildConfigChanged(int index) {
    // Index 0 selects Debug and 1 selects Release. Any other index leaves release unchanged but
    // still refreshes the combo.
    if (index == 0) {
        release = false;
        qDebug().noquote() << QStringLiteral("切换至：Debug 模式");
    } else if (index == 1) {
        release = true;
        qDebug().noquote() << QStringLiteral("切换至：Release 模式");
    }
    QComboBox* combo = menus.buildConfigCombo;
    // Dropping focus and then unpolishing and polishing applies the combo's style again, so its
    // appearance follows the new selection.
    combo->clearFocus();
    combo->style()->unpolish(combo);
    combo->style()->polish(combo);
    combo->update();
}

void MainWindow::onhelpMarketAction() {
    help::openWebPage(help::marketUrl());
}

void MainWindow::onhelpAPIAction() {
    help::openWebPage(help::apiUrl());
}

void MainWindow::onhelpPdfAction() {
    // The help document is looked up from the application folder, and any line it reports goes to
    // the output through logInfo.
    help::openHelpDocument(appfolder::path(), this, [this](const QString& line) { logInfo(line); });
}

void MainWindow::onhelpAboutAction() {
    // The about text is built from the application version and today's date.
    dialogs::about(QStringLiteral("关于"),
                   help::aboutText(QCoreApplication::applicationVersion(), QDate::currentDate()),
                   QIcon(QStringLiteral(":/img/logo.png")));
}
