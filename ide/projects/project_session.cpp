#include "ide/projects/project_session.h"

#include <QDir>
#include <QFileInfo>

#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"

void ProjectSession::setLocation(const QString& gmpPath) {
    const projectfile::Location location = projectfile::locationOf(gmpPath);
    proName = location.proName;
    proPath = location.proPath;
    givenPath = gmpPath;
}

void ProjectSession::clear() {
    proName.clear();
    proPath.clear();
    givenPath.clear();
    proLoaded = false;
}

QString ProjectSession::folder() const {
    return projectfile::projectFolder(proPath, proName);
}

QString ProjectSession::projectFilePath() const {
    return projectfile::projectFilePath(proPath, proName);
}

QString ProjectSession::filePath(const QString& tabPath) const {
    const QStringList parts = tabPath.split(QLatin1Char('/'));
    if (!projectfile::isSafeRelativePath(parts)) return QString();
    const QString path = proPath + QLatin1Char('/') + tabPath;
    return ProjectBounds(folder()).contains(path) ? path : QString();
}

bool ProjectSession::mayWrite(const QString& path) const {
    if (!isOpen()) return true;
    const QString inside = QDir::cleanPath(QFileInfo(folder()).absoluteFilePath()) + QLatin1Char('/');
    if (!QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(inside)) return true;
    return ProjectBounds(folder()).contains(path);
}

bool ProjectSession::mayRemove(const QString& path) const {
    return ProjectBounds(folder()).mayRemove(path);
}

projecttree::LoadResult ProjectSession::load(QString& currentFile) {
    // The project is found by its name: a project file in a folder of another name stands for the folder of that
    // name beside it. It is refused (the failure text says why) rather than opening another project's files.
    if (!givenPath.isEmpty() && QFileInfo(givenPath).isFile() && QFileInfo(givenPath) != QFileInfo(projectFilePath())) {
        projecttree::LoadResult refused;
        refused.status = projecttree::LoadResult::OpenFailed;
        return refused;
    }
    return projecttree::loadProject(proPath, proName, proJson, currentFile);
}

QString ProjectSession::loadFailureText(projecttree::LoadResult::Status status) const {
    switch (status) {
        case projecttree::LoadResult::OpenFailed:
            return QStringLiteral("打开工程失败！") +
                   projectfile::openFailureReason(givenPath.isEmpty() ? projectFilePath() : givenPath);
        case projecttree::LoadResult::NotAnObject:
            return QStringLiteral("打开工程失败！工程文件不是有效的 JSON 对象：") + projectFilePath();
        case projecttree::LoadResult::SceneFolderFailed:
            return QStringLiteral("无法创建scene文件夹");
        case projecttree::LoadResult::ResourceFolderFailed:
            return QStringLiteral("无法创建resource文件夹");
        case projecttree::LoadResult::Ok:
            break;
    }
    return QString();
}

bool ProjectSession::save() const {
    return projectfile::saveProjectFile(projectFilePath(), proJson);
}

QJsonObject ProjectSession::addToFileTree(const QString& name, const QStringList& folderParts,
                                          const QJsonObject& node) {
    return projectfile::addToFileTree(name, folderParts, node);
}

QJsonObject ProjectSession::renameInFileTree(const QString& newName, const QStringList& itemParts,
                                             const QJsonObject& node) {
    return projectfile::renameInFileTree(newName, itemParts, node);
}

QJsonObject ProjectSession::removeFromFileTree(const QString& name, const QStringList& itemParts,
                                               const QJsonObject& node) {
    return projectfile::removeFromFileTree(name, itemParts, node);
}
