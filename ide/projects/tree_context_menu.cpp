/*
 * Sorts the project-tree row under a right-click into a kind and turns that kind into a context
 * menu. itemKind reads the row's slash-separated path from projecttree::getTreeItemPath. entries
 * maps the kind to an ordered list of labelled commands. showMenu ties the two together: it stores
 * the row at the pointer in the caller's current index, builds a QMenu from the entries and hands
 * the chosen Command to the caller's run callback, which does the actual work.
 */
#include "ide/projects/tree_context_menu.h"

#include <QAbstractItemView>
#include <QAction>
#include <QDebug>
#include <QMenu>
#include <QStringList>

#include "ide/projects/project_tree.h"

namespace treemenu {

ItemKind itemKind(const QModelIndex& index, const QString& folderName) {
    if (!index.isValid()) return ItemKind::Empty;
    const QString path = projecttree::getTreeItemPath(index);
    const QStringList parts = path.split(QLatin1Char('/'));
    // The test looks at whole path segments, so "proj/resource/scene" is a scene row while
    // "proj/scenes" is not.
    if (parts.contains(QStringLiteral("scene"))) return ItemKind::Scene;
    if (parts.contains(QStringLiteral("resource"))) {
        // Both tests must hold: with folderName "game", the row at "game/resource" is the root,
        // but a folder named "resource" at "game/resource/resource" is a plain Resource.
        const bool root =
            index.data().toString() == QLatin1String("resource") && path == folderName + QStringLiteral("/resource");
        return root ? ItemKind::ResourceRoot : ItemKind::Resource;
    }
    // Any path with neither segment lands here, including the project row itself.
    return ItemKind::Script;
}

QList<Entry> entries(ItemKind kind) {
    switch (kind) {
        case ItemKind::Empty:
            return {{QStringLiteral("新建工程"), Command::NewProject},
                    {QStringLiteral("打开工程"), Command::OpenProject}};
        case ItemKind::Scene:
            return {};
        case ItemKind::ResourceRoot:
        case ItemKind::Resource: {
            QList<Entry> list = {{QStringLiteral("刷新"), Command::Reload},
                                 {QStringLiteral("新建文件夹"), Command::NewFolder},
                                 {QStringLiteral("导入文件夹"), Command::ImportResourceFolder},
                                 {QStringLiteral("打开文件位置"), Command::OpenLocation}};
            // Only rows below the resource root get the delete entry; the root cannot be deleted
            // from this menu.
            if (kind == ItemKind::Resource) list.append({QStringLiteral("删除文件或文件夹"), Command::DeleteResource});
            return list;
        }
        case ItemKind::Script:
            return {{QStringLiteral("新建 js 文件"), Command::NewScript},
                    {QStringLiteral("添加 js 文件"), Command::AddScript},
                    {QStringLiteral("新建 scene 文件"), Command::NewScene},
                    {QString(), Command::Separator},
                    {QStringLiteral("打开文件位置"), Command::OpenLocation},
                    {QStringLiteral("文件重命名"), Command::Rename},
                    {QString(), Command::Separator},
                    {QStringLiteral("新建文件夹"), Command::NewFolder},
                    {QStringLiteral("导入文件夹"), Command::ImportScriptFolder},
                    {QString(), Command::Separator},
                    {QStringLiteral("删除文件或文件夹"), Command::DeleteScript},
                    {QStringLiteral("关闭工程"), Command::CloseProject}};
    }
    // Reached only for a value outside the enumerators the switch handles.
    return {};
}

void showMenu(QAbstractItemView* view, const QPoint& pos, QPersistentModelIndex& current, const QString& folderName,
              const std::function<void(Command)>& run) {
    // Written even when no row is under the pointer, so the caller's current index becomes invalid
    // on a click in empty space.
    current = view->indexAt(pos);
    const ItemKind kind = itemKind(current, folderName);
    if (kind == ItemKind::Empty) qDebug().noquote() << QStringLiteral("空节点\n");
    if (kind == ItemKind::Script) qDebug().noquote() << QStringLiteral("子节点\n");
    const QList<Entry> list = entries(kind);
    // The scene branch has no entries, so no menu opens, although current was already updated.
    if (list.isEmpty()) return;
    QMenu menu;
    for (const Entry& entry : list) {
        if (entry.command == Command::Separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QObject::tr(entry.text.toUtf8().constData()));
        // run and the command are captured by value; the actions belong to the local menu, so
        // their connections end when it goes out of scope.
        QObject::connect(action, &QAction::triggered, [run, command = entry.command] { run(command); });
    }
    // pos is in viewport coordinates and is mapped to the screen; exec blocks, and a chosen
    // entry's command reaches run before it returns.
    menu.exec(view->viewport()->mapToGlobal(pos));
}

}  // namespace treemenu
