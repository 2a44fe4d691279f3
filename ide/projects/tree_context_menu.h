#pragma once
#include <functional>

#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>

class QAbstractItemView;

// What a right-click on the project tree offers, by the kind of row under the pointer.
namespace treemenu {

enum class ItemKind {
    Empty,         // no row under the pointer
    Scene,         // the row "scene" and everything below it: no menu
    ResourceRoot,  // the row "resource" itself
    Resource,      // folders and files below "resource"
    Script,        // the project row, script folders and scripts
};

// The kind of a row; the scene test comes first, so a script folder named "scene" counts as scene branch.
ItemKind itemKind(const QModelIndex& index, const QString& folderName);

// What an entry asks of the window.
enum class Command {
    Separator,
    NewProject,
    OpenProject,
    Reload,
    NewFolder,
    ImportResourceFolder,
    OpenLocation,
    DeleteResource,
    NewScript,
    AddScript,
    NewScene,
    Rename,
    ImportScriptFolder,
    DeleteScript,
    CloseProject,
};

struct Entry {
    QString text;  // empty for a separator
    Command command;
};

// The entries of the menu for a kind of row, in order; none for the scene branch.
QList<Entry> entries(ItemKind kind);

// Makes the row at pos (in the view's viewport) current and runs its menu there; the chosen entry's command goes to
// run.
void showMenu(QAbstractItemView* view, const QPoint& pos, QPersistentModelIndex& current, const QString& folderName,
              const std::function<void(Command)>& run);

}  // namespace treemenu
