/*
 * Keeps the problems tree in step with a background WorkspaceCheck. refresh stores the highlight
 * and starts a check, and the check's finished signal runs show. show builds a fresh model from
 * the rows, swaps it into the tree and reopens file rows that were open before. clear cancels the
 * running check and empties the tree, and problemAt maps a clicked diagnostic row back to a tab
 * path and line. Each model the panel installs is parented to the tree, and the model it replaces
 * is deleted later only when the tree owned it.
 */
#include "ide/search/problems_panel.h"

#include <QDebug>
#include <QLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include "ide/search/ColorDelegate.h"
#include "ide/search/project_search.h"
#include "ide/search/search_panel.h"

namespace {

QTreeView* problemsTree(QWidget* tab, ColorDelegate* delegate) {
    auto* tree = new QTreeView(tab);
    tree->setObjectName("treeViewError");
    tree->setHeaderHidden(true);
    tree->setAllColumnsShowFocus(true);
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setModel(new QStandardItemModel(tree));
    tree->setItemDelegate(delegate);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setStyleSheet(QString::fromUtf8(search_styles::bottomTree) + search_styles::thinScrollBar);
    tab->layout()->addWidget(tree);
    return tree;
}

}  // namespace

ProblemsPanel::ProblemsPanel(QTreeView* tree, ColorDelegate* delegate, QObject* parent)
    : QObject(parent), tree_(tree), delegate_(delegate) {
    connect(&check_, &WorkspaceCheck::finished, this, &ProblemsPanel::show);
}

// The tree is built only after delegation, because problemsTree needs delegate_, which the other
// constructor has just stored.
ProblemsPanel::ProblemsPanel(QWidget* tab, QObject* parent) : ProblemsPanel(nullptr, new ColorDelegate(tab), parent) {
    tree_ = problemsTree(tab, delegate_);
}

void ProblemsPanel::refresh(const projectfile::Location& project, const QHash<QString, QString>& openTexts,
                            const QString& highlight) {
    highlight_ = highlight;
    check_.start(project, openTexts);
}

void ProblemsPanel::clear() {
    check_.cancel();
    errorCount = 0;
    QAbstractItemModel* previous = tree_->model();
    auto* model = new QStandardItemModel(tree_);
    tree_->setModel(model);
    if (previous && previous->parent() == tree_) previous->deleteLater();
    emit rowsShown(0);
}

void ProblemsPanel::show(const QVector<ProblemRow>& rows) {
    // Open file rows of the old tree are recorded before the swap; names from every earlier
    // refresh stay in the list too.
    if (QAbstractItemModel* old = tree_->model()) {
        for (int i = 0; i < old->rowCount(); ++i) {
            const QModelIndex index = old->index(i, 0);
            if (tree_->isExpanded(index)) expandedErrorFiles << index.data().toString();
        }
    }
    QStandardItemModel* model = WorkspaceCheck::buildModel(rows);
    errorCount = rows.size();
    delegate_->highlightText = highlight_;
    QAbstractItemModel* previous = tree_->model();
    tree_->setModel(model);
    // buildModel returns a model without a parent; parenting it to the tree lets the next swap
    // delete it.
    model->setParent(tree_);
    if (previous && previous->parent() == tree_) previous->deleteLater();
    for (int i = 0; i < model->rowCount(); ++i) {
        const QString text = model->index(i, 0).data().toString();
        // The first file row always opens; a later one opens when its path was open in any earlier
        // tree. With b.lua open before, rows a.lua, b.lua and the summary open a.lua and b.lua.
        if (i == 0 || (errorCount > 0 && expandedErrorFiles.contains(text))) tree_->expand(model->index(i, 0));
    }
    emit rowsShown(errorCount);
}

bool ProblemsPanel::problemAt(const QModelIndex& index, const QString& proPath, QString* tabPath, int* line) const {
    // File rows have children, so they give false here; the summary row has no parent row and
    // gives false on its empty parent text below.
    if (!index.isValid() || index.model()->hasChildren(index)) {
        qDebug() << "父节点";
        return false;
    }
    qDebug() << "子节点";
    const QModelIndex parent = index.parent();
    const QString path = parent.data().toString();
    if (path.isEmpty()) return false;
    tree_->expand(parent);
    *tabPath = project_search::tabPathFor(proPath, path);
    const QString diagnostic = index.data().toString();
    const int colon = diagnostic.indexOf(QLatin1Char(':'));
    *line = colon < 0 ? 0 : diagnostic.left(colon).trimmed().toInt();
    return true;
}
