#include "ide/projects/tree_context_menu.h"

#include <QAbstractItemView>
#include <QDebug>
#include <QMenu>
#include <QStringList>

#include "ide/projects/project_tree.h"

namespace treemenu {

ItemKind itemKind(const QModelIndex& index, const QString& proName) {
    if (!index.isValid()) return ItemKind::Empty;
    const QString path = projecttree::getTreeItemPath(index);
    const QStringList parts = path.split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("scene"))) return ItemKind::Scene;
    if (parts.contains(QStringLiteral("resource"))) {
        const bool root =
            index.data().toString() == QLatin1String("resource") && path == proName + QStringLiteral("/resource");
        return root ? ItemKind::ResourceRoot : ItemKind::Resource;
    }
    return ItemKind::Script;
}

QList<Entry> entries(ItemKind kind) {
    switch (kind) {
        case ItemKind::Empty:
            return {{QStringLiteral("新建工程"), SLOT(onNewProAction())},
                    {QStringLiteral("打开工程"), SLOT(onOpenProAction())}};
        case ItemKind::Scene:
            return {};
        case ItemKind::ResourceRoot:
        case ItemKind::Resource: {
            QList<Entry> list = {{QStringLiteral("刷新"), SLOT(realoadPro())},
                                 {QStringLiteral("新建文件夹"), SLOT(onNewJsFolderAction())},
                                 {QStringLiteral("导入文件夹"), SLOT(onAddResFolderAction())},
                                 {QStringLiteral("打开文件位置"), SLOT(onOpenExpolerAction())}};
            if (kind == ItemKind::Resource) list.append({QStringLiteral("删除文件或文件夹"), SLOT(deleteResFile())});
            return list;
        }
        case ItemKind::Script:
            return {{QStringLiteral("新建 js 文件"), SLOT(onNewFileAction())},
                    {QStringLiteral("添加 js 文件"), SLOT(onAddJsFile())},
                    {QStringLiteral("新建 scene 文件"), SLOT(onNewSceneFile())},
                    {QString(), nullptr},
                    {QStringLiteral("打开文件位置"), SLOT(onOpenExpolerAction())},
                    {QStringLiteral("文件重命名"), SLOT(changeNameJsFile())},
                    {QString(), nullptr},
                    {QStringLiteral("新建文件夹"), SLOT(onNewJsFolderAction())},
                    {QStringLiteral("导入文件夹"), SLOT(onAddJsFolderAction())},
                    {QString(), nullptr},
                    {QStringLiteral("删除文件或文件夹"), SLOT(deleteJsFile())},
                    {QStringLiteral("关闭工程"), SLOT(closePro())}};
    }
    return {};
}

void showMenu(QWidget* window, QAbstractItemView* view, const QPoint& pos, QPersistentModelIndex& current,
              const QString& proName) {
    current = view->indexAt(pos);
    const ItemKind kind = itemKind(current, proName);
    if (kind == ItemKind::Empty) qDebug().noquote() << QStringLiteral("空节点\n");
    if (kind == ItemKind::Script) qDebug().noquote() << QStringLiteral("子节点\n");
    const QList<Entry> list = entries(kind);
    if (list.isEmpty()) return;
    QMenu menu;
    for (const Entry& entry : list) {
        if (entry.slot)
            menu.addAction(QObject::tr(entry.text.toUtf8().constData()), window, entry.slot, QKeySequence());
        else
            menu.addSeparator();
    }
    menu.exec(view->viewport()->mapToGlobal(pos));
}

}  // namespace treemenu
