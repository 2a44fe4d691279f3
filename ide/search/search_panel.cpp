/*
 * Builds the search tab's widgets and handles their keys, and holds the stylesheets both bottom
 * trees use along with project-wide helpers. The SearchPanel constructor lays out the find and
 * replace rows above a result tree. It turns button presses, Enter in the find field, and clicks
 * or Enter in the tree into its signals. Results arrive through showResults with a model made
 * elsewhere. The helpers install models into trees, gather the texts of open script tabs, and run
 * a replace over both the files on disk and the open editors.
 */
#include "ide/search/search_panel.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include "formats/project/project_file.h"
#include "ide/platform/dialogs.h"
#include "ide/search/ColorDelegate.h"
#include "ide/search/project_search.h"

namespace search_styles {

// Also applied to the problems tree, so both trees of the bottom panel look alike.
const char* const bottomTree =
    "QTreeView { background-color: rgb(37, 37, 38); color: rgb(204, 204, 204); border: none; outline: 0;"
    " show-decoration-selected: 1; }"
    "QTreeView::item { border: none; background: transparent; }"
    "QTreeView::item:hover { background-color: rgb(42, 43, 44); color: white; }"
    "QTreeView::item:selected { background-color: rgb(9, 71, 113); color: white; }"
    "QTreeView::item:selected:!active { background-color: rgb(9, 71, 113); color: rgb(204, 204, 204); }"
    "QTreeView::branch { background: transparent; }"
    "QTreeView::branch:has-children:closed { image: url(:/img/chevron-right.png); }"
    "QTreeView::branch:has-children:open { image: url(:/img/chevron-down.png); }";

const char* const thinScrollBar =
    "QScrollBar:vertical, QScrollBar:horizontal { background: transparent; margin: 0px; }"
    "QScrollBar:vertical { width: 10px; } QScrollBar:horizontal { height: 10px; }"
    "QScrollBar::handle { background: rgba(100, 100, 100, 40%); border-radius: 4px; margin: 2px; }"
    "QScrollBar::handle:vertical { min-height: 20px; } QScrollBar::handle:horizontal { min-width: 20px; }"
    "QScrollBar::handle:hover { background: rgba(100, 100, 100, 70%); }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: none; }";

}  // namespace search_styles

namespace {

const char* const kFieldStyle =
    "QLineEdit { background-color: #1F1F1F; color: #cccccc; border: 1px solid #333333; border-radius: 3px;"
    " padding: 2px 5px; selection-background-color: #444444; }"
    "QLineEdit:hover { border: 1px solid #454545; }"
    "QLineEdit:focus { border: 1px solid #007acc; }";

}  // namespace

SearchPanel::SearchPanel(QWidget* tab, QObject* parent) : QObject(parent) {
    inputPanel_ = new QWidget(tab);
    auto* searchLayout = new QVBoxLayout(inputPanel_);
    searchLayout->setContentsMargins(10, 3, 20, 0);
    searchLayout->addWidget(new QLabel(QStringLiteral("全工程查找："), inputPanel_));
    searchLayout->addSpacing(10);
    auto* findRow = new QHBoxLayout();
    findRow->addWidget(new QLabel(QStringLiteral("查找"), inputPanel_));
    searchEdit_ = new QLineEdit(inputPanel_);
    searchEdit_->setStyleSheet(kFieldStyle);
    findRow->addWidget(searchEdit_);
    auto* searchButton = new QPushButton(QStringLiteral("全局搜索"), inputPanel_);
    findRow->addWidget(searchButton);
    searchLayout->addLayout(findRow);
    auto* replaceRow = new QHBoxLayout();
    replaceRow->addWidget(new QLabel(QStringLiteral("替换"), inputPanel_));
    replaceEdit_ = new QLineEdit(inputPanel_);
    replaceEdit_->setStyleSheet(kFieldStyle);
    replaceRow->addWidget(replaceEdit_);
    auto* replaceButton = new QPushButton(QStringLiteral("全部替换"), inputPanel_);
    replaceRow->addWidget(replaceButton);
    searchLayout->addLayout(replaceRow);
    // Enter in the find field clicks the button, so both ways reach searchClicked through the same
    // clicked signal.
    connect(searchEdit_, &QLineEdit::returnPressed, searchButton, &QPushButton::click);
    // DirectConnection makes searchClicked go out inside the click itself, before click() returns.
    connect(searchButton, &QPushButton::clicked, this, &SearchPanel::searchClicked, Qt::DirectConnection);
    connect(replaceButton, &QPushButton::clicked, this, &SearchPanel::replaceClicked);

    delegate_ = new ColorDelegate(this);
    tree_ = new QTreeView(tab);
    tree_->setObjectName("treeViewSeach");
    tree_->setHeaderHidden(true);
    tree_->setAllColumnsShowFocus(true);
    tree_->expandAll();
    tree_->setFocusPolicy(Qt::StrongFocus);
    // The filter sees Return and Enter before the tree does; see eventFilter.
    tree_->installEventFilter(this);
    tree_->setModel(new QStandardItemModel(tree_));
    tree_->setItemDelegate(delegate_);
    tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree_->setStyleSheet(QString::fromUtf8(search_styles::bottomTree) + search_styles::thinScrollBar);
    tab->layout()->addWidget(inputPanel_);
    tab->layout()->addWidget(tree_);
    // Clicks and double-clicks both emit hitActivated with the index the tree reports.
    connect(tree_, &QTreeView::clicked, this, &SearchPanel::hitActivated);
    connect(tree_, &QTreeView::doubleClicked, this, &SearchPanel::hitActivated);
}

bool SearchPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            const QModelIndex index = tree_->currentIndex();
            if (index.isValid()) emit hitActivated(index);
            // Both Enter keys are consumed even when no row is current; every other event goes on
            // to the base filter.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void SearchPanel::showResults(QStandardItemModel* model, const QString& text) {
    delegate_->highlightText = text;
    // The tree takes ownership of model; row 0 is the first file row, or the summary row when
    // there are no hits.
    project_search::replaceTreeModel(tree_, model);
    const QModelIndex first = model->index(0, 0);
    tree_->expand(first);
    tree_->setCurrentIndex(first);
    // Focus moves to the tree so that Enter there reaches eventFilter at once.
    tree_->setFocus();
    tree_->scrollTo(first);
}

void SearchPanel::clearResults() {
    project_search::replaceTreeModel(tree_, new QStandardItemModel());
    tree_->expandAll();
}

void SearchPanel::reset() {
    // The current model is emptied in place rather than replaced; only the find field is cleared,
    // and the replace field keeps its text.
    if (auto* model = qobject_cast<QStandardItemModel*>(tree_->model())) model->clear();
    searchEdit_->clear();
    inputPanel_->show();
}

namespace project_search {

void replaceTreeModel(QTreeView* tree, QStandardItemModel* model) {
    QAbstractItemModel* previous = tree->model();
    // The new model is parented before it is set. The old one is deleted later only when the tree
    // was its parent, so a model owned elsewhere survives.
    model->setParent(tree);
    tree->setModel(model);
    if (previous && previous->parent() == tree) previous->deleteLater();
}

QHash<QString, QString> openScriptTexts(const QString& proPath, const QVector<TabInfo>& tabs) {
    // Keys are clean absolute paths, the same form the check uses to look up open texts: proPath
    // "/w" and tab path "game/src/../a.lua" give "/w/game/a.lua". Tabs without an editor are
    // skipped, and a later tab with the same key replaces an earlier one.
    QHash<QString, QString> texts;
    for (const TabInfo& tab : tabs)
        if (tab.isEditor && tab.editor)
            texts.insert(QDir::cleanPath(QFileInfo(proPath + QLatin1Char('/') + tab.path).absoluteFilePath()),
                         tab.editor->getText());
    return texts;
}

bool replaceAllInProject(const projectfile::Location& project, const QVector<TabInfo>& tabs, const QString& text,
                         const QString& replacement, QWidget* parent, QJsonObject* projectFile,
                         const std::function<void(const QString&)>& notice, const ProjectRoot* root) {
    // Nothing on disk or in the tabs changes when the project file cannot be read; a successful
    // read overwrites *projectFile.
    if (projectfile::readProjectFile(project.projectFile(), *projectFile) != projectfile::ReadStatus::Ok) return false;
    // Files on disk are replaced first; each folder that fails opens a box on parent through the
    // lambda.
    replaceInFolder(
        project.folder(), projectFile->value("file").toObject(), text, replacement,
        [parent] { dialogs::information(parent, QString(), QStringLiteral("文件替换失败")); }, notice, root);
    // Open tabs get the same replacement in their editor text, whether or not their file was
    // written.
    for (const TabInfo& tab : tabs)
        if (tab.isEditor && tab.editor) tab.editor->replaceAll(text, replacement);
    // The completion box has no parent and appears even after failure boxes.
    dialogs::information(nullptr, QStringLiteral("完成"), QStringLiteral("替换完成"));
    return true;
}

}  // namespace project_search
