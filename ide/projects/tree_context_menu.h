#pragma once
#include <QList>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QString>

class QAbstractItemView;
class QWidget;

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
ItemKind itemKind(const QModelIndex& index, const QString& proName);

struct Entry {
    QString text;      // empty for a separator
    const char* slot;  // the window's slot, as SLOT() spells it
};

// The entries of the menu for a kind of row, in order; none for the scene branch.
QList<Entry> entries(ItemKind kind);

// Makes the row at pos (in the view's viewport) current and runs its menu there; each entry calls window's slot.
void showMenu(QWidget* window, QAbstractItemView* view, const QPoint& pos, QPersistentModelIndex& current,
              const QString& proName);

}  // namespace treemenu
