#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "ide/search/workspace_check.h"

class QTreeView;
class ColorDelegate;
class QModelIndex;
class QWidget;

// The problems tree of the bottom panel: refreshes it from a background workspace check and tells where a clicked
// problem is.
class ProblemsPanel : public QObject {
    Q_OBJECT
public:
    ProblemsPanel(QTreeView* tree, ColorDelegate* delegate, QObject* parent = nullptr);
    // Builds the problems tree into tab, a container with a vertical layout.
    ProblemsPanel(QWidget* tab, QObject* parent);

    QTreeView* tree() const { return tree_; }

    // Starts a check; the tree gets its new model when the rows arrive (rowsShown). The tree keeps its state when
    // the project file cannot be read.
    void refresh(const projectfile::Location& project, const QHash<QString, QString>& openTexts,
                 const QString& highlight);
    // A clicked error row: the tab path of its script and its line (0 when none); false for file and summary rows.
    bool problemAt(const QModelIndex& index, const QString& proPath, QString* tabPath, int* line) const;
    // No project: the running check reports nothing, the tree and the count are empty (rowsShown(0)).
    void clear();
    void wait() { check_.wait(); }
    WorkspaceCheck& check() { return check_; }
    void stop() { check_.stop(); }

    int errorCount = 0;
    QStringList expandedErrorFiles;  // only ever grows

signals:
    // The new rows are in the tree.
    void rowsShown(int errorCount);

private:
    void show(const QVector<ProblemRow>& rows);

    QTreeView* tree_;
    ColorDelegate* delegate_;
    WorkspaceCheck check_;
    QString highlight_;
};
