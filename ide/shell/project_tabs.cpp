// The open project (project file, tree, open and close) and the editor tabs with their script files.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSharedMemory>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextBlock>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include "formats/project/project_file.h"
#include "formats/project/text_file.h"
#include "projects/project_tree.h"
#include "shell/dialogs.h"
#include "shell/mainwindow.h"
#include "ui_mainwindow.h"

namespace {

const char* const kNoProjectTitle = "Plarnix游戏引擎";

QString lastPart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A tab path names a file inside the project only when every part of it is one path component.
bool isSafeTabPath(const QString& tabPath) {
    return projectfile::isSafeRelativePath(tabPath.split(QLatin1Char('/')));
}

bool sameFile(const QString& a, const QString& b) {
    if (a == b) return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

const char* const kFindFieldStyle =
    "QLineEdit {    background-color: #1F1F1F;    color: #cccccc;    border: 1px solid #333333;    border-radius: "
    "3px;    padding: 2px 5px;    selection-background-color: #444444;}QLineEdit:hover {    border: 1px solid "
    "#454545;}QLineEdit:focus {    border: 1px solid #007acc;}QLineEdit::placeholder {    color: #cccccc;}";

}  // namespace

// ---- Project file and tree ----

void MainWindow::onOpenProAction() {
    const QString path = dialogs::getOpenFileName(this, tr("打开工程"), tr("Pro File (*.gmp)"));
    openPro(path);
}

void MainWindow::openPro(const QString& gmpPath) {
    if (gmpPath.isEmpty()) return;
    closePro();
    const projectfile::Location location = projectfile::locationOf(gmpPath);
    proName = location.proName;
    proPath = location.proPath;
    currentFile.clear();
    proLoaded = loadProTree();
    loadDebugFile();
    loadBookMarkFile();
    currentFile = QStringLiteral("main.js");
    loadJsFile(projectfile::projectFolder(proPath, proName) + QStringLiteral("/main.js"));
    openFileTab(proName + QStringLiteral("/main.js"));
    if (centerStack) centerStack->setCurrentWidget(codeTabWidget);
}

void MainWindow::creatProData(QString name, QString path) {
    closePro();
    proName = name;
    proPath = path;
    setWindowTitle(proName);
    proLoaded = loadProTree();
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

void MainWindow::closePro() {
    // Closing the project drops its tabs; unsaved edits are offered for saving first, as when the window closes.
    saveModifiedTabs();
    // The records go first, so the tab switches that the removals cause see no stale record.
    const QVector<TabInfo> closing = tabList;
    tabList.clear();
    while (codeTabWidget->count() > 0) codeTabWidget->removeTab(0);
    for (const TabInfo& tab : closing) removeTabPage(tab);

    QAbstractItemModel* old = ui->treeViewGc->model();
    ui->treeViewGc->setModel(new QStandardItemModel(ui->treeViewGc));
    if (old && old->parent() == ui->treeViewGc) delete old;

    if (debugMemory && debugMemory->lock()) {
        if (debugMemory->data()) static_cast<char*>(debugMemory->data())[0] = '\0';
        debugMemory->unlock();
    }
    savePath.clear();
    proName.clear();
    proPath.clear();
    currentFile.clear();
    proLoaded = false;
    setWindowTitle(QString::fromUtf8(kNoProjectTitle));
}

void MainWindow::reportLoadFailure(const QString& text) {
    if (isBatch) {
        QMetaObject::invokeMethod(qApp, "quit", Qt::QueuedConnection);
        logInfo(text);
    } else {
        dialogs::information(nullptr, QStringLiteral("警告"), text);
    }
}

bool MainWindow::loadProTree() {
    const QString gmp = projectfile::projectFilePath(proPath, proName);
    projecttree::LoadResult result = projecttree::loadProject(proPath, proName, proJson, currentFile);
    if (result.status != projecttree::LoadResult::OpenFailed) addRecentProject(gmp);
    switch (result.status) {
        case projecttree::LoadResult::OpenFailed:
            reportLoadFailure(QStringLiteral("打开工程失败！"));
            return false;
        case projecttree::LoadResult::NotAnObject:
            // The file is left as it is; the user repairs it.
            reportLoadFailure(QStringLiteral("打开工程失败！工程文件不是有效的 JSON 对象：") + gmp);
            return false;
        case projecttree::LoadResult::SceneFolderFailed:
            reportLoadFailure(QStringLiteral("无法创建scene文件夹"));
            return false;
        case projecttree::LoadResult::ResourceFolderFailed:
            reportLoadFailure(QStringLiteral("无法创建resource文件夹"));
            return false;
        case projecttree::LoadResult::Ok:
            break;
    }
    if (currentFile.isEmpty()) {
        currentEdit->setText(QString());
        savePath.clear();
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
    currentTreeIndex = projectRow;
    if (centerStack)
        centerStack->setCurrentWidget(codeTabWidget->count() > 0 ? static_cast<QWidget*>(codeTabWidget) : welcomePage);
    return true;
}

void MainWindow::saveProFile() {
    // A failed write keeps the old file; a file that does not parse is never replaced.
    projectfile::saveProjectFile(projectfile::projectFilePath(proPath, proName), proJson);
}

void MainWindow::loadFileTree(const QString& folderPath, const QJsonObject& node, QStandardItem* parent) {
    projecttree::loadFileTree(folderPath, node, parent, projectfile::projectFolder(proPath, proName), currentFile);
}

void MainWindow::loadDirTree(const QString& folderPath, QStandardItem* parent) {
    projecttree::loadDirTree(folderPath, parent);
}

QString MainWindow::getTreeItemPath(const QModelIndex& index) const {
    return projecttree::getTreeItemPath(index);
}

QJsonObject MainWindow::addToFileTree(const QString& name, const QStringList& folderParts, const QJsonObject& node) {
    return projectfile::addToFileTree(name, folderParts, node);
}

QJsonObject MainWindow::renameInFileTree(const QString& newName, const QStringList& itemParts,
                                         const QJsonObject& node) {
    return projectfile::renameInFileTree(newName, itemParts, node);
}

QJsonObject MainWindow::removeFromFileTree(const QString& name, const QStringList& itemParts, const QJsonObject& node) {
    return projectfile::removeFromFileTree(name, itemParts, node);
}

// Opens the row's file in a tab: scripts of the file tree, scenes of the scene row, images of the resource row.
void MainWindow::on_treeViewGc_doubleClicked(const QModelIndex& index) {
    if (!index.isValid() || proName.isEmpty() || !projecttree::isTreeItemSafe(index)) return;
    if (index.model() && index.model()->hasChildren(index)) return;
    const QString path = getTreeItemPath(index);
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.size() < 2) return;
    const QString absolute = proPath + QLatin1Char('/') + path;
    if (parts.at(1) == QLatin1String("scene") && parts.size() == 3) {
        if (path.endsWith(QLatin1String(".scene"))) openSceneTab(path);
        return;
    }
    if (parts.at(1) == QLatin1String("resource") && parts.size() > 2) {
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (QFileInfo(absolute).isFile() && QStringList({"png", "jpg", "jpeg", "bmp", "gif"}).contains(suffix))
            openImageTab(path);
        return;
    }
    if (path.endsWith(QLatin1String(".js")) && QFileInfo(absolute).isFile()) openFileTab(path);
}

// ---- Editor tabs ----

int MainWindow::tabIndexOf(const MycodeEdit* editor) const {
    for (int i = 0; i < tabList.size(); ++i)
        if (tabList.at(i).isEditor && tabList.at(i).editor == editor) return i;
    return -1;
}

void MainWindow::replaceHighlighter() {
    delete highlighter;
    highlighter = new CodeHighLighter();
    highlighter->setDocument(currentEdit->document());
}

void MainWindow::removeTabPage(const TabInfo& tab) {
    if (tab.isEditor && currentEdit == tab.editor) {
        currentEdit = startupEdit;
        replaceHighlighter();
    }
    if (tab.scene) {
        if (tab.scene->getWidget()) tab.scene->getWidget()->setParent(nullptr);
        delete tab.scene;  // deletes its page
    } else {
        delete tab.page;
    }
}

void MainWindow::clearBottomPanel() {
    switch (ui->tabWidget->currentIndex()) {
        case 1:
            outputView->clear();
            break;
        case 2:
            if (auto* model = qobject_cast<QStandardItemModel*>(treeViewSeach->model())) model->clear();
            searchEdit->clear();
            searchInputPanel->show();
            break;
        default:
            break;
    }
}

void MainWindow::openFileTab(const QString& tabPath) {
    if (selectOpenTab(tabPath)) return;
    if (!isSafeTabPath(tabPath)) {
        reportLoadFailure(QStringLiteral("打开文件失败"));
        return;
    }
    TabInfo tab;
    tab.isEditor = true;
    tab.path = tabPath;
    tab.shownFile = proPath + QLatin1Char('/') + tabPath;
    tab.snapshot = std::make_shared<textfile::TextSnapshot>();

    auto* page = new QWidget(codeTabWidget);
    page->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tab.page = page;
    codeTabWidget->addTab(page, lastPart(tabPath));

    QString shownPath = proPath + QLatin1Char('/') + tabPath;
    shownPath.replace(QLatin1String("//"), QLatin1String("/"));
    shownPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    tab.pathLabel = new QLabel(shownPath, page);
    tab.pathLabel->setStyleSheet("background-color:rgb(31,31,31);color:rgb(204,204,204)");
    tab.pathLabel->setContentsMargins(20, 5, 0, 5);
    layout->addWidget(tab.pathLabel);

    auto* editor = new MycodeEdit();
    editor->setFileName(tabPath);
    editor->setContentsMargins(0, 0, 0, 0);
    connect(editor, &QTextEdit::textChanged, this, &MainWindow::textChaged);
    connect(editor, &MycodeEdit::setDebug, this, &MainWindow::debugChange);
    connect(editor, &MycodeEdit::setbookMark, this, &MainWindow::bookMarkChange);
    connect(editor, &QTextEdit::cursorPositionChanged, this, &MainWindow::cursorPositionChanged);
    connect(this, &MainWindow::upDebug, editor, &MycodeEdit::upDebugFlag);
    layout->addWidget(editor);
    tab.editor = editor;

    // Find bar, hidden until the find command shows it.
    auto* findBar = new QWidget(page);
    findBar->setContentsMargins(0, 0, 0, 0);
    auto* barLayout = new QHBoxLayout(findBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QVBoxLayout();
    fields->setContentsMargins(20, 5, 0, 5);
    auto* findRow = new QHBoxLayout();
    findRow->addWidget(new QLabel(QStringLiteral("查找"), findBar));
    auto* findEdit = new QLineEdit(findBar);
    findEdit->setStyleSheet(kFindFieldStyle);
    findRow->addWidget(findEdit);
    auto* findButton = new QPushButton(QStringLiteral("搜索"), findBar);
    findRow->addWidget(findButton);
    fields->addLayout(findRow);
    auto* replaceRow = new QHBoxLayout();
    replaceRow->addWidget(new QLabel(QStringLiteral("替换"), findBar));
    auto* replaceField = new QLineEdit(findBar);
    replaceField->setStyleSheet(kFindFieldStyle);
    replaceRow->addWidget(replaceField);
    auto* replaceAll = new QPushButton(QStringLiteral("全部替换"), findBar);
    replaceRow->addWidget(replaceAll);
    fields->addLayout(replaceRow);
    barLayout->addLayout(fields);
    auto* closeColumn = new QVBoxLayout();
    closeColumn->setContentsMargins(0, 0, 3, 0);
    auto* closeButton = new QPushButton(findBar);
    closeButton->setMaximumSize(20, 20);
    closeButton->setStyleSheet(
        "QPushButton{border-image: url(:/img/xyc.png)}min-width: 18px; max-width: 18px;min-height: 18px; max-height: "
        "18px;QPushButton:hover{border-image: url(:/img/xyc.png)}QPushButton:pressed{border-image: "
        "url(:/img/xyc.png)}");
    closeColumn->addWidget(closeButton);
    closeColumn->addItem(new QSpacerItem(20, 45, QSizePolicy::Minimum, QSizePolicy::Fixed));
    barLayout->addLayout(closeColumn);
    QWidget::setTabOrder(findEdit, replaceField);
    connect(replaceAll, &QPushButton::clicked, editor, [editor, findEdit, replaceField] {
        if (findEdit->text().isEmpty()) return;
        QString text = editor->getText();
        text.replace(findEdit->text(), replaceField->text(), Qt::CaseSensitive);
        editor->setText(text);
    });
    connect(closeButton, &QPushButton::clicked, editor, [editor, findBar] {
        findBar->hide();
        editor->searchMarksShown = false;
        editor->setFocus(Qt::OtherFocusReason);
    });
    findBar->hide();
    layout->addWidget(findBar);
    tab.findBar = findBar;
    tab.findEdit = findEdit;
    // The clear button works once a script tab exists.
    if (btClear && !clearConnected) {
        connect(btClear, &QPushButton::clicked, this, &MainWindow::clearBottomPanel);
        clearConnected = true;
    }

    tabList.push_back(tab);
    currentEdit = editor;
    loadJsFile(proPath + QLatin1Char('/') + tabPath);
    codeTabWidget->setCurrentIndex(codeTabWidget->count() - 1);
    replaceHighlighter();
}

bool MainWindow::selectOpenTab(const QString& tabPath) {
    for (int i = 0; i < tabList.size(); ++i) {
        if (tabList.at(i).path == tabPath) {
            codeTabWidget->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

void MainWindow::openSceneTab(const QString& tabPath) {
    if (selectOpenTab(tabPath)) return;
    if (!isSafeTabPath(tabPath)) return;
    TabInfo tab;
    tab.path = tabPath;
    tab.scene = new GameScene();
    tab.page = tab.scene->getWidget();
    tabList.push_back(tab);
    codeTabWidget->addTab(tab.page, lastPart(tabPath));
    codeTabWidget->setContentsMargins(0, 0, 0, 0);
    const QString file = proPath + QLatin1Char('/') + tabPath;
    if (QFileInfo(file).isFile())
        tab.scene->openScene(file);
    else
        tab.scene->newScene(file, 800, 600);
    codeTabWidget->setCurrentIndex(codeTabWidget->count() - 1);
    tab.scene->on_pushButton_clicked();
}

void MainWindow::openImageTab(const QString& tabPath) {
    if (selectOpenTab(tabPath)) return;
    if (!isSafeTabPath(tabPath)) return;
    TabInfo tab;
    tab.path = tabPath;
    auto* page = new QWidget(codeTabWidget);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setAlignment(Qt::AlignCenter);
    auto* label = new QLabel(page);
    label->setObjectName(QStringLiteral("imageLabel"));
    layout->addWidget(label);
    tab.page = page;
    tabList.push_back(tab);
    codeTabWidget->addTab(page, lastPart(tabPath));
    codeTabWidget->setContentsMargins(0, 0, 0, 0);
    const QPixmap pixmap(proPath + QLatin1Char('/') + tabPath);
    if (!pixmap.isNull()) {
        QSize size = pixmap.size();
        if (codeTabWidget->width() < size.width() || codeTabWidget->height() < size.height())
            size = codeTabWidget->size();
        label->setFixedSize(size);
        label->setPixmap(pixmap);
    }
    codeTabWidget->setCurrentIndex(codeTabWidget->count() - 1);
}

void MainWindow::tabBarCurrentChanged(int index) {
    if (index < 0 || index >= tabList.size()) {
        setWindowTitle(proName);
    } else if (tabList.at(index).isEditor) {
        const TabInfo& tab = tabList.at(index);
        currentEdit = tab.editor;
        savePath = proPath + QLatin1Char('/') + tab.path;
        currentFile = lastPart(tab.path);
        setWindowTitle(currentFile);
        replaceHighlighter();
        cursorPositionChanged();
    }
    if (centerStack)
        centerStack->setCurrentWidget(codeTabWidget->count() > 0 ? static_cast<QWidget*>(codeTabWidget) : welcomePage);
}

void MainWindow::tabBarClicked(int index) {
    if (index >= 0 && index < tabList.size() && tabList.at(index).isEditor) currentEdit = tabList.at(index).editor;
}

void MainWindow::cursorPositionChanged() {
    const int index = codeTabWidget->currentIndex();
    if (index < 0 || index >= tabList.size() || !tabList.at(index).isEditor) return;
    const MycodeEdit* editor = tabList.at(index).editor;
    const QTextCursor cursor = editor->textCursor();
    ui->lblCursorInfo->setText(QStringLiteral("行 %1, 列 %2    总共: %3 行")
                                   .arg(cursor.blockNumber() + 1)
                                   .arg(cursor.columnNumber() + 1)
                                   .arg(editor->document()->blockCount()));
}

void MainWindow::textChaged() {
    lintTimer->stop();
    lintTimer->start(500);
    const int index = codeTabWidget->currentIndex();
    if (index < 0 || index >= tabList.size() || !tabList.at(index).isEditor) return;
    const TabInfo& tab = tabList.at(index);
    const QString name = lastPart(tab.path);
    const bool modified = fileIsChange(tab.editor, tab.path);
    codeTabWidget->setTabText(index, modified ? QStringLiteral(" ") + name + QStringLiteral(" *  ")
                                              : QStringLiteral(" ") + name + QStringLiteral("  "));
}

bool MainWindow::fileIsChange(MycodeEdit* codeEdit, QString fileName) {
    const int index = tabIndexOf(codeEdit);
    if (index >= 0) {
        const TabInfo& tab = tabList.at(index);
        // The document's length (its final paragraph end not counted) is that of its plain text.
        return tab.snapshot->differsFrom(tab.shownFile, codeEdit->document()->characterCount() - 1,
                                         [codeEdit] { return codeEdit->getText(); });
    }
    textfile::TextSnapshot once;
    return once.differsFrom(proPath + QLatin1Char('/') + fileName, codeEdit->getText());
}

void MainWindow::tabCloseRequested(int index) {
    if (index < 0 || index >= tabList.size()) return;
    const TabInfo tab = tabList.at(index);
    if (tab.isEditor && fileIsChange(tab.editor, tab.path) &&
        dialogs::question(this, QStringLiteral("确认"), QStringLiteral("文件未保存，确认关闭吗？")) != QMessageBox::Yes)
        return;
    tabList.removeAt(index);
    codeTabWidget->removeTab(index);
    removeTabPage(tab);
}

void MainWindow::loadJsFile(const QString& path) {
    if (path.isEmpty()) return;
    QString fileText;
    if (!textfile::readText(path, fileText, false)) {
        reportLoadFailure(QStringLiteral("打开文件失败"));
        return;
    }
    on_btEnd_clicked();
    currentEdit->setText(fileText);
    const int index = tabIndexOf(currentEdit);
    if (index >= 0) {
        TabInfo& tab = tabList[index];
        tab.shownFile = path;
        tab.snapshot->remember(path, fileText);
    }
    addRecentFile(path);
    setWindowTitle(currentFile);
}

void MainWindow::onOpenFileAction() {
    const QString path = dialogs::getOpenFileName(this, tr("打开文件"), tr("Js File (*.js)"));
    if (!path.isEmpty()) loadJsFile(path);
}

void MainWindow::saveJsFile(const QString& path) {
    const QString text = currentEdit->getText();
    // Through a temporary file and a rename: a failed write leaves the old file whole.
    if (!textfile::saveText(path, text)) {
        dialogs::information(this, QString(), QStringLiteral("保存文件失败"));
        return;
    }
    for (TabInfo& tab : tabList)
        if (tab.isEditor && sameFile(tab.shownFile, path)) tab.snapshot->remember(tab.shownFile, text);
    addRecentFile(path);
    textChaged();
    setWindowTitle(currentFile);
}

void MainWindow::onSaveFileAction() {
    const int index = codeTabWidget->currentIndex();
    if (index < 0 || index >= tabList.size() || !tabList.at(index).isEditor) return;
    const TabInfo& tab = tabList.at(index);
    savePath = tab.shownFile;
    currentEdit = tab.editor;
    saveJsFile(savePath);
}

void MainWindow::onSaveFileAsAction() {
    const QString path = dialogs::getSaveFileName(this, QStringLiteral("保存文件"), QStringLiteral("Js Files (*.js)"));
    if (!path.isEmpty()) saveJsFile(path);
}

bool MainWindow::creatnewJsFile(QString fileName, QString data) {
    return textfile::writeAtomically(fileName, data.toUtf8());
}

void MainWindow::saveModifiedTabs() {
    QVector<int> modified;
    for (int i = 0; i < codeTabWidget->count() && i < tabList.size(); ++i) {
        const TabInfo& tab = tabList.at(i);
        if (tab.isEditor && fileIsChange(tab.editor, tab.path)) modified << i;
    }
    if (modified.isEmpty()) return;
    if (dialogs::question(this, QStringLiteral("确认"), QStringLiteral("文件未保存，需要保存吗？")) != QMessageBox::Yes)
        return;
    for (int i : modified) {
        currentEdit = tabList.at(i).editor;
        savePath = tabList.at(i).shownFile;
        saveJsFile(savePath);
    }
}

void MainWindow::seachBookMark() {
    if (proName.isEmpty()) return;
    if (bookmarkIndex < 0) bookmarkIndex = 0;
    const QJsonArray marks = bookmarkJson.value(QStringLiteral("arr")).toArray();
    if (marks.isEmpty()) return;
    if (bookmarkIndex >= marks.size()) bookmarkIndex = 0;
    const QString entry = marks.at(bookmarkIndex).toString();
    const int comma = entry.lastIndexOf(QLatin1Char(','));
    if (comma >= 0) {
        const QString relative = entry.left(comma);
        const int line = entry.mid(comma + 1).toInt();
        openFileTab(proName + QLatin1Char('/') + relative);
        currentEdit->gotoLine(proName + QLatin1Char('/') + relative, line);
    }
    ++bookmarkIndex;
}
