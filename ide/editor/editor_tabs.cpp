/*
 * Runs the script editor's tabs: a QTabWidget whose pages are editor, scene or image tabs, with
 * tabList holding one TabInfo record per tab in the same order. For an editor tab the record keeps
 * the shown file, the loaded text, the encoding, the write form and the disk stamp. Loading goes
 * through loadScript into applyScript. Saving goes through saveJsFile or the batch savers into
 * writeScript, and resolveOutside first settles a file that changed or vanished outside. A
 * QFileSystemWatcher on the shown files and their folders restarts a 100 ms timer that runs
 * takeDiskChanges, and one CodeHighLighter follows the editor in front, as currentEdit, savePath
 * and currentFile do.
 */
#include "ide/editor/editor_tabs.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "formats/project/project_bounds.h"
#include "formats/project/text_file.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/project_session.h"

namespace {

// Returns the text after the last '/'. A path with no '/' comes back whole, and backslashes are
// not split on.
QString lastPart(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Where the editor's text of file goes so that both stay: "<file>.mine", else "<file>.mine.2", "<file>.mine.3", ...
// (an earlier copy is someone's text too).
QString besideName(const QString& file, int attempt) {
    return attempt == 0 ? file + QStringLiteral(".mine") : file + QStringLiteral(".mine.%1").arg(attempt + 1);
}

// The name the question shows: the first that is free now (the write itself takes the first free when it makes it).
QString freeBesideName(const QString& file) {
    // Both tests are needed because QFileInfo::exists follows links and reports false for a link
    // that points nowhere, yet such a link still holds the name. The loop stops at attempt 10000
    // and returns that name without checking it.
    int attempt = 0;
    while (attempt < 10000 &&
           (QFileInfo::exists(besideName(file, attempt)) || QFileInfo(besideName(file, attempt)).isSymLink()))
        ++attempt;
    return besideName(file, attempt);
}

// Equal strings match at once. Otherwise both paths are resolved through links and "." and ".."
// parts; a path that does not exist resolves to empty and so matches nothing.
bool sameFile(const QString& a, const QString& b) {
    if (a == b) return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// Style sheet shared by the find field and the replace field.
const char* const kFindFieldStyle =
    "QLineEdit {    background-color: #1F1F1F;    color: #cccccc;    border: 1px solid #333333;    border-radius: "
    "3px;    padding: 2px 5px;    selection-background-color: #444444;}QLineEdit:hover {    border: 1px solid "
    "#454545;}QLineEdit:focus {    border: 1px solid #007acc;}QLineEdit::placeholder {    color: #cccccc;}";

// The marks are cleared while searchMarksShown is still set. The flag is dropped afterwards, so
// later highlightCurrentLine calls draw the current-line band again, and focus goes back to the
// editor.
void closeFindBar(QWidget* findBar, MycodeEdit* editor) {
    findBar->hide();
    editor->clearSearchMarks();
    editor->searchMarksShown = false;
    editor->setFocus(Qt::OtherFocusReason);
}

// The find bar below a script, hidden until the find command shows it.
QWidget* makeFindBar(QWidget* page, MycodeEdit* editor, QLineEdit*& findEdit) {
    auto* findBar = new QWidget(page);
    findBar->setContentsMargins(0, 0, 0, 0);
    auto* barLayout = new QHBoxLayout(findBar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    auto* fields = new QVBoxLayout();
    fields->setContentsMargins(20, 5, 0, 5);
    auto* findRow = new QHBoxLayout();
    findRow->addWidget(new QLabel(QStringLiteral("查找"), findBar));
    findEdit = new QLineEdit(findBar);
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
    QLineEdit* find = findEdit;
    // The search button passes an empty name, which findAndHighlight accepts for any file, so
    // repeated clicks step through the hits.
    QObject::connect(findButton, &QPushButton::clicked, editor,
                     [editor, find] { editor->findAndHighlight(QString(), find->text()); });
    // Enter in the find field clicks the search button, so both take the same path.
    QObject::connect(find, &QLineEdit::returnPressed, findButton, &QPushButton::click);
    QObject::connect(replaceAll, &QPushButton::clicked, editor,
                     [editor, find, replaceField] { editor->replaceAll(find->text(), replaceField->text()); });
    QObject::connect(closeButton, &QPushButton::clicked, editor, [editor, findBar] { closeFindBar(findBar, editor); });
    findBar->hide();
    return findBar;
}

}  // namespace

// The editor tabs start with startupEdit, an editor that sits in no tab, as currentEdit, and the
// first highlighter goes on its document, so both are set from the start. Watcher signals restart
// diskTimer, so a burst of changes leads to one takeDiskChanges call 100 ms after the last signal;
// poll gets the watcher and a callback that starts the same timer.
EditorTabs::EditorTabs(ProjectSession& session, QWidget* window, SceneEditorFactory sceneEditors)
    : codeTabWidget(new QTabWidget(window)),
      session(session),
      window(window),
      sceneEditors(std::move(sceneEditors)),
      startupEdit(new MycodeEdit()),
      poll(watcher, [this] { diskTimer.start(); }) {
    codeTabWidget->setTabsClosable(true);
    codeTabWidget->setContentsMargins(0, 0, 0, 0);
    startupEdit->setAcceptDrops(true);
    currentEdit = startupEdit;
    highlighter = new CodeHighLighter(currentEdit->document());
    diskTimer.setSingleShot(true);
    diskTimer.setInterval(100);
    connect(&diskTimer, &QTimer::timeout, this, QOverload<>::of(&EditorTabs::takeDiskChanges));
    connect(&watcher, &QFileSystemWatcher::fileChanged, &diskTimer, QOverload<>::of(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &diskTimer, QOverload<>::of(&QTimer::start));
}

// Scenes are held as raw pointers released from the factory's unique_ptr, so they are deleted
// here, along with the highlighter and startupEdit, which was created without a parent.
EditorTabs::~EditorTabs() {
    for (const TabInfo& tab : tabList) delete tab.scene;
    delete highlighter;
    delete startupEdit;
}

// Returns -1 for an editor that has no tab, such as startupEdit; isModified and the other users of
// the index treat -1 as no tab.
int EditorTabs::tabIndexOf(const MycodeEdit* editor) const {
    for (int i = 0; i < tabList.size(); ++i)
        if (tabList.at(i).isEditor && tabList.at(i).editor == editor) return i;
    return -1;
}

// Null when no tab is in front or the front tab shows a scene or an image.
MycodeEdit* EditorTabs::frontEditor() const {
    const int index = codeTabWidget->currentIndex();
    if (index < 0 || index >= tabList.size() || !tabList.at(index).isEditor) return nullptr;
    return tabList.at(index).editor;
}

// The find field starts with the editor's selection, and the immediate search marks its hits; an
// empty selection only clears old marks.
void EditorTabs::showFindBar() {
    MycodeEdit* editor = frontEditor();
    if (!editor) return;
    const TabInfo& tab = tabList.at(codeTabWidget->currentIndex());
    const QString text = editor->textCursor().selectedText();
    tab.findEdit->setText(text);
    tab.findBar->show();
    editor->findAndHighlight(tab.path, text);
    tab.findEdit->setFocus();
}

void EditorTabs::hideFindBar() {
    MycodeEdit* editor = frontEditor();
    if (!editor) return;
    const TabInfo& tab = tabList.at(codeTabWidget->currentIndex());
    tab.findEdit->clear();
    closeFindBar(tab.findBar, editor);
}

// A non-null frontEditor already proves that the current index is in range.
bool EditorTabs::findBarShown() const {
    return frontEditor() && tabList.at(codeTabWidget->currentIndex()).findBar->isVisible();
}

namespace {

// Runs change with the document's layout switched off, then lays the document out once. Every block whose colours a
// highlighter sets or clears would otherwise move all blocks after it: a whole-document pass would be quadratic.
template <typename F>
void withLayoutPaused(QTextDocument* document, F change) {
    if (!document) return change();
    const QSizeF page = document->pageSize();
    document->setPageSize(QSizeF(0, 0));  // a null size: the layout only drops the changed lines
    change();
    document->setPageSize(page);
    // Finished at once, so that the scroll range (and with it the scroll position) is the laid-out one.
    document->documentLayout()->documentSize();
}

}  // namespace

// One highlighter serves all tabs. It is taken off the previous document, which loses its colours,
// and a new one is made on the current editor's document, each step under its own layout pause.
// When the document is the same, only the second step runs.
void EditorTabs::replaceHighlighter() {
    QTextDocument* old = highlighter ? highlighter->document() : nullptr;
    QTextDocument* current = currentEdit->document();
    // Detaching clears the old document's colours.
    if (old && old != current) withLayoutPaused(old, [this] { highlighter->setDocument(nullptr); });
    withLayoutPaused(current, [this, current] {
        delete highlighter;
        highlighter = new CodeHighLighter();
        highlighter->setDocument(current);
        // The colouring setDocument schedules for later, done now while the layout is off; the scheduled run then
        // finds nothing left to do. Only that private slot also clears the pending mark (a public rehighlight()
        // would leave it, and the scheduled run would colour everything again); a Qt without it gets rehighlight().
        if (!current->isEmpty() &&
            !QMetaObject::invokeMethod(highlighter, "_q_delayedRehighlight", Qt::DirectConnection))
            highlighter->rehighlight();
    });
}

// Deletes the closing tabs' editors. If one of them was currentEdit, currentEdit falls back to
// startupEdit and the highlighter moves there.
void EditorTabs::deleteEditors(const QVector<TabInfo>& closing) {
    bool wasCurrent = false;
    for (const TabInfo& tab : closing) {
        if (!tab.isEditor || !tab.editor) continue;
        wasCurrent = wasCurrent || currentEdit == tab.editor;
        delete tab.editor;
    }
    if (!wasCurrent) return;
    currentEdit = startupEdit;
    replaceHighlighter();
}

// The tab's editor is already gone (deleteEditors).
void EditorTabs::removeTabPage(const TabInfo& tab) {
    // A scene's page is taken out of its parent before the scene deletes it; editor and image
    // pages are deleted directly, together with their children.
    if (tab.scene) {
        if (tab.scene->page()) tab.scene->page()->setParent(nullptr);
        delete tab.scene;  // deletes its page
    } else {
        delete tab.page;
    }
}

// Brings an open tab that holds the same file to the front and reports whether one was found. When
// tabPath gives no file, tab paths are compared as text; otherwise files are compared with
// sameFile, so two paths to one file share a tab.
bool EditorTabs::selectOpenTab(const QString& tabPath) {
    // A tab is found by the file it holds: after 打开文件 an editor tab holds another file than its path names.
    const QString file = session.filePath(tabPath);
    for (int i = 0; i < tabList.size(); ++i) {
        const TabInfo& tab = tabList.at(i);
        const QString held = tab.isEditor ? tab.shownFile : session.filePath(tab.path);
        if (file.isEmpty() ? tab.path == tabPath : sameFile(held, file)) {
            codeTabWidget->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Opens a script in a new editor tab unless a tab already holds it. A path with no project file
// may still open through linkedOutFile, as a link leading out, and is then read-only. A file over
// the editable limit is refused before any widget is made.
void EditorTabs::openFileTab(const QString& tabPath) {
    if (selectOpenTab(tabPath)) return;
    QString file = session.filePath(tabPath);
    QString linkTarget;
    if (file.isEmpty()) {
        file = session.linkedOutFile(tabPath);
        if (!file.isEmpty()) linkTarget = QFileInfo(file).symLinkTarget();
    }
    if (file.isEmpty()) {
        emit loadFailed(QStringLiteral("打开文件失败"));
        return;
    }
    const QFileInfo info(file);
    if (info.isFile() && info.size() > scriptfile::kMaxEditableBytes) {
        emit notice(tooLargeLine(file, info.size()));
        return;
    }
    TabInfo tab;
    tab.isEditor = true;
    tab.path = tabPath;
    tab.shownFile = file;
    tab.linkTarget = linkTarget;

    auto* page = new QWidget(codeTabWidget);
    page->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tab.page = page;
    codeTabWidget->addTab(page, lastPart(tabPath));

    QString shownPath = file;
    // Only the label's text is tidied; tab.shownFile keeps the path as it was given.
    shownPath.replace(QLatin1String("//"), QLatin1String("/"));
    shownPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    tab.pathLabel = new QLabel(shownPath, page);
    tab.pathLabel->setStyleSheet("background-color:rgb(31,31,31);color:rgb(204,204,204)");
    tab.pathLabel->setContentsMargins(20, 5, 0, 5);
    layout->addWidget(tab.pathLabel);

    auto* editor = new MycodeEdit();
    editor->setFileName(tabPath);
    editor->setContentsMargins(0, 0, 0, 0);
    // Emitted before the editor holds any text or has a record in tabList.
    emit editorCreated(editor);
    layout->addWidget(editor);
    tab.editor = editor;

    tab.findBar = makeFindBar(page, editor, tab.findEdit);
    layout->addWidget(tab.findBar);

    // The record is pushed and currentEdit set before loading, because loadJsFile finds its tab
    // through tabIndexOf(currentEdit) and fills that record.
    tabList.push_back(tab);
    currentEdit = editor;
    // The highlighter goes on the empty document, so the file's text is coloured in the one pass that lays it out.
    replaceHighlighter();
    // The link warning follows only a successful load of a link that leads out.
    if (loadJsFile(file) && !linkTarget.isEmpty())
        emit notice(
            QStringLiteral("警告：%1 是指向工程文件夹之外 %2 的链接，已只读打开：IDE 不写入工程文件夹之外的文件，"
                           "需要修改时请在工程中放一份副本")
                .arg(file, linkTarget));
    // The new tab is the last one; when it comes to the front, its document already carries the
    // highlighter.
    codeTabWidget->setCurrentIndex(codeTabWidget->count() - 1);
    watchFiles();
}

// The scene editor comes from the factory, and its unique_ptr is released into the record, which
// owns it until removeTabPage or the destructor deletes it. The record is pushed before addTab, so
// a tab switch during addTab finds it.
void EditorTabs::openSceneTab(const QString& tabPath) {
    if (selectOpenTab(tabPath)) return;
    const QString file = session.filePath(tabPath);
    if (file.isEmpty()) return;
    TabInfo tab;
    tab.path = tabPath;
    tab.scene = sceneEditors().release();
    tab.page = tab.scene->page();
    tabList.push_back(tab);
    codeTabWidget->addTab(tab.page, lastPart(tabPath));
    codeTabWidget->setContentsMargins(0, 0, 0, 0);
    tab.scene->open(file, session.root);
    codeTabWidget->setCurrentIndex(codeTabWidget->count() - 1);
    tab.scene->shown();
}

// Shows the picture in a label centred on the page. A picture wider or taller than the tab widget
// gets a label the size of the tab widget, and a file that cannot be read leaves the label empty.
void EditorTabs::openImageTab(const QString& tabPath) {
    if (selectOpenTab(tabPath)) return;
    const QString file = session.filePath(tabPath);
    if (file.isEmpty()) return;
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
    const QPixmap pixmap(file);
    if (!pixmap.isNull()) {
        QSize size = pixmap.size();
        if (codeTabWidget->width() < size.width() || codeTabWidget->height() < size.height())
            size = codeTabWidget->size();
        label->setFixedSize(size);
        label->setPixmap(pixmap);
    }
    codeTabWidget->setCurrentIndex(codeTabWidget->count() - 1);
}

// Follows the front tab. For an editor tab, currentEdit, savePath, currentFile and the window
// title take its shown file. An index out of range, as after the last tab closes, shows the
// project name. Scene and image tabs change none of these.
void EditorTabs::currentChanged(int index) {
    if (index < 0 || index >= tabList.size()) {
        window->setWindowTitle(session.proName);
    } else if (tabList.at(index).isEditor) {
        const TabInfo& tab = tabList.at(index);
        currentEdit = tab.editor;
        savePath = tab.shownFile;
        currentFile = lastPart(tab.shownFile);
        window->setWindowTitle(currentFile);
        // A fresh highlighter for the tab in front; the one a tab was just opened with already is.
        if (!highlighter || highlighter->document() != currentEdit->document()) replaceHighlighter();
    }
}

// Only retargets currentEdit; the titles and the highlighter are left to currentChanged.
void EditorTabs::clicked(int index) {
    if (index >= 0 && index < tabList.size() && tabList.at(index).isEditor) currentEdit = tabList.at(index).editor;
}

void EditorTabs::updateModifiedMark() {
    updateModifiedMark(codeTabWidget->currentIndex());
}

// The tab text is padded with spaces, and a modified tab gets " *": "a.js" reads " a.js *  " when
// modified and " a.js  " otherwise.
void EditorTabs::updateModifiedMark(int index) {
    if (index < 0 || index >= tabList.size() || !tabList.at(index).isEditor) return;
    const TabInfo& tab = tabList.at(index);
    // The file the tab holds, which 打开文件 may have made another than the tab's own.
    const QString name = lastPart(tab.shownFile.isEmpty() ? tab.path : tab.shownFile);
    codeTabWidget->setTabText(index, isModified(index) ? QStringLiteral(" ") + name + QStringLiteral(" *  ")
                                                       : QStringLiteral(" ") + name + QStringLiteral("  "));
}

bool EditorTabs::isModified(int index) const {
    if (index < 0 || index >= tabList.size() || !tabList.at(index).isEditor || !tabList.at(index).editor) return false;
    const TabInfo& tab = tabList.at(index);
    const MycodeEdit* editor = tab.editor;
    // An inline image is one character of the document and a whole data URL of the text: only a plain text has the
    // document's length (its final paragraph end not counted), which is cheap to compare first.
    if (editor->textIsPlain() && editor->document()->characterCount() - 1 != tab.loadedText.size()) return true;
    return !editor->textEquals(tab.loadedText);
}

// The name is not used: the answer comes from the editor's own tab, and is false for an editor
// without one.
bool EditorTabs::fileIsChange(MycodeEdit* codeEdit, const QString& /*fileName*/) {
    return isModified(tabIndexOf(codeEdit));
}

void EditorTabs::removeTab(int index) {
    // The record is copied, because removeAt would leave a reference dangling. The record is
    // removed and the editor deleted before the widget's tab goes, so the tab switch that the
    // removal causes finds neither.
    const TabInfo tab = tabList.at(index);
    tabList.removeAt(index);
    deleteEditors({tab});
    codeTabWidget->removeTab(index);
    removeTabPage(tab);
    watchFiles();
}

// Asks before dropping an editor's unsaved text, with No as the default. A scene whose field
// refuses the value being typed is brought to the front and named in a second question. Answering
// No to either question keeps the tab.
void EditorTabs::closeTab(int index) {
    if (index < 0 || index >= tabList.size()) return;
    const TabInfo& tab = tabList.at(index);
    if (tab.isEditor && isModified(index) &&
        dialogs::question(window, QStringLiteral("确认"),
                          QStringLiteral("%1 有未保存的修改，关闭会放弃这些修改。确认关闭吗？").arg(tab.shownFile),
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    // A value being typed is saved first; one that stays refused is named, with its field in front.
    if (tab.scene && !tab.scene->endFieldEdit()) {
        const QString file = session.filePath(tab.path);
        const QString value = tab.scene->refusedValue();
        showRefusedValue(index);
        if (dialogs::question(
                window, QStringLiteral("确认"),
                QStringLiteral("%1 有未保存的修改（%2），关闭会放弃这些修改。确认关闭吗？").arg(file, value),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    removeTab(index);
}

void EditorTabs::closeAll() {
    // The records go first, so the tab switches that the removals cause see no stale record.
    const QVector<TabInfo> closing = tabList;
    tabList.clear();
    deleteEditors(closing);
    while (codeTabWidget->count() > 0) codeTabWidget->removeTab(0);
    for (const TabInfo& tab : closing) removeTabPage(tab);
    watchFiles();
}

// Returns the paths of tabs whose files exist now; it pairs with closeTabsRemoved around an
// operation that may delete files.
QStringList EditorTabs::tabsOnDisk() const {
    QStringList present;
    for (const TabInfo& tab : tabList) {
        const QString file = session.filePath(tab.path);
        if (!file.isEmpty() && QFileInfo::exists(file)) present << tab.path;
    }
    return present;
}

void EditorTabs::closeTabsRemoved(const QStringList& onDiskBefore) {
    // Walks backwards because removeTab shifts later indices down. Only tabs whose files were on
    // disk before and are gone now are closed.
    for (int i = tabList.size() - 1; i >= 0; --i) {
        const TabInfo& tab = tabList.at(i);
        if (!onDiskBefore.contains(tab.path)) continue;
        const QString file = session.filePath(tab.path);
        if (file.isEmpty() || !QFileInfo::exists(file)) removeTab(i);
    }
}

QString EditorTabs::tooLargeLine(const QString& path, qint64 size) const {
    return QStringLiteral("错误：") + boundedfile::tooLargeText(path, size) + QStringLiteral("，未打开");
}

// Loads into the current tab without asking; openFile first offers to save that tab's unsaved
// text.
bool EditorTabs::loadJsFile(const QString& path) {
    return loadScript(path, false);
}

bool EditorTabs::openFile(const QString& path) {
    return loadScript(path, true);
}

// Reads path into the current editor's tab, or into startupEdit when it has no tab (index -1). A
// file that is too large or unreadable changes nothing. With offerEdits and unsaved text, Yes
// saves first and stops if the save fails, No drops the text, and Cancel or closing the box stops.
bool EditorTabs::loadScript(const QString& path, bool offerEdits) {
    if (path.isEmpty()) return false;
    scriptfile::Script script;
    const scriptfile::Read read = scriptfile::read(path, script);
    if (read == scriptfile::Read::TooLarge) {
        emit notice(tooLargeLine(path, script.size));
        return false;
    }
    if (read != scriptfile::Read::Ok) {
        emit loadFailed(QStringLiteral("打开文件失败"));
        return false;
    }
    int index = tabIndexOf(currentEdit);
    if (offerEdits && isModified(index)) {
        const QMessageBox::StandardButton answer = dialogs::question(
            window, QStringLiteral("确认"),
            QStringLiteral("%1 有未保存的修改，打开 %2 之前需要保存吗？\n\n是：保存\n否：放弃这些修改\n取消：不打开")
                .arg(tabList.at(index).shownFile, path),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer != QMessageBox::Yes && answer != QMessageBox::No) return false;
        if (answer == QMessageBox::Yes && !saveTab(index)) return false;
        // A save may have read the tab's file again; the chosen file is shown in the same tab.
        index = tabIndexOf(currentEdit);
    }
    emit aboutToLoad();
    applyScript(index, script, path);
    // currentFile changes only when the loaded tab is in front, yet the title below is set from
    // currentFile either way.
    if (index >= 0 && index == codeTabWidget->currentIndex()) currentFile = lastPart(path);
    // At most one warning is given, and NUL bytes take precedence over the encoding warnings.
    if (script.hasNul)
        emit notice(QStringLiteral("警告：%1 含有 NUL 字节，已只读打开整个文件，以免保存时改动其中的字节").arg(path));
    else if (script.encoding == scripttext::Encoding::Gbk)
        emit notice(
            QStringLiteral("警告：%1 不是 UTF-8 文本，已按 GBK 读入。这只是猜测，可能猜错：只有编辑并保存后才会写成 "
                           "UTF-8，不保存直接关闭则文件的字节保持不变")
                .arg(path));
    else if (script.encoding == scripttext::Encoding::Undecodable)
        emit notice(
            QStringLiteral("警告：%1 既不是 UTF-8 也不是 GBK 文本，已只读打开，以免保存时改动其中的字节").arg(path));
    emit scriptLoaded(currentEdit, path);
    emit fileUsed(path);
    window->setWindowTitle(currentFile);
    watchFiles();
    return true;
}

void EditorTabs::applyScript(int index, const scriptfile::Script& script, const QString& path) {
    // With no tab, the text goes into currentEdit and its read-only state comes from the script
    // alone.
    MycodeEdit* editor = index >= 0 ? tabList.at(index).editor : currentEdit;
    // Recorded first: the new text's change refreshes the modified mark, which compares with it.
    if (index >= 0) {
        TabInfo& tab = tabList[index];
        tab.shownFile = path;
        tab.loadedText = script.text;
        tab.encoding = script.encoding;
        tab.byteOrderMark = script.byteOrderMark;
        tab.crlf = script.crlf;
        // An empty reason means the tab is writable; a link leading out is always read-only, and
        // the reason names its target.
        tab.readOnly = tab.linkTarget.isEmpty()
                           ? scriptfile::readOnlyReason(script)
                           : QStringLiteral("它是指向工程文件夹之外 %1 的链接，IDE 不写入工程文件夹之外的文件")
                                 .arg(tab.linkTarget);
        tab.disk = script.disk;
        tab.outside = TabInfo::Outside::None;
    }
    editor->setText(script.text);
    editor->setReadOnly(index >= 0 ? !tabList.at(index).readOnly.isEmpty()
                                   : !scriptfile::readOnlyReason(script).isEmpty());
    if (index >= 0) {
        updateModifiedMark(index);
        updatePathLabel(index);
    }
}

// Takes a new disk text into a tab while keeping the cursor, both scroll positions and the focused
// widget. The cursor is clamped to characterCount() - 1, the last position, so a cursor at 50 in a
// new 10-character text lands at 10.
void EditorTabs::reload(int index, const scriptfile::Script& script) {
    MycodeEdit* editor = tabList.at(index).editor;
    QWidget* focus = QApplication::focusWidget();
    const int position = editor->textCursor().position();
    const int horizontal = editor->horizontalScrollBar()->value(), vertical = editor->verticalScrollBar()->value();
    applyScript(index, script, tabList.at(index).shownFile);
    QTextCursor cursor(editor->document());
    cursor.setPosition(std::min(position, editor->document()->characterCount() - 1));
    editor->setTextCursor(cursor);
    editor->horizontalScrollBar()->setValue(horizontal);
    editor->verticalScrollBar()->setValue(vertical);
    // Focus goes back only when loading moved it.
    if (focus && focus != QApplication::focusWidget()) focus->setFocus(Qt::OtherFocusReason);
    emit scriptLoaded(editor, tabList.at(index).shownFile);
    emit notice(QStringLiteral("%1 已在 IDE 之外修改，已重新读入").arg(tabList.at(index).shownFile));
}

// Rebuilds the label from the shown file with '/' separators, then adds the link note and at most
// one of the removed and changed notes. A tab without a label is skipped.
void EditorTabs::updatePathLabel(int index) {
    const TabInfo& tab = tabList.at(index);
    if (!tab.pathLabel) return;
    QString shown = tab.shownFile;
    shown.replace(QLatin1String("//"), QLatin1String("/"));
    shown.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!tab.linkTarget.isEmpty())
        shown += QStringLiteral("    （链接到工程文件夹之外：%1，只读）").arg(tab.linkTarget);
    if (tab.outside == TabInfo::Outside::Removed)
        shown += QStringLiteral("    （文件已不在磁盘上，只有保存才会重新写入）");
    else if (tab.outside == TabInfo::Outside::Changed)
        shown += QStringLiteral("    （文件已在 IDE 之外修改，写入前会询问保留哪一份）");
    tab.pathLabel->setText(shown);
}

// Watches each editor tab's file and that file's folder, so a file that was removed or renamed
// over is still noticed through its folder. Only the difference from what is watched now is
// removed and added.
void EditorTabs::watchFiles() {
    QStringList files, folders;
    for (const TabInfo& tab : tabList) {
        if (!tab.isEditor || tab.shownFile.isEmpty()) continue;
        if (QFileInfo(tab.shownFile).isFile()) files << tab.shownFile;
        const QString folder = QFileInfo(tab.shownFile).absolutePath();
        if (QFileInfo(folder).isDir()) folders << folder;
    }
    files.removeDuplicates();
    folders.removeDuplicates();
    // A file replaced by a rename is a new file: its path is watched again.
    const QStringList watchedFiles = watcher.files(), watchedFolders = watcher.directories();
    for (const QString& path : watchedFiles)
        if (!files.contains(path)) watcher.removePath(path);
    for (const QString& path : watchedFolders)
        if (!folders.contains(path)) watcher.removePath(path);
    for (const QString& path : files + folders)
        if (!watchedFiles.contains(path) && !watchedFolders.contains(path)) watcher.addPath(path);
}

void EditorTabs::takeDiskChanges() {
    for (int i = 0; i < tabList.size(); ++i)
        if (tabList.at(i).isEditor) takeDiskChanges(i);
    watchFiles();
}

// Compares one tab's file with what the tab last recorded. A gone file marks the tab Removed; a
// read that may be stale waits; equal bytes clear Removed; new bytes reload a tab with no unsaved
// text and otherwise mark it Changed. Each notice is given once, on the change into its state.
void EditorTabs::takeDiskChanges(int index) {
    TabInfo& tab = tabList[index];
    if (tab.shownFile.isEmpty()) return;
    // A file of the project that a link now takes outside it is never read: to the tab it is gone.
    const scriptfile::DiskState now = session.mayWrite(tab.shownFile) || !tab.linkTarget.isEmpty()
                                          ? scriptfile::stamp(tab.shownFile)
                                          : scriptfile::DiskState();
    if (!now.exists) {
        if (tab.outside == TabInfo::Outside::Removed) return;
        tab.outside = TabInfo::Outside::Removed;
        updatePathLabel(index);
        emit notice(
            QStringLiteral("警告：%1 已不在磁盘上；标签页保留它的文本，只有保存才会重新写入").arg(tab.shownFile));
        return;
    }
    // Read whatever the stamp says: a file system that caches attributes (sshfs, NFS) shows the stamp of the tab's own
    // last write for seconds after another machine wrote the file.
    scriptfile::Script script;
    const scriptfile::Read read = scriptfile::read(tab.shownFile, script);
    if (read == scriptfile::Read::Unreadable) return;  // looked at again at the next change
    if (read == scriptfile::Read::TooLarge) {
        // The stamp is kept and the tab marked Changed, so a later write asks which text to keep.
        tab.disk = now;
        if (tab.outside == TabInfo::Outside::Changed) return;
        tab.outside = TabInfo::Outside::Changed;
        updatePathLabel(index);
        emit notice(QStringLiteral("警告：%1 已在 IDE 之外修改，但超过编辑器能打开的 %2 MB，未重新读入")
                        .arg(tab.shownFile)
                        .arg(scriptfile::kMaxEditableBytes >> 20));
        return;
    }
    // Taken before readMayBeCut, which leaves tab.disk alone.
    const bool sameBytes = script.disk.hash == tab.disk.hash;
    if (readMayBeCut(index, script)) {
        // Taken in once the file system gives the new stamp; until then a write asks.
        if (!isModified(index) || tab.outside == TabInfo::Outside::Changed) return;
        tab.outside = TabInfo::Outside::Changed;
        updatePathLabel(index);
        emit notice(QStringLiteral("警告：%1 已在 IDE 之外修改，而标签页中有未保存的修改；写入前会询问保留哪一份")
                        .arg(tab.shownFile));
        return;
    }
    // From here on, later reads and writes compare against the state read now.
    tab.disk = script.disk;
    if (sameBytes) {
        // Touched, or back as it was: nothing to take in.
        if (tab.outside == TabInfo::Outside::Removed) tab.outside = TabInfo::Outside::None;
        updatePathLabel(index);
        return;
    }
    if (!isModified(index)) {
        reload(index, script);
        return;
    }
    // A tab already marked Changed gets no second notice.
    if (tab.outside == TabInfo::Outside::Changed) return;
    tab.outside = TabInfo::Outside::Changed;
    updatePathLabel(index);
    emit notice(QStringLiteral("警告：%1 已在 IDE 之外修改，而标签页中有未保存的修改；写入前会询问保留哪一份")
                    .arg(tab.shownFile));
}

// Settles, before a write, a tab whose file changed or vanished outside, after refreshing the
// tab's disk state. Write tells the caller to write the editor's text; Skip means nothing is left
// to write, because the disk text was taken in; Cancel stops the save. A save that is not explicit
// skips a vanished file with a notice.
EditorTabs::Resolution EditorTabs::resolveOutside(int index, bool explicitSave) {
    takeDiskChanges(index);
    TabInfo& tab = tabList[index];
    if (tab.outside == TabInfo::Outside::Removed) {
        if (!explicitSave) {
            emit notice(QStringLiteral("警告：%1 已不在磁盘上，未写回；需要时请保存它").arg(tab.shownFile));
            return Resolution::Skip;
        }
        const QMessageBox::StandardButton answer = dialogs::question(
            window, QStringLiteral("文件已不在磁盘上"),
            QStringLiteral("%1 已在 IDE 之外删除或移走。\n\n是：把编辑器中的文本写成这个文件\n否：不写入")
                .arg(tab.shownFile),
            QMessageBox::Yes | QMessageBox::No);
        if (answer == QMessageBox::Yes) return Resolution::Write;
        emit notice(QStringLiteral("警告：%1 已不在磁盘上，未写入").arg(tab.shownFile));
        return Resolution::Cancel;
    }
    // Neither Removed nor Changed, so nothing stands in the way of the write.
    if (tab.outside != TabInfo::Outside::Changed) return Resolution::Write;
    // Enter keeps both texts: nothing anyone wrote is lost unless the user picks it.
    const QString file = tab.shownFile;
    const QMessageBox::StandardButton answer = dialogs::question(
        window, QStringLiteral("文件已在外部修改"),
        QStringLiteral("%1 已在 IDE 之外修改（例如 git pull 取来了别人的修改），而编辑器中有未保存的修改。\n\n"
                       "保存（默认）：把编辑器中的文本写到旁边的 %3，再读入磁盘上的文本，两份都保留\n"
                       "是：用编辑器中的文本覆盖 %2，磁盘上的修改会丢失\n"
                       "否：读入磁盘上的文本，编辑器中的修改会丢失\n"
                       "取消：什么都不写")
            .arg(file, lastPart(file), lastPart(freeBesideName(file))),
        QMessageBox::Save | QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Yes) {
        // Written in the form the file has now: its byte-order mark and line breaks stay.
        scriptfile::Script now;
        // A file that cannot be read now leaves the tab's recorded form as it was.
        if (scriptfile::read(file, now) == scriptfile::Read::Ok) {
            tab.byteOrderMark = now.byteOrderMark;
            tab.crlf = now.crlf;
        }
        return Resolution::Write;
    }
    if (answer == QMessageBox::Save) {
        // The disk's text is read first: the editor's goes beside only when the tab can take the disk's.
        scriptfile::Script disk;
        if (!readChosen(index, disk)) return Resolution::Cancel;
        const QString beside = writeBeside(index);
        if (beside.isEmpty()) return Resolution::Cancel;
        reload(index, disk);
        emit notice(QStringLiteral("%1 已在 IDE 之外修改：编辑器中的文本已写到 %2，标签页已读入磁盘上的文本")
                        .arg(file, beside));
        // Both texts now exist, the editor's beside the file and the disk's in the tab, so nothing
        // is left to write.
        return Resolution::Skip;
    }
    // Cancel, Escape and closing the box all land here.
    if (answer != QMessageBox::No) {
        emit notice(QStringLiteral("警告：%1 已在 IDE 之外修改，未决定保留哪一份，未写入").arg(file));
        return Resolution::Cancel;
    }
    // No: the disk text replaces the editor's.
    scriptfile::Script disk;
    if (!readChosen(index, disk)) return Resolution::Cancel;
    reload(index, disk);
    return Resolution::Skip;
}

// Reads a tab's file so that it can be taken in on the user's choice. A read that is too large,
// unreadable or possibly cut short is refused with an error notice, and script holds the file only
// when true is returned.
bool EditorTabs::readChosen(int index, scriptfile::Script& script) {
    const QString file = tabList.at(index).shownFile;
    const scriptfile::Read read = scriptfile::read(file, script);
    if (read == scriptfile::Read::TooLarge) {
        emit notice(tooLargeLine(file, script.size));
        return false;
    }
    if (read == scriptfile::Read::Unreadable) {
        emit notice(QStringLiteral("错误：%1 读不出来，未写入").arg(file));
        return false;
    }
    if (readMayBeCut(index, script)) {
        emit notice(
            QStringLiteral("错误：%1 已在 IDE 之外修改，但它所在的文件系统（网络或 FUSE 文件系统）还给出修改前的"
                           "大小和时间，现在读入可能不完整；未写入，编辑器中的修改仍在，请稍后再保存")
                .arg(file));
        return false;
    }
    return true;
}

// Reports true while a read may come from a stale attribute cache: its bytes differ from the
// recorded ones yet the stamp is the same, on a file system that sends no change notices. The
// first such read starts otherBytesSameStamp, and reads report true for 60 s, after which the new
// bytes are accepted; any other read resets the timer. Seen first at 0 s, the same case gives true
// at 30 s and false at 61 s.
bool EditorTabs::readMayBeCut(int index, const scriptfile::Script& script) {
    // The longest attribute cache of the usual shares (NFS's acregmax; sshfs keeps 20 s).
    constexpr qint64 kAttributeCacheMs = 60000;
    TabInfo& tab = tabList[index];
    if (script.disk.hash == tab.disk.hash || !script.disk.sameStamp(tab.disk) ||
        diskpoll::sendsChangeNotices(tab.shownFile)) {
        tab.otherBytesSameStamp.invalidate();
        return false;
    }
    if (!tab.otherBytesSameStamp.isValid()) tab.otherBytesSameStamp.start();
    return !tab.otherBytesSameStamp.hasExpired(kAttributeCacheMs);
}

QString EditorTabs::writeBeside(int index) {
    const TabInfo& tab = tabList.at(index);
    // The editor's text in the tab's own form, with its byte-order mark and line breaks.
    const QByteArray bytes = scriptfile::bytes(tab.editor->getText(), tab.byteOrderMark, tab.crlf);
    // A new file, made exclusively at the first free name: never a file or link that is there already.
    const QString file = tab.shownFile;
    QString why;
    const QString beside = textfile::createFirstFree([&file](int attempt) { return besideName(file, attempt); }, bytes,
                                                     &session.root, &why);
    if (beside.isEmpty()) {
        emit notice(QStringLiteral("错误：") + why +
                    QStringLiteral("，编辑器中的文本未写出，%1 未写入").arg(tab.shownFile));
        return QString();
    }
    return beside;
}

// Writes the editor's text to path. When path is the tab's own file, the text and the disk state
// are recorded as loaded. A read-only tab refuses with false and no notice.
bool EditorTabs::writeScript(MycodeEdit* editor, const QString& path) {
    const int own = tabIndexOf(editor);
    if (own >= 0 && !tabList.at(own).readOnly.isEmpty()) return false;
    const QString text = editor->getText();
    // What the file held: the marks move from its lines to the text's.
    scriptfile::Script old;
    scriptfile::read(path, old);
    // The tab's own way of writing: its byte-order mark and line breaks stay as the file had them.
    const bool byteOrderMark = own >= 0 && tabList.at(own).byteOrderMark;
    const bool crlf = own >= 0 && tabList.at(own).crlf;
    const QByteArray bytes = scriptfile::bytes(text, byteOrderMark, crlf);
    // Into the file that is there, so it keeps its owner, mode, ACL and hard links. Below the project folder it is
    // looked up from the folder as opened: a link inside the project is written as the file it names, one that leads
    // out is not written through.
    QString why;
    if (!textfile::writeFile(path, bytes, &session.root, &why)) {
        emit notice(QStringLiteral("错误：") + why + QStringLiteral("，未写入"));
        return false;
    }
    // A path other than the tab's file, as when saving under another name, leaves the record as it
    // was.
    if (own >= 0 && sameFile(tabList.at(own).shownFile, path)) {
        TabInfo& tab = tabList[own];
        tab.loadedText = text;
        // The bytes are written as UTF-8, so a tab that was read as GBK counts as UTF-8 from now
        // on.
        tab.encoding = scripttext::Encoding::Utf8;
        tab.disk = scriptfile::stamp(tab.shownFile);
        // The hash of the bytes just written is recorded, so the watcher's next round sees equal
        // bytes and does not take the tab's own write for an outside change.
        tab.disk.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
        tab.outside = TabInfo::Outside::None;
        updateModifiedMark(own);
        updatePathLabel(own);
    }
    watchFiles();
    // old.text carries what the file held before the write.
    emit scriptWritten(editor, path, old.text);
    emit fileUsed(path);
    return true;
}

// Saves the current editor to path. For the tab's own file it refuses a read-only tab, settles
// outside changes (Skip counts as saved), and writes nothing when there is no unsaved text and no
// outside state. Any other path is written without these checks.
bool EditorTabs::saveJsFile(const QString& path) {
    const int own = tabIndexOf(currentEdit);
    if (own >= 0 && sameFile(tabList.at(own).shownFile, path)) {
        if (!tabList.at(own).readOnly.isEmpty()) {
            dialogs::information(window, QString(),
                                 QStringLiteral("无法保存 %1：%2").arg(path, tabList.at(own).readOnly));
            return false;
        }
        // explicitSave is true, so a vanished file is offered for writing again rather than
        // skipped.
        const Resolution resolution = resolveOutside(own, true);
        if (resolution == Resolution::Cancel) return false;
        if (resolution == Resolution::Skip) return true;
        // Nothing of the user's to write: the file keeps its bytes (a guessed encoding too).
        if (!isModified(own) && tabList.at(own).outside == TabInfo::Outside::None) {
            window->setWindowTitle(currentFile);
            return true;
        }
    }
    if (!writeScript(currentEdit, path)) {
        dialogs::information(window, QString(), QStringLiteral("保存文件失败"));
        return false;
    }
    window->setWindowTitle(currentFile);
    return true;
}

// Returns true for a tab without a scene, or a scene whose typed value was taken. Otherwise
// refused gets the scene's file and false is returned.
bool EditorTabs::endSceneTabEdit(int index, const std::function<void(const QString& file)>& refused) {
    const TabInfo& tab = tabList.at(index);
    if (!tab.scene || tab.scene->endFieldEdit()) return true;
    if (refused) refused(session.filePath(tab.path));
    return false;
}

void EditorTabs::showRefusedValue(int index) {
    codeTabWidget->setCurrentIndex(index);
    if (index >= 0 && index < tabList.size() && tabList.at(index).scene) tabList.at(index).scene->showRefusedValue();
}

bool EditorTabs::endSceneEdits(const std::function<void(const QString& file)>& refused) {
    int first = -1;
    // Every tab is tried even after a refusal, so each refused file is reported; the first one is
    // brought to the front.
    for (int i = 0; i < tabList.size(); ++i)
        if (!endSceneTabEdit(i, refused) && first < 0) first = i;
    if (first >= 0) showRefusedValue(first);
    return first < 0;
}

bool EditorTabs::endSceneEdit(int index, const std::function<void(const QString& file)>& refused) {
    if (index < 0 || index >= tabList.size() || endSceneTabEdit(index, refused)) return true;
    showRefusedValue(index);
    return false;
}

// Saves the unsaved editor tabs whose files lie inside the project folder, after ending scene
// edits and reading disk changes. A vanished file is skipped with a notice, and a Cancel from the
// conflict question stops the remaining tabs. A failed write is reported through failed and the
// loop goes on.
bool EditorTabs::saveScriptTabs(const std::function<void(const QString& file)>& failed) {
    if (!endSceneEdits(failed)) return false;
    takeDiskChanges();
    const ProjectBounds project(session.folder());
    bool saved = true;
    for (int i = 0; i < tabList.size(); ++i) {
        if (!tabList.at(i).isEditor || !tabList.at(i).editor || !isModified(i)) continue;
        if (!project.contains(tabList.at(i).shownFile)) continue;
        const Resolution resolution = resolveOutside(i, false);
        if (resolution == Resolution::Cancel) return false;
        if (resolution == Resolution::Skip) continue;
        const TabInfo& tab = tabList.at(i);
        if (writeScript(tab.editor, tab.shownFile)) continue;
        saved = false;
        if (failed) failed(tab.shownFile);
    }
    return saved;
}

// Makes the tab's editor currentEdit and its file savePath, since saveJsFile works on currentEdit;
// the tab in front does not change.
bool EditorTabs::saveTab(int index) {
    const TabInfo& tab = tabList.at(index);
    savePath = tab.shownFile;
    currentEdit = tab.editor;
    return saveJsFile(savePath);
}

bool EditorTabs::saveFrontTab() {
    const int index = codeTabWidget->currentIndex();
    if (index < 0 || index >= tabList.size() || !tabList.at(index).isEditor) return false;
    return saveTab(index);
}

// Asks, before closing, what to do with unsaved editor tabs and refused scene values. True means
// closing may go on: when nothing is unsaved, on No, on Yes with every save succeeding, or on Yes
// to the question about refused values alone.
bool EditorTabs::saveModifiedTabs() {
    // Values being typed are saved where they can be; those that stay refused are named in the question.
    QStringList refused;
    int firstRefused = -1;
    for (int i = 0; i < tabList.size(); ++i) {
        if (endSceneTabEdit(i, {})) continue;
        refused << QStringLiteral("场景 %1 中 %2")
                       .arg(session.filePath(tabList.at(i).path), tabList.at(i).scene->refusedValue());
        if (firstRefused < 0) firstRefused = i;
    }
    takeDiskChanges();
    QVector<int> modified;
    // Bounded by both counts, since tabList and the tab widget share indices.
    for (int i = 0; i < codeTabWidget->count() && i < tabList.size(); ++i)
        if (isModified(i)) modified << i;
    if (modified.isEmpty() && refused.isEmpty()) return true;
    if (firstRefused >= 0) showRefusedValue(firstRefused);
    const QString lost = QStringLiteral("场景中输入的值无法保存，关闭会放弃：\n") + refused.join('\n');
    if (modified.isEmpty())
        return dialogs::question(window, QStringLiteral("确认"), lost + QStringLiteral("\n\n确认关闭吗？"),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    const QMessageBox::StandardButton answer = dialogs::question(
        window, QStringLiteral("确认"),
        QStringLiteral("文件未保存，需要保存吗？") + (refused.isEmpty() ? QString() : QStringLiteral("\n\n") + lost),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::No) return true;
    // Escape or closing the box answers Cancel: nothing is saved and nothing closes.
    if (answer != QMessageBox::Yes) return false;
    bool saved = true;
    // The save comes first in the expression, so each tab is tried even after an earlier failure.
    for (int i : modified) saved = saveTab(i) && saved;
    return saved;
}

// Follows a file or folder renamed from oldTabPath to newTabPath. Tab paths, shown files under the
// project folder, editor names, tab titles and savePath all move with it.
void EditorTabs::moveTabs(const QString& oldTabPath, const QString& newTabPath) {
    const QString base = session.proPath + QLatin1Char('/');
    // The path below old, moved below new; empty when path is not old or below it.
    const auto moved = [](const QString& path, const QString& from, const QString& to) {
        if (path == from) return to;
        // The '/' keeps a sibling with the same prefix out: moving "src" to "lib" maps "src/a.js"
        // to "lib/a.js" but leaves "srcx/a.js" alone.
        if (path.startsWith(from + QLatin1Char('/'))) return to + path.mid(from.size());
        return QString();
    };
    for (int i = 0; i < tabList.size(); ++i) {
        TabInfo& tab = tabList[i];
        const QString path = moved(tab.path, oldTabPath, newTabPath);
        if (path.isEmpty()) continue;
        tab.path = path;
        const QString file = moved(tab.shownFile, base + oldTabPath, base + newTabPath);
        // A shown file elsewhere, as after 打开文件, keeps its path.
        if (!file.isEmpty()) tab.shownFile = file;
        if (tab.isEditor && !file.isEmpty()) updatePathLabel(i);
        if (tab.editor) tab.editor->setFileName(path);
        // An editor's title keeps its unsaved mark.
        if (tab.isEditor)
            updateModifiedMark(i);
        else
            codeTabWidget->setTabText(i, lastPart(path));
        if (i == codeTabWidget->currentIndex() && tab.isEditor) currentFile = lastPart(tab.shownFile);
    }
    const QString saved = moved(savePath, base + oldTabPath, base + newTabPath);
    if (!saved.isEmpty()) savePath = saved;
    watchFiles();
}
