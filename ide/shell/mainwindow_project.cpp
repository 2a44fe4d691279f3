// Entries into the project session and the editor tabs, and the project tree view they fill.
#include <QApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "formats/project/text_file.h"
#include "ide/ai/AiChatWidget.h"
#include "ide/debug/breakpoint_block.h"
#include "ide/debug/debug_mark_files.h"
#include "ide/debug/mark_sync.h"
#include "ide/debug/run_control.h"
#include "ide/editor/editor_tabs.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/explorer_commands.h"
#include "ide/projects/project_session.h"
#include "ide/projects/project_tree.h"
#include "ide/search/problems_panel.h"
#include "ide/search/search_panel.h"
#include "ide/shell/mainwindow.h"
#include "ide/update/UpdateFrontEnd.h"
#include "ui_mainwindow.h"

namespace {
const char* const kNoProjectTitle = "Plarnix游戏引擎";
}  // namespace

// ---- Project file and tree ----

void MainWindow::onOpenProAction() {
    const QString path = dialogs::getOpenFileName(this, tr("打开工程"), tr("Pro File (*.gmp)"));
    openPro(path);
}

void MainWindow::openPro(const QString& gmpPath) {
    if (gmpPath.isEmpty()) return;
    // A project that cannot be opened is refused while the open one stays as it is.
    const QString refusal = ProjectSession::openRefusal(gmpPath);
    if (!refusal.isEmpty()) {
        reportLoadFailure(refusal);
        return;
    }
    if (!closePro()) return;
    projectSession->setLocation(gmpPath);
    loadOpenedProject();
}

void MainWindow::loadOpenedProject() {
    // Open, create and reopen all end here once name and location are set: every part bound to the project takes it.
    setWindowTitle(projectSession->proName);
    tabs->currentFile.clear();
    projectSession->proLoaded = loadProTree();
    if (!projectSession->proLoaded) {
        // Nothing of a project that did not load stays: no tab, title, marks or problems of its own.
        closePro();
        return;
    }
    loadDebugFile();
    loadBookMarkFile();
    // A job's window is never shown: its scripts need no editor.
    if (!batch) {
        tabs->currentFile = QStringLiteral("main.js");
        openFileTab(projectSession->location().treePath(QStringLiteral("main.js")));
        if (centerStack) centerStack->setCurrentWidget(tabs->codeTabWidget);
    }
    // The problems list shows this project's, not the last one's.
    problemsTimer->stop();
    if (!batch || isVisible()) problemsTimer->start(500);
}

void MainWindow::creatProData(QString name, QString path) {
    if (!closePro()) return;
    // A new project's folder bears its name (CreatPro made it so).
    projectSession->setLocation(path + "/" + name + "/" + name + ".gmp");
    loadOpenedProject();
}

void MainWindow::realoadPro() {
    loadProTree();
}

void MainWindow::onNewProAction() {
    if (creatPro->isHidden()) {
        creatPro->clearName();
        creatPro->show();
    }
}

bool MainWindow::closePro() {
    // Closing the project drops its tabs; unsaved edits are offered for saving first, as when the window closes. A
    // cancelled question or a save that failed keeps everything open: closing would drop the edits.
    if (!saveModifiedTabs()) return false;
    tabs->closeAll();

    QAbstractItemModel* old = ui->treeViewGc->model();
    ui->treeViewGc->setModel(new QStandardItemModel(ui->treeViewGc));
    if (old && old->parent() == ui->treeViewGc) delete old;

    breakpointBlock->clear();
    debugMarks->setProject({});
    tabs->savePath.clear();
    tabs->currentFile.clear();
    projectSession->clear();
    explorer->projectFile.follow();
    setWindowTitle(QString::fromUtf8(kNoProjectTitle));
    menus.newFileAction->setVisible(false);
    problemsTimer->stop();
    problems->clear();
    return true;
}

void MainWindow::reportLoadFailure(const QString& text) {
    if (batch) {
        failBatchJob(text);
    } else {
        dialogs::information(nullptr, QStringLiteral("警告"), text);
    }
}

bool MainWindow::loadProTree() {
    // A batch job makes nothing in the project for a tree it never shows.
    projecttree::LoadResult result = projectSession->load(tabs->currentFile, !batch || showsProject);
    if (result.status != projecttree::LoadResult::OpenFailed) addRecentProject(projectSession->projectFilePath());
    if (result.status != projecttree::LoadResult::Ok) {
        reportLoadFailure(projectSession->loadFailureText(result.status));
        return false;
    }
    if (tabs->currentFile.isEmpty()) {
        tabs->currentEdit->setText(QString());
        tabs->savePath.clear();
        setWindowTitle(QString::fromUtf8(kNoProjectTitle));
    }
    ui->treeViewGc->setMinimumWidth(150);
    ui->treeViewGc->setMaximumWidth(500);
    QAbstractItemModel* old = ui->treeViewGc->model();
    QStandardItemModel* model = result.model.release();
    model->setParent(ui->treeViewGc);
    ui->treeViewGc->setModel(model);
    if (old && old->parent() == ui->treeViewGc) delete old;
    const QModelIndex projectRow = model->index(0, 0);
    ui->treeViewGc->expand(projectRow);
    explorer->currentTreeIndex = projectRow;
    explorer->projectFile.follow();
    menus.newFileAction->setVisible(true);
    if (centerStack)
        centerStack->setCurrentWidget(tabs->codeTabWidget->count() > 0 ? static_cast<QWidget*>(tabs->codeTabWidget)
                                                                       : welcomePage);
    return true;
}

void MainWindow::on_treeViewGc_doubleClicked(const QModelIndex& index) {
    explorer->openItem(index);
}

// ---- Editor tabs ----

int MainWindow::tabIndexOf(const MycodeEdit* editor) const {
    return tabs->tabIndexOf(editor);
}

void MainWindow::connectEditor(MycodeEdit* editor) {
    connect(editor, &QTextEdit::textChanged, this, &MainWindow::textChaged);
    connect(editor, &MycodeEdit::setDebug, this, &MainWindow::debugChange);
    connect(editor, &MycodeEdit::setbookMark, this, &MainWindow::bookMarkChange);
    connect(editor, &MycodeEdit::breakpointsMoved, markSync.get(), &MarkSync::refresh);
    connect(editor, &MycodeEdit::fileRefused, this,
            [this](const QString& line) { logInfo(QStringLiteral("错误：") + line); });
    connect(editor, &QTextEdit::cursorPositionChanged, this, &MainWindow::cursorPositionChanged);
    connect(debugMarks.get(), &DebugMarkFiles::breakpointsCleared, editor, &MycodeEdit::upDebugFlag);
    // The clear button works once a script tab exists.
    if (btClear && !clearConnected) {
        connect(btClear, &QPushButton::clicked, this, &MainWindow::clearBottomPanel);
        clearConnected = true;
    }
}

void MainWindow::clearBottomPanel() {
    switch (ui->tabWidget->currentIndex()) {
        case 1:
            output->clear();
            break;
        case 2:
            search->reset();
            break;
        default:
            break;
    }
}

void MainWindow::openFileTab(const QString& tabPath) {
    tabs->openFileTab(tabPath);
}

bool MainWindow::selectOpenTab(const QString& tabPath) {
    return tabs->selectOpenTab(tabPath);
}

void MainWindow::openSceneTab(const QString& tabPath) {
    tabs->openSceneTab(tabPath);
}

void MainWindow::openImageTab(const QString& tabPath) {
    tabs->openImageTab(tabPath);
}

void MainWindow::tabBarCurrentChanged(int index) {
    tabs->currentChanged(index);
    cursorPositionChanged();
    if (centerStack)
        centerStack->setCurrentWidget(tabs->codeTabWidget->count() > 0 ? static_cast<QWidget*>(tabs->codeTabWidget)
                                                                       : welcomePage);
}

void MainWindow::tabBarClicked(int index) {
    tabs->clicked(index);
}

void MainWindow::cursorPositionChanged() {
    const MycodeEdit* editor = tabs->frontEditor();
    if (!editor) return;
    const QTextCursor cursor = editor->textCursor();
    ui->lblCursorInfo->setText(QStringLiteral("行 %1, 列 %2    总共: %3 行")
                                   .arg(cursor.blockNumber() + 1)
                                   .arg(cursor.columnNumber() + 1)
                                   .arg(editor->document()->blockCount()));
}

void MainWindow::textChaged() {
    problemsTimer->stop();
    // A check of the texts before this change is of no use any more: it gives its thread back at once.
    problems->check().cancel();
    // A job's window is never shown: nobody reads its problems list, and a check would only race the job's exit.
    if (!batch || isVisible()) problemsTimer->start(500);
    tabs->updateModifiedMark();
}

bool MainWindow::fileIsChange(MycodeEdit* codeEdit, QString fileName) {
    return tabs->fileIsChange(codeEdit, fileName);
}

void MainWindow::tabCloseRequested(int index) {
    tabs->closeTab(index);
    markSync->refresh();
}

void MainWindow::loadJsFile(const QString& path) {
    tabs->loadJsFile(path);
}

void MainWindow::onOpenFileAction() {
    const QString path = dialogs::getOpenFileName(this, tr("打开文件"), tr("Js File (*.js)"));
    if (!path.isEmpty()) tabs->openFile(path);
}

void MainWindow::saveJsFile(const QString& path) {
    tabs->saveJsFile(path);
}

void MainWindow::onSaveFileAction() {
    // A scene in front saves the value typed into its field; a script in front is saved whatever a scene holds.
    const int front = tabs->codeTabWidget->currentIndex();
    if (front >= 0 && front < tabs->tabList.size() && tabs->tabList.at(front).scene) {
        endSceneEdit(front);
        return;
    }
    tabs->saveFrontTab();
}

void MainWindow::onSaveFileAsAction() {
    const QString path = dialogs::getSaveFileName(this, QStringLiteral("保存文件"), QStringLiteral("Js Files (*.js)"));
    if (!path.isEmpty()) saveJsFile(path);
}

bool MainWindow::creatnewJsFile(QString fileName, QString data) {
    return projectSession->mayWrite(fileName) && textfile::writeFile(fileName, data.toUtf8(), &projectSession->root);
}

bool MainWindow::saveModifiedTabs() {
    return tabs->saveModifiedTabs();
}

void MainWindow::seachBookMark() {
    DebugMarkFiles::Bookmark mark;
    if (projectSession->proName.isEmpty() || !debugMarks->nextBookmark(mark)) return;
    const QString tabPath = projectSession->location().treePath(mark.file);
    openFileTab(tabPath);
    tabs->currentEdit->gotoLine(tabPath, mark.line);
}
