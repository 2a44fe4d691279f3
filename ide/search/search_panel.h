#pragma once
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

#include "formats/project/project_file.h"
#include "ide/editor/editor_tabs.h"

class ColorDelegate;
class QLineEdit;
class QModelIndex;
class QStandardItemModel;
class QTreeView;
class QWidget;

// Styles the bottom panel's trees share.
namespace search_styles {
extern const char* const bottomTree;
extern const char* const thinScrollBar;
}  // namespace search_styles

// The search tab of the bottom panel: "全工程查找" with its find and replace fields above the result tree.
class SearchPanel : public QObject {
    Q_OBJECT
public:
    // Builds the panel into tab, a container with a vertical layout.
    SearchPanel(QWidget* tab, QObject* parent = nullptr);

    QWidget* inputPanel() const { return inputPanel_; }
    QLineEdit* searchEdit() const { return searchEdit_; }
    QLineEdit* replaceEdit() const { return replaceEdit_; }
    QTreeView* resultTree() const { return tree_; }

    // Shows the hits of text (a model from project_search::searchProject) with the first file row open and current.
    void showResults(QStandardItemModel* model, const QString& text);
    // An empty result tree.
    void clearResults();
    // The clear button: no results, no text, the fields shown again.
    void reset();

signals:
    // The search button was pressed, or Enter in the find field.
    void searchClicked();
    void replaceClicked();
    // A result row was clicked, double-clicked or entered.
    void hitActivated(const QModelIndex& index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* inputPanel_;
    QLineEdit* searchEdit_;
    QLineEdit* replaceEdit_;
    QTreeView* tree_;
    ColorDelegate* delegate_;
};

namespace project_search {

// Gives tree the model, which it then owns; the model it had goes later when the tree owned it.
void replaceTreeModel(QTreeView* tree, QStandardItemModel* model);

// The texts of the open script tabs, by the clean absolute path of their files.
QHash<QString, QString> openScriptTexts(const QString& proPath, const QVector<TabInfo>& tabs);

// Replaces text by replacement in every file the project file lists and in every open script tab, after re-reading
// the project file into *projectFile. False (nothing replaced) when the project file cannot be read. Boxes go to
// parent: one per folder whose files could not be written, and one when done; notice gets the lines about encodings.
// root: the project folder as opened with the project, which the writes go through.
bool replaceAllInProject(const projectfile::Location& project, const QVector<TabInfo>& tabs, const QString& text,
                         const QString& replacement, QWidget* parent, QJsonObject* projectFile,
                         const std::function<void(const QString&)>& notice = {}, const ProjectRoot* root = nullptr);

}  // namespace project_search
