/*
 * Holds the open project: its location, its project file's object, and the bytes and content the
 * IDE last read or wrote, so that outside edits can be told from its own. load reads the file and
 * builds the tree. change rereads the file from disk, applies an edit and writes the result back
 * in the file's own form. takeDiskFile compares the disk with what was last taken. Path checks
 * first refuse tab-path parts that projectfile does not accept, then let ProjectBounds judge the
 * joined path against the project folder.
 */
#include "ide/projects/project_session.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "formats/project/project_bounds.h"
#include "formats/project/project_file.h"
#include "formats/project/text_file.h"

void ProjectSession::setLocation(const QString& gmpPath) {
    const projectfile::Location location = projectfile::locationOf(gmpPath);
    proName = location.proName;
    proPath = location.proPath;
    folderName = location.folderName;
    givenPath = gmpPath;
}

void ProjectSession::clear() {
    proName.clear();
    proPath.clear();
    folderName.clear();
    givenPath.clear();
    proLoaded = false;
    root = ProjectRoot();
}

QString ProjectSession::folder() const {
    return location().folder();
}

QString ProjectSession::projectFilePath() const {
    return location().projectFile();
}

QString ProjectSession::openRefusal(const QString& gmpPath) {
    const QString reason = projectfile::openFailureReason(gmpPath);
    return reason.isEmpty() ? QString() : QStringLiteral("打开工程失败！") + reason;
}

QString ProjectSession::filePath(const QString& tabPath) const {
    const QStringList parts = tabPath.split(QLatin1Char('/'));
    // A part that is not a single path component is refused before any path is built.
    // ProjectBounds then catches links on the way that lead outside the folder.
    if (!projectfile::isSafeRelativePath(parts)) return QString();
    const QString path = proPath + QLatin1Char('/') + tabPath;
    return ProjectBounds(folder()).contains(path) ? path : QString();
}

QString ProjectSession::linkedOutFile(const QString& tabPath) const {
    if (!projectfile::isSafeRelativePath(tabPath.split(QLatin1Char('/')))) return QString();
    const QString path = proPath + QLatin1Char('/') + tabPath;
    return ProjectBounds(folder()).linksOut(path) ? path : QString();
}

bool ProjectSession::mayWrite(const QString& path) const {
    // With no project open there is no folder to guard, so every path may be written.
    if (!isOpen()) return true;
    const QString inside = QDir::cleanPath(QFileInfo(folder()).absoluteFilePath()) + QLatin1Char('/');
    // Only paths written below the folder are checked. With folder /p, the path /q/x returns true
    // at once, while /p/link/x is resolved by contains.
    if (!QDir::cleanPath(QFileInfo(path).absoluteFilePath()).startsWith(inside)) return true;
    return ProjectBounds(folder()).contains(path);
}

bool ProjectSession::mayRemove(const QString& path) const {
    return ProjectBounds(folder()).mayRemove(path);
}

projecttree::LoadResult ProjectSession::load(QString& currentFile, bool makeFolders) {
    root = ProjectRoot(folder());
    projecttree::LoadResult result = projecttree::loadProject(location(), proJson, currentFile, root, makeFolders);
    // As read (a missing "scene" member added): later changes on disk are told from this.
    diskBytes.clear();
    textfile::readRaw(projectFilePath(), diskBytes, projectfile::kMaxProjectFileBytes);
    // A file that did not parse counts as broken. A later takeDiskFile that parses it then reports
    // Reloaded, even when its content equals diskProject.
    diskBroken = result.status == projecttree::LoadResult::NotAnObject;
    diskProject = proJson;
    return result;
}

QString ProjectSession::loadFailureText(projecttree::LoadResult::Status status) const {
    switch (status) {
        case projecttree::LoadResult::OpenFailed:
            return QStringLiteral("打开工程失败！") +
                   projectfile::openFailureReason(givenPath.isEmpty() ? projectFilePath() : givenPath);
        case projecttree::LoadResult::NotAnObject: {
            QByteArray text;
            textfile::Form form;
            // A file still being written is reported as changing rather than as invalid JSON.
            if (projectfile::readSettledText(projectFilePath(), text, form) == projectfile::Settled::Changing)
                return QStringLiteral("打开工程失败！") + projectfile::changingText(projectFilePath()) +
                       QStringLiteral("，请稍后再试");
            const QString refusal = projectfile::refusalText(projectFilePath(), text);
            return QStringLiteral("打开工程失败！") +
                   (refusal.isEmpty() ? QStringLiteral("工程文件不是有效的 JSON 对象：") + projectFilePath() : refusal);
        }
        case projecttree::LoadResult::SceneFolderFailed:
            return QStringLiteral("无法创建scene文件夹");
        case projecttree::LoadResult::ResourceFolderFailed:
            return QStringLiteral("无法创建resource文件夹");
        case projecttree::LoadResult::Ok:
            break;
    }
    return QString();
}

namespace {

QString writeFailureText(const QString& path, const QString& why) {
    return why.isEmpty() ? QStringLiteral("错误：工程文件 %1 写入失败，未作修改").arg(path)
                         : QStringLiteral("错误：工程文件写入失败，未作修改：") + why;
}

// Reads the project file as it is on disk, once it settles (see projectfile::readSettledText); an empty result when it
// reads and parses, else why not.
QString readProject(const QString& path, QByteArray& text, textfile::Form& form, QJsonObject& project) {
    qint64 size = 0;
    switch (projectfile::readSettledText(path, text, form, &size)) {
        case projectfile::Settled::Unreadable:
            // Unreadable also covers a file over kMaxProjectFileBytes; the size tells that case
            // apart, so its message can name the size.
            return size > projectfile::kMaxProjectFileBytes
                       ? QStringLiteral("错误：") + projectfile::tooLargeText(path, size)
                       : QStringLiteral("错误：工程文件 %1 读不出来").arg(path);
        case projectfile::Settled::Changing:
            return QStringLiteral("错误：") + projectfile::changingText(path) +
                   QStringLiteral("，IDE 不会写入它，请稍后再试");
        case projectfile::Settled::Ok:
            break;
    }
    QString reason;
    if (projectfile::parseProjectText(text, project, &reason)) return QString();
    return QStringLiteral("错误：工程文件 %1 无法解析（%2），IDE 不会写入它，请先修复").arg(path, reason);
}

}  // namespace

bool ProjectSession::change(const std::function<bool(QJsonObject& project)>& edit, QString* error) {
    const QString path = projectFilePath();
    QByteArray text;
    textfile::Form form;
    QJsonObject project;
    const QString refused = readProject(path, text, form, project);
    if (!refused.isEmpty()) {
        if (error) *error = refused;
        return false;
    }
    QJsonObject changed = project;
    // A declined edit returns false without setting error, and nothing is written or taken in.
    if (!edit(changed)) return false;
    // An edit that leaves the object equal writes nothing. The disk content still becomes current
    // below, so proJson catches up with any outside change.
    if (changed != project) {
        const QByteArray written = projectfile::projectText(changed, text);
        QString why;
        if (textfile::writeInForm(path, written, form, &root, &why) == textfile::Written::Failed) {
            if (error) *error = writeFailureText(path, why);
            return false;
        }
        // diskBytes and diskProject below record this write, so the next takeDiskFile returns Same
        // instead of treating the IDE's own write as an outside change.
        text = written;
    }
    diskBytes = textfile::inForm(text, form);
    diskBroken = false;
    proJson = diskProject = changed;
    return true;
}

QString ProjectSession::changeRefusal() const {
    QByteArray text;
    textfile::Form form;
    QJsonObject project;
    const QString path = projectFilePath();
    const QString refused = readProject(path, text, form, project);
    if (!refused.isEmpty()) return refused;
    // Opening for writing is tested through root, the handle that writes below the folder go
    // through.
    const QString why = textfile::writeRefusal(path, &root);
    return why.isEmpty() ? QString() : writeFailureText(path, why);
}

ProjectSession::DiskFile ProjectSession::takeDiskFile(QString* error) {
    QByteArray text;
    textfile::Form form;
    QJsonObject project;
    const QString refused = readProject(projectFilePath(), text, form, project);
    // The bytes in the file's own form are what is compared with diskBytes, so a fault already
    // reported is told from a new one by its content.
    const QByteArray bytes = textfile::inForm(text, form);
    if (!refused.isEmpty()) {
        if (error) *error = refused;
        // Example: the file fails to parse and the call returns Broken. Called again with the same
        // bytes, it returns StillBroken. After another edit that still fails, it returns Broken
        // again.
        const bool known = diskBroken && bytes == diskBytes;
        diskBroken = true;
        diskBytes = bytes;
        return known ? DiskFile::StillBroken : DiskFile::Broken;
    }
    const bool wasBroken = diskBroken;
    diskBroken = false;
    diskBytes = bytes;
    // A file that was broken and now parses reports Reloaded, even when its content equals
    // diskProject, so the tree is rebuilt once the fault clears.
    if (project == diskProject && !wasBroken) return DiskFile::Same;
    proJson = diskProject = project;
    return DiskFile::Reloaded;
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
