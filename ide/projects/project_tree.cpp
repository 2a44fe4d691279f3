#include "ide/projects/project_tree.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QPixmap>

#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"

namespace projecttree {

namespace {

QStandardItem* makeRow(const QString& text, const char* icon = nullptr) {
    auto* item = new QStandardItem(text);
    item->setEditable(false);
    if (icon) item->setIcon(QIcon(QPixmap(QString::fromLatin1(icon))));
    return item;
}

void markMissing(QStandardItem* item) {
    item->setForeground(QBrush(Qt::red));
}

void appendRows(const QString& folderPath, const QJsonObject& node, QStandardItem* parent, const QString& projectFolder,
                const ProjectBounds& bounds, QString& currentFile, bool unsafe) {
    if (!node.contains(QLatin1String("n"))) return;
    const QJsonArray names = node.value(QLatin1String("n")).toArray();
    const QJsonObject subs = node.value(QLatin1String("c")).toObject();
    for (const QJsonValue& entry : names) {
        const QString name = entry.toString();
        const QString path = folderPath + QLatin1Char('/') + name;
        const bool isName = projectfile::isPathComponent(name);
        const bool linkedFile = !unsafe && isName && !subs.contains(name) && bounds.linksOut(path);
        const bool rowUnsafe = !linkedFile && (unsafe || !isName || !bounds.contains(path));
        QStandardItem* row;
        if (subs.contains(name)) {
            row = makeRow(name, ":/img/openfile.png");
            if (rowUnsafe || !QFileInfo(path).isDir()) markMissing(row);
            appendRows(path, subs.value(name).toObject(), row, projectFolder, bounds, currentFile, rowUnsafe);
        } else {
            row = makeRow(name, ":/img/new.png");
            if (rowUnsafe || !QFileInfo(path).isFile()) markMissing(row);
        }
        if (rowUnsafe) row->setData(true, UnsafeRole);
        parent->appendRow(row);
        // The script shown first is one of the project's own; a link out opens only when asked for.
        if (!rowUnsafe && !linkedFile && name.endsWith(QLatin1String(".js")) && currentFile.isEmpty()) {
            QString folder = folderPath;
            folder.replace(projectFolder + QLatin1Char('/'), QString());
            currentFile = folder + QLatin1Char('/') + name;
        }
    }
}

}  // namespace

void loadFileTree(const QString& folderPath, const QJsonObject& node, QStandardItem* parent,
                  const QString& projectFolder, QString& currentFile) {
    appendRows(folderPath, node, parent, projectFolder, ProjectBounds(projectFolder), currentFile, false);
}

void loadDirTree(const QString& folderPath, QStandardItem* parent) {
    const QFileInfo folder(folderPath);
    if (!folder.isDir()) {
        qDebug() << "The directory does not exist!";
        return;
    }
    const QFileInfoList entries =
        QDir(folderPath).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        QStandardItem* row = makeRow(entry.fileName());
        parent->appendRow(row);
        if (entry.isDir() && !entry.isSymLink()) loadDirTree(entry.filePath(), row);
    }
}

QString getTreeItemPath(const QModelIndex& index) {
    if (!index.isValid()) return QString();
    QStringList parts;
    for (QModelIndex at = index; at.isValid(); at = at.parent()) parts.prepend(at.data(Qt::DisplayRole).toString());
    return parts.join(QLatin1Char('/'));
}

bool isTreeItemSafe(const QModelIndex& index) {
    if (!index.isValid()) return false;
    for (QModelIndex at = index; at.isValid(); at = at.parent()) {
        if (at.data(UnsafeRole).toBool()) return false;
        if (!projectfile::isPathComponent(at.data(Qt::DisplayRole).toString())) return false;
    }
    return true;
}

LoadResult loadProject(const projectfile::Location& location, QJsonObject& proJson, QString& currentFile,
                       const ProjectRoot& root, bool makeFolders) {
    LoadResult result;
    auto model = std::make_unique<QStandardItemModel>();
    // The project row bears the folder's name, so that every row's path counts from proPath.
    QStandardItem* projectRow = makeRow(location.folderName, ":/img/xiangmu.png");
    model->appendRow(projectRow);

    const QString folder = location.folder();
    const QString filePath = location.projectFile();
    QJsonObject project;
    switch (projectfile::readProjectFile(filePath, project)) {
        case projectfile::ReadStatus::OpenFailed:
            result.status = LoadResult::OpenFailed;
            return result;
        case projectfile::ReadStatus::NotAnObject:
            proJson = QJsonObject();
            result.status = LoadResult::NotAnObject;
            return result;
        case projectfile::ReadStatus::Ok:
            break;
    }
    proJson = project;
    loadFileTree(folder, proJson.value(QLatin1String("file")).toObject(), projectRow, folder, currentFile);

    QStandardItem* sceneRow = makeRow(QStringLiteral("scene"), ":/img/scenes.png");
    projectRow->appendRow(sceneRow);
    if (!proJson.contains(QLatin1String("scene"))) {
        // A job that never shows the project leaves its file as it is: the member exists in memory only.
        if (makeFolders)
            projectfile::addSceneMember(filePath, proJson);
        else
            proJson.insert(QLatin1String("scene"), QJsonObject());
        result.sceneAdded = true;
    }
    if (makeFolders && !QFileInfo(folder + QLatin1String("/scene")).isDir() &&
        !root.makeFolder(folder + QLatin1String("/scene"), nullptr, true)) {
        result.status = LoadResult::SceneFolderFailed;
        return result;
    }
    const QJsonObject scenes = proJson.value(QLatin1String("scene")).toObject();
    const ProjectBounds bounds(folder);
    if (scenes.contains(QLatin1String("name"))) {
        for (const QJsonValue& entry : scenes.value(QLatin1String("name")).toArray()) {
            QStandardItem* row = makeRow(entry.toString());
            if (!projectfile::isPathComponent(entry.toString()) ||
                !bounds.contains(folder + QLatin1String("/scene/") + entry.toString())) {
                markMissing(row);
                row->setData(true, UnsafeRole);
            }
            sceneRow->appendRow(row);
        }
    }

    QStandardItem* resourceRow = makeRow(QStringLiteral("resource"), ":/img/res.png");
    projectRow->appendRow(resourceRow);
    if (makeFolders && !QFileInfo(folder + QLatin1String("/resource")).isDir() &&
        !root.makeFolder(folder + QLatin1String("/resource"), nullptr, true)) {
        result.status = LoadResult::ResourceFolderFailed;
        return result;
    }
    // A resource folder that is a link out of the project is shown, never listed.
    if (bounds.contains(folder + QLatin1String("/resource")))
        loadDirTree(folder + QLatin1String("/resource"), resourceRow);

    result.status = LoadResult::Ok;
    result.model = std::move(model);
    return result;
}

}  // namespace projecttree
