/*
 * Carries out the project explorer's commands against the open ProjectSession: new file, scene and
 * folder, rename, delete, importing outside files and folders, and opening items. All user
 * interaction goes through the ExplorerHost callbacks. A command reads the tree index that
 * openItem stored and turns it into a project-relative path with treePath or entryPath. Commands
 * that change the listing first check projectFileTakesChanges, then do their disk work through
 * session.root, then edit the project JSON's "file" and "scene" objects through session.change.
 * When that edit fails, whatever was made on disk is removed or renamed back, so the listing and
 * the disk agree. currentFile is shared by reference and cleared when its file is deleted.
 */
#include "ide/projects/explorer_commands.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <cerrno>
#include <cstring>

#include "formats/project/project_file.h"
#include "formats/project/text_file.h"
#include "ide/projects/file_operations.h"
#include "ide/projects/project_session.h"
#include "ide/projects/project_tree.h"
#include "ide/projects/top_level_names.h"

namespace {

const QChar kSlash('/');

// openItem dispatches on path parts named "scene" and "resource", so a user folder with either
// name would be opened as the wrong kind of item.
bool isReservedFolderName(const QString& name) {
    return name == QLatin1String("scene") || name == QLatin1String("resource");
}

// Inserts a folder name at the root after the leading run of folders; a name that is there already stays where it is
// and keeps its node, so importing a folder twice merges instead of wiping what is registered below it.
QJsonObject insertRootFolder(const QString& name, QJsonObject node) {
    // A node keeps its ordered names in "n" and child nodes in "c", keyed by folder name; a name
    // counts as a folder when "c" holds it.
    QJsonArray names = node.value(QStringLiteral("n")).toArray();
    QJsonObject children = node.value(QStringLiteral("c")).toObject();
    if (!names.contains(name)) {
        int position = 0;
        while (position < names.size() && children.contains(names.at(position).toString())) ++position;
        names.insert(position, name);
    }
    if (!children.contains(name)) children.insert(name, QJsonObject());
    node.insert(QStringLiteral("n"), names);
    node.insert(QStringLiteral("c"), children);
    return node;
}

// canonicalFilePath is empty for a path that does not exist, so the absolute path with "." and
// ".." cleaned out is used instead; this lets a destination not yet created still be compared.
QString canonicalOrClean(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

}  // namespace

// The lambdas reach host through this when they are called, not when they are built, so they use
// the host moved in below.
ExplorerCommands::ExplorerCommands(ProjectSession& session, QString& currentFile, ExplorerHost host)
    : projectFile(
          session, [this] { this->host.loadProTree(); }, [this](const QString& line) { this->host.log(line); }),
      session(session),
      currentFile(currentFile),
      host(std::move(host)) {}

// A name passes only when projectfile accepts it as one path component and it has no control
// character and none of < > : " | ? *, the characters Windows refuses in names.
bool ExplorerCommands::isPortableName(const QString& name) {
    if (!projectfile::isPathComponent(name)) return false;
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control) return false;
        if (QStringLiteral("<>:\"|?*").contains(c)) return false;
    }
    return true;
}

// ".js" is added unless the name already ends with it and has something before it: "a.js" stays,
// "a" becomes "a.js", and ".js" becomes ".js.js".
QString ExplorerCommands::withJsExtension(const QString& name) {
    if (name.size() > 3 && name.lastIndexOf(QLatin1String(".js")) == name.size() - 3) return name;
    return name + QStringLiteral(".js");
}

// Empty means there is no open project or no usable selection; every caller treats empty as "do
// nothing".
QString ExplorerCommands::treePath() const {
    if (!session.isOpen() || !currentTreeIndex.isValid() || !projecttree::isTreeItemSafe(currentTreeIndex))
        return QString();
    return projecttree::getTreeItemPath(currentTreeIndex);
}

// This is the fallback for an item treePath rejects. When its parent is safe and its text is one
// path component, the item's own path is returned, but only if it is a symbolic link on disk, so a
// link can be renamed or deleted itself.
QString ExplorerCommands::entryPath() const {
    const QString path = treePath();
    if (!path.isEmpty() || !session.isOpen() || !currentTreeIndex.isValid()) return path;
    const QModelIndex parent = currentTreeIndex.parent();
    if (!parent.isValid() || !projecttree::isTreeItemSafe(parent) ||
        !projectfile::isPathComponent(currentTreeIndex.data().toString()))
        return QString();
    const QString link = projecttree::getTreeItemPath(currentTreeIndex);
    return QFileInfo(session.proPath + kSlash + link).isSymLink() ? link : QString();
}

// A selected item whose text contains ".js" is replaced by its folder: "pro/src/a.js" gives
// "pro/src".
QString ExplorerCommands::targetFolder() const {
    QStringList parts = treePath().split(kSlash);
    if (currentTreeIndex.data().toString().contains(QLatin1String(".js"))) parts.removeLast();
    return parts.join(kSlash);
}

QJsonObject ExplorerCommands::fileNode() const {
    return session.proJson.value(QStringLiteral("file")).toObject();
}

// Any error text session.change sets is logged, whatever it returns.
bool ExplorerCommands::changeProject(const std::function<bool(QJsonObject& project)>& edit) {
    QString error;
    const bool changed = session.change(edit, &error);
    if (!error.isEmpty()) host.log(error);
    return changed;
}

// The edit gets a copy of the "file" object, and its result replaces that object whole.
bool ExplorerCommands::changeFileNode(const std::function<QJsonObject(const QJsonObject& node)>& edit) {
    return changeProject([&](QJsonObject& project) {
        project.insert(QStringLiteral("file"), edit(project.value(QStringLiteral("file")).toObject()));
        return true;
    });
}

// This is checked before any disk work, so a project file that can't take changes stops a command
// before anything is created.
bool ExplorerCommands::projectFileTakesChanges() {
    const QString refusal = session.changeRefusal();
    if (!refusal.isEmpty()) host.log(refusal);
    return refusal.isEmpty();
}

// Below the root, addToFileTree places the name. At the root, the name is appended to "n" as it
// is.
QJsonObject ExplorerCommands::registerFile(const QString& name, const QStringList& folderParts,
                                           QJsonObject node) const {
    if (!folderParts.isEmpty()) return ProjectSession::addToFileTree(name, folderParts, node);
    QJsonArray names = node.value(QStringLiteral("n")).toArray();
    names.append(name);
    node.insert(QStringLiteral("n"), names);
    return node;
}

// The forget callback clears currentFile whenever the removed entry is that file, so no open-file
// reference is left pointing at nothing.
bool ExplorerCommands::removeTree(const QString& path) {
    const auto forget = [this](const QString& removed, bool) {
        if (removed == currentFile) currentFile.clear();
    };
    // A folder that is no project's is the user's own choice.
    if (!session.root.isBelow(path))
        return removeDirectoryTree(path, [&forget](const QString& removed) { forget(removed, false); });
    ProjectRoot::TreeReport report;
    report.done = forget;
    report.overLimit = host.log;
    ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
    // For paths inside the project, removal goes through session.root, which sets Outside when a
    // link on the way leads out of the project.
    const bool removed = session.root.removeTree(path, report, &why);
    if (why == ProjectRoot::Refusal::Outside) refuseLink(path);
    return removed;
}

void ExplorerCommands::refuseLink(const QString& path) const {
    if (host.log) host.log(QStringLiteral("错误：%1 是通往工程文件夹之外的链接，已拒绝").arg(path));
}

// Order: ask for the name, check it, add ".js", check that no file is there, check the project
// file, create the file exclusively, and then list it under "file".
void ExplorerCommands::onNewFileAction() {
    QString name = host.askName(QStringLiteral("新建"), QStringLiteral("请输入文件名称"));
    if (name.isEmpty()) return;
    if (!isPortableName(name)) {
        host.warn(QStringLiteral("文件名称格式错误"));
        return;
    }
    name = withJsExtension(name);
    // The selection is read only after the prompt; an empty path means there is nothing to add to.
    if (treePath().isEmpty()) return;
    const QString target = targetFolder();
    const QString path = session.proPath + kSlash + target + kSlash + name;
    if (QFileInfo::exists(path)) {
        host.warn(QStringLiteral("文件已存在"));
        return;
    }
    if (!projectFileTakesChanges()) return;
    // Made exclusively: a file or link that came to be there since the look above is never written.
    bool existed = false;
    if (!session.mayWrite(path) || !textfile::createFile(path, QByteArray(), &session.root, nullptr, &existed)) {
        if (existed)
            host.warn(QStringLiteral("文件已存在"));
        else
            host.newFileFailed();
        return;
    }
    // The first part of a tree path is the project itself, so mid(1) leaves the folders below it:
    // "pro/src/ui" gives [src, ui], and "pro" gives [] so the file goes into the root list.
    const QStringList folderParts = target.split(kSlash).mid(1);
    if (!changeFileNode([&](const QJsonObject& node) { return registerFile(name, folderParts, node); })) {
        // Nothing stays that the project does not list.
        session.root.remove(path);
        return;
    }
    host.loadProTree();
    // Tab paths use the same proPath-relative form as tree paths.
    host.openFileTab(target + kSlash + name);
}

void ExplorerCommands::onNewSceneFile() {
    const QString name = host.askName(QString(), QStringLiteral("请输入Scene文件名称"));
    if (name.isEmpty()) return;
    // The name becomes part of class names in the scene's scripts.
    if (!projectfile::isSceneName(name)) {
        const QString clash = projectfile::sceneNameClash(name);
        host.warn(clash.isEmpty()
                      ? QStringLiteral("场景名称格式错误：只能由字母、数字、_ 和 $ 组成，不能以数字开头，也不能是 "
                                       "JavaScript 保留字")
                      : QStringLiteral("场景名称不可用：") + projectfile::sceneNameClashText(clash));
        return;
    }
    // Scene names are stored with ".scene", so the name is suffixed before the lookup.
    if (sceneNames().contains(name + QStringLiteral(".scene"))) {
        host.warn(QStringLiteral("文件已存在"));
        return;
    }
    if (treePath().isEmpty()) return;
    const QString target = targetFolder();
    const QString project = session.projectFilePath();
    // name, target and the project file path are captured by value because create may run later,
    // after this call returns.
    const auto create = [this, name, target, project] {
        // Another project may have been opened while the scripts were read.
        if (session.isOpen() && session.projectFilePath() == project) newScene(name, target);
    };
    // The scripts are parsed for declaredElsewhere off the window's thread.
    if (host.whenScriptsParsed)
        host.whenScriptsParsed(projectfile::sceneClasses(name), create);
    else
        create();
}

QJsonArray ExplorerCommands::sceneNames() const {
    return sceneObject().value(QStringLiteral("name")).toArray();
}

// Re-checks for a duplicate scene, a class clash and an existing file, writes a script whose class
// extends the generated UI class, then lists the script and the scene in one project change and
// opens both tabs.
void ExplorerCommands::newScene(const QString& name, const QString& target) {
    const QString sceneFile = name + QStringLiteral(".scene");
    if (sceneObject().value(QStringLiteral("name")).toArray().contains(sceneFile)) {
        host.warn(QStringLiteral("文件已存在"));
        return;
    }
    const QString taken = declaredElsewhere(name);
    if (!taken.isEmpty()) {
        host.warn(QStringLiteral("场景名称不可用：") + taken);
        return;
    }
    const QString script = name + QStringLiteral(".js");
    const QString path = session.proPath + kSlash + target + kSlash + script;
    if (QFileInfo::exists(path)) {
        host.warn(QStringLiteral("文件已存在"));
        return;
    }
    // The scene compiler generates <C>UI from the scene file and capitalises the name the same way.
    const QString className = projectfile::sceneClassName(name);
    // Example: with className Foo, the script reads "class Foo extends FooUI { constructor(){
    // super(); } }".
    const QString text = QStringLiteral("class ") + className + QStringLiteral(" extends ") + className +
                         QStringLiteral("UI {\n    constructor(){\n        super();\n    }\n}");
    if (!projectFileTakesChanges()) return;
    bool existed = false;
    if (!session.mayWrite(path) || !textfile::createFile(path, text.toUtf8(), &session.root, nullptr, &existed)) {
        if (existed)
            host.warn(QStringLiteral("文件已存在"));
        else
            host.newFileFailed();
        return;
    }
    // Doubled slashes are collapsed on both sides so a separator repeated while joining pieces
    // doesn't defeat the prefix match; a path that is not below the folder is stored whole.
    QString relative = path;
    relative.replace(QLatin1String("//"), QLatin1String("/"));
    QString folder = session.folder() + kSlash;
    folder.replace(QLatin1String("//"), QLatin1String("/"));
    if (relative.startsWith(folder)) relative = relative.mid(folder.size());
    // The script and the scene are listed in one change, so neither is recorded without the other;
    // if it fails, the script just written is removed.
    const bool listed = changeProject([&](QJsonObject& project) {
        project.insert(QStringLiteral("file"), registerFile(script, target.split(kSlash).mid(1),
                                                            project.value(QStringLiteral("file")).toObject()));
        QJsonObject scene = project.value(QStringLiteral("scene")).toObject();
        QJsonArray names = scene.value(QStringLiteral("name")).toArray();
        if (!names.contains(sceneFile)) names.append(sceneFile);
        scene.insert(QStringLiteral("name"), names);
        QJsonObject scriptPaths = scene.value(QStringLiteral("path")).toObject();
        // "path" maps each scene file name to the project-relative path of its script.
        scriptPaths.insert(sceneFile, relative);
        scene.insert(QStringLiteral("path"), scriptPaths);
        project.insert(QStringLiteral("scene"), scene);
        return true;
    });
    if (!listed) {
        session.root.remove(path);
        return;
    }
    host.loadProTree();
    host.openFileTab(target + kSlash + script);
    host.openSceneTab(session.location().treePath(QStringLiteral("scene/") + sceneFile));
}

// Returns a message naming the first clash, or empty. Other scenes' generated classes are checked
// first, then project scripts that declare any class this scene would generate. Scripts that could
// not be examined are logged as warnings and do not block the scene.
QString ExplorerCommands::declaredElsewhere(const QString& name) const {
    const projectfile::SceneClassClash twin =
        projectfile::sceneClassClash(projectfile::sceneEntries(sceneObject()), name);
    if (!twin.entry.isEmpty()) return QStringLiteral("场景 %1 已声明类 %2").arg(twin.entry, twin.className);
    const QStringList classes = projectfile::sceneClasses(name);
    QStringList skipped;
    const QMap<QString, QStringList> declared =
        scriptsDeclaring(session.folder(), fileNode(), classes, &skipped).scripts;
    if (host.log)
        for (const QString& file : skipped)
            host.log(QStringLiteral("警告：") + file + QStringLiteral("，未检查其中的声明"));
    for (const QString& className : classes)
        if (declared.contains(className))
            return QStringLiteral("脚本 %1 已声明 %2").arg(declared.value(className).first(), className);
    return QString();
}

void ExplorerCommands::onNewJsFolderAction() {
    const QString name = host.askName(QString(), QStringLiteral("请输入文件夹名称"));
    if (name.isEmpty()) return;
    // A dot is refused as well as what isPortableName refuses, so a folder name can never look
    // like a ".js" file to the checks that search paths for ".js".
    if (name.contains(QLatin1Char('.')) || name.contains(kSlash) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1Char('?')) || !isPortableName(name)) {
        host.warn(QStringLiteral("文件夹已不能存在特殊字符"));
        return;
    }
    if (isReservedFolderName(name)) {
        host.warn(QStringLiteral("文件夹已不能和资源文件重名"));
        return;
    }
    const QString path = treePath();
    if (path.isEmpty()) return;
    QStringList parts = path.split(kSlash);
    const auto makeFolder = [&](const QString& folder) { return makeProjectFolder(folder); };

    // Below "resource" the folder is only made on disk; nothing is registered in the project file,
    // so no project-file check comes first.
    if (parts.contains(QStringLiteral("resource"))) {
        if (makeFolder(session.proPath + kSlash + path + kSlash + name)) host.loadProTree();
        return;
    }
    // A selected .js file stands for its folder.
    if (parts.last().contains(QLatin1String(".js"))) parts.removeLast();
    const QStringList folderParts = parts.mid(1);
    if (!projectFileTakesChanges()) return;
    const QString folder = session.proPath + kSlash + parts.join(kSlash) + kSlash + name;
    if (!makeFolder(folder)) return;
    if (!changeFileNode([&](const QJsonObject& node) {
            // At the root, insertRootFolder keeps folders ahead of files; below it, addToFileTree
            // places the name.
            return folderParts.isEmpty() ? insertRootFolder(name, node)
                                         : ProjectSession::addToFileTree(name, folderParts, node);
        })) {
        // If listing fails, the new folder is removed again.
        session.root.removeTree(folder);
        return;
    }
    host.loadProTree();
}

// Returns true only when the folder was made. An existing folder gets its own warning, and a link
// leading out of the project is logged before the general warning.
bool ExplorerCommands::makeProjectFolder(const QString& folder) {
    ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
    if (session.root.makeFolder(folder, &why)) return true;
    if (why == ProjectRoot::Refusal::Exists) {
        host.warn(QStringLiteral("文件夹已存在"));
        return false;
    }
    if (why == ProjectRoot::Refusal::Outside) refuseLink(folder);
    host.warn(QStringLiteral("无法创建文件夹"));
    return false;
}

// The tree text decides the kind of item. A ".js" item stays in its folder and gains ".js" if
// needed; any other item has the last part of its path replaced.
void ExplorerCommands::changeNameJsFile() {
    const QString path = entryPath();
    if (path.isEmpty()) return;
    QStringList parts = path.split(kSlash);
    // A one-part path is the project itself, which is never renamed.
    if (parts.size() <= 1) {
        host.warn(QStringLiteral("无法修改工程"));
        return;
    }
    QString newName = host.askName(QString(), QStringLiteral("请输入文件名称"));
    if (isReservedFolderName(newName)) {
        host.warn(QStringLiteral("不能和资源文件重名"));
        return;
    }
    if (newName.isEmpty()) return;
    if (!isPortableName(newName)) {
        host.warn(QStringLiteral("文件名称格式错误"));
        return;
    }
    if (!projectFileTakesChanges()) return;
    const QString oldPath = session.proPath + kSlash + path;
    const QFileInfo old(oldPath);
    QString newPath;
    bool renamed = true;
    bool moved = false;  // an entry on disk took the new name
    ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
    // A rename never replaces anything, an empty folder of the new name included.
    if (currentTreeIndex.data().toString().contains(QLatin1String(".js"))) {
        newName = withJsExtension(newName);
        newPath = old.path() + kSlash + newName;
        // When neither a file nor a link is there, nothing on disk is renamed and renamed stays
        // true, so only the listing changes.
        if (old.isFile() || old.isSymLink()) moved = renamed = session.root.rename(oldPath, newPath, &why);
    } else {
        QStringList newParts = parts;
        newParts.last() = newName;
        newPath = session.proPath + kSlash + newParts.join(kSlash);
        // A link is renamed itself, wherever it leads.
        if (old.isDir() || old.isSymLink()) moved = renamed = session.root.rename(oldPath, newPath, &why);
    }
    // A link refusal is logged on its own, before the general failure warning.
    if (why == ProjectRoot::Refusal::Outside) refuseLink(oldPath);
    if (!renamed) {
        host.warn(QStringLiteral("文件重命名失败"));
        return;
    }
    // renameInFileTree gets the old path below the project folder and the new name.
    if (!changeFileNode(
            [&](const QJsonObject& node) { return ProjectSession::renameInFileTree(newName, parts.mid(1), node); })) {
        // The entry takes its old name again, so the project still lists what is on disk.
        if (moved && !session.root.rename(newPath, oldPath) && host.log)
            host.log(QStringLiteral("错误：%1 未能改回原名 %2").arg(newPath, oldPath));
        return;
    }
    // Open tabs under the old path are moved to the new one before the tree is reloaded.
    QStringList newParts = parts;
    newParts.last() = newName;
    host.moveTabs(path, newParts.join(kSlash));
    host.loadProTree();
}

// Order: find the scenes tied to the script, ask for confirmation naming every file that goes,
// check the project file, unlist the entry and its scenes in one change, and only then delete from
// disk.
void ExplorerCommands::deleteJsFile() {
    const QString path = entryPath();
    if (path.isEmpty()) return;
    const QString text = currentTreeIndex.data().toString();
    const QStringList parts = path.split(kSlash);
    // A scene goes with its own script: a scene whose script is gone cannot run, and the tree offers no other way
    // to remove it.
    const QStringList scenes =
        parts.size() > 1 ? projectfile::scenesOfScript(sceneObject(), parts.mid(1).join(kSlash)) : QStringList();
    QString question =
        text.contains(QLatin1String(".js")) ? QStringLiteral("确定删除文件吗？") : QStringLiteral("确定删除文件夹吗？");
    if (!scenes.isEmpty()) {
        // Every file that goes is named, the compiled script too; an entry that is no file name is only unlisted.
        QStringList going;
        // The offset strips the project folder and the slash after it, so the question shows paths
        // such as "scene/a.scene".
        const int folder = session.folder().size() + 1;
        for (const QString& scene : scenes)
            for (const QString& file : sceneFilesRemoved(scene)) going << file.mid(folder);
        question += QStringLiteral("\n删除后，场景 %1 也将从工程中移除").arg(scenes.join(QStringLiteral("、")));
        question += going.isEmpty() ? QStringLiteral("。")
                                    : QStringLiteral("，并删除文件 %1。").arg(going.join(QStringLiteral("、")));
    }
    if (!host.confirm(question)) return;
    // The project itself is refused only after the confirmation has been shown.
    if (parts.size() == 1) {
        host.warn(QStringLiteral("无法删除工程"));
        return;
    }
    if (!projectFileTakesChanges()) return;
    // Unlisted first: what the project file cannot take is not removed either.
    QStringList sceneFiles;
    // The scene files are collected with the same rules used in the question, so what is removed
    // matches what the user was told.
    for (const QString& scene : scenes) sceneFiles << sceneFilesRemoved(scene);
    if (!changeProject([&](QJsonObject& project) {
            project.insert(QStringLiteral("file"),
                           ProjectSession::removeFromFileTree(text, parts.mid(1),
                                                              project.value(QStringLiteral("file")).toObject()));
            for (const QString& scene : scenes)
                project.insert(QStringLiteral("scene"),
                               projectfile::withoutScene(project.value(QStringLiteral("scene")).toObject(), scene));
            return true;
        }))
        return;
    // A folder with all in it, or a file; a link goes itself and what it leads to is never touched. A folder on the
    // way that became a link out of the project is refused with a line, and the listing changes all the same.
    removeTree(session.proPath + kSlash + path);
    for (const QString& file : sceneFiles) {
        ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
        // Scene files are removed after the script; a failure other than a link refusal passes
        // without a message.
        if (!session.root.remove(file, &why) && why == ProjectRoot::Refusal::Outside) refuseLink(file);
    }
    host.loadProTree();
}

QJsonObject ExplorerCommands::sceneObject() const {
    return session.proJson.value(QStringLiteral("scene")).toObject();
}

QString ExplorerCommands::sceneFile(const QString& entry) const {
    return session.folder() + QStringLiteral("/scene/") + entry;
}

QStringList ExplorerCommands::sceneFilesRemoved(const QString& entry) const {
    // The scene file and the script compiled from it; a name that is no path component is only unlisted.
    if (!projectfile::isPathComponent(entry)) return {};
    const QString file = sceneFile(entry);
    QStringList candidates{file};
    // Example: "a.scene" gives ".../scene/a.scene" and ".../scene/a.js"; chopped(5) drops "scene"
    // and keeps the dot.
    if (entry.endsWith(QLatin1String(".scene"))) candidates << file.chopped(5) + QStringLiteral("js");
    QStringList files;
    for (const QString& path : candidates) {
        const QFileInfo info(path);
        // A path is kept only if the session allows removing it and a non-folder entry is there, a
        // dangling link included.
        if (session.mayRemove(path) && (info.exists() || info.isSymLink()) && !info.isDir()) files << path;
    }
    return files;
}

// Resources are not in the project listing, so only the disk entry goes. Anything that is not a
// regular file, a link or a missing entry included, gets the folder question.
void ExplorerCommands::deleteResFile() {
    const QString path = entryPath();
    if (path.isEmpty()) return;
    const QString disk = session.proPath + kSlash + path;
    const QFileInfo info(disk);
    if (!host.confirm(info.isFile() ? QStringLiteral("确定删除文件吗？") : QStringLiteral("确定删除文件夹吗？")))
        return;
    removeTree(disk);
    host.loadProTree();
}

bool ExplorerCommands::importsIntoItself(const QString& source, const QString& destination) const {
    const QString from = canonicalOrClean(source);
    const QString to = canonicalOrClean(destination);
    // The import is refused when the destination equals the source or lies below it, or when the
    // source is "/". The comparison uses canonical paths, so a route in through a link is caught.
    // Example: source /a with destination /a/b is refused, while /ab is not, because of the added
    // slash.
    if (to != from && !to.startsWith(from + kSlash) && from != QLatin1String("/")) return false;
    host.warn(QStringLiteral("无法导入：目标文件夹在所选文件夹之内"));
    return true;
}

// Shared by the JS and asset commands. An asset may be any file and is listed under "img"; a JS
// file is listed under "n" at the root or through addToFileTree in a subfolder.
void ExplorerCommands::addOutsideFile(bool asset) {
    if (treePath().isEmpty()) return;
    const QString target = targetFolder();
    const QString folder = session.proPath + kSlash + target;
    const QString chosen = host.pickFile(QStringLiteral("打开文件"), folder,
                                         asset ? QStringLiteral("资源文件 (*.*)") : QStringLiteral("Js File (*.js)"));
    if (chosen.isEmpty()) return;
    const QFileInfo chosenInfo(chosen);
    const QString name = chosenInfo.fileName();
    const QString destination = folder + kSlash + name;
    const QString tabPath = target + kSlash + name;
    // This is checked before any question is asked, so a destination the session refuses never
    // gets as far as a confirmation.
    if (!session.mayWrite(destination)) {
        host.newFileFailed();
        return;
    }
    // The same file reached through another path (a linked folder, a hard link) is already in place.
    const bool inPlace = isSameFile(chosen, destination);
    // Overwriting an existing file leaves the listing as it is and skips the project-file check.
    if (!inPlace && QFileInfo(destination).isFile()) {
        if (!host.confirm(QStringLiteral("添加的外部文件已存在是否覆盖？"))) return;
        // The old file stays until the new content is complete.
        if (!replaceFile(chosen, destination, session.root)) {
            host.newFileFailed();
            return;
        }
        // An overwritten asset ends here, with no tree reload.
        if (asset) return;
        host.loadProTree();
        host.openFileTab(tabPath);
        return;
    }
    if (!projectFileTakesChanges()) return;
    // Nothing is listed that did not reach the project (a folder standing where the file must go, an unreadable file).
    if (!inPlace && !copyFile(chosen, destination, session.root)) {
        host.newFileFailed();
        return;
    }

    const QStringList folderParts = target.split(kSlash).mid(1);
    const QString listKey = asset ? QStringLiteral("img") : QStringLiteral("n");
    bool listed = false;
    // listed records a name that is already present. For a JS file in a subfolder, addToFileTree
    // handles the entry and listed stays false.
    const bool changed = changeFileNode([&](QJsonObject node) {
        if (!asset && !folderParts.isEmpty()) return ProjectSession::addToFileTree(name, folderParts, node);
        QJsonArray names = node.value(listKey).toArray();
        listed = names.contains(name);
        if (!listed) names.append(name);
        node.insert(listKey, names);
        return node;
    });
    if (!changed) {
        // The copy is removed unless the file was already in place, and so was never copied.
        if (!inPlace) session.root.remove(destination);
        return;
    }
    // An already-listed name leaves the list unchanged; the copied file stays and the user is
    // warned.
    if (listed) {
        host.warn(QStringLiteral("文件已经添加"));
        return;
    }
    host.loadProTree();
    if (!asset) host.openFileTab(tabPath);
}

void ExplorerCommands::onAddJsFile() {
    addOutsideFile(false);
}

void ExplorerCommands::addAssetsFile() {
    addOutsideFile(true);
}

void ExplorerCommands::onAddJsFolderAction() {
    const QString source = host.pickFolder();
    if (source.isEmpty()) return;
    const QString path = treePath();
    if (path.isEmpty()) return;
    QStringList parts = path.split(kSlash);
    if (path.contains(QLatin1String(".js"))) parts.removeLast();
    if (importsIntoItself(source, session.proPath + kSlash + parts.join(kSlash))) return;
    // The folder keeps its source name: "/home/u/lib/" cleans to "/home/u/lib" and gives "lib".
    const QString name = QDir::cleanPath(source).split(kSlash).last();
    if (!projectfile::isPathComponent(name)) return;
    if (!projectFileTakesChanges()) return;
    // Copied first: what is registered is what reached the project.
    QList<QPair<QString, bool>> copied;
    QStringList kept;
    // For the selection "pro/src" and the name lib, this is folder()/src/lib.
    const QString destination = session.folder() + kSlash + (parts.mid(1) + QStringList{name}).join(kSlash);
    // merged marks a folder that was already there, so a failed listing removes only what this
    // import copied, not the folder.
    const bool merged = QFileInfo(destination).isDir();
    if (!copyFolderIn(source, destination, false, &copied, &kept))
        host.warn(QStringLiteral("导入文件夹失败：部分文件未能复制"));
    // If nothing was copied and no folder exists, there is nothing to list.
    if (copied.isEmpty() && !QFileInfo(destination).isDir()) return;
    if (!changeFileNode([&](const QJsonObject& node) { return importJsFolder(name, parts.mid(1), copied, node); })) {
        // What this import made goes again: the whole folder, or in a folder that was there the files it copied.
        if (!merged) {
            removeTree(destination);
            return;
        }
        for (const auto& [path, folder] : copied)
            if (!folder && !kept.contains(path)) session.root.remove(destination + kSlash + path);
        return;
    }
    host.loadProTree();
}

// copied receives (path below destination, is folder) pairs, and kept receives source-relative
// entries the walk reports as kept. Either may be null.
bool ExplorerCommands::copyFolderIn(const QString& source, const QString& destination, bool resources,
                                    QList<QPair<QString, bool>>* copied, QStringList* kept) {
    ProjectRoot::CopyIn how;
    // A link comes as what it names when that lies inside the chosen folder; one that leads out of it is refused.
    // Resources leave out hidden names.
    how.withHidden = !resources;
    ProjectRoot::TreeReport report;
    report.refused = [this](const QString& entry) {
        if (host.log) host.log(QStringLiteral("错误：链接指向所选文件夹之外，未导入：") + entry);
    };
    // The walk reports a failure right after the call that failed: errno holds the system's reason.
    report.failed = [this](const QString& entry) {
        // errno is read first, before any logging call can overwrite it.
        const int error = errno;
        if (host.log)
            host.log(QStringLiteral("错误：文件复制失败 ") + entry +
                     (error ? QStringLiteral("（%1）").arg(QString::fromLocal8Bit(std::strerror(error))) : QString()));
    };
    report.overLimit = [this](const QString& line) {
        if (host.log) host.log(QStringLiteral("错误：") + line);
    };
    if (copied) report.done = [copied](const QString& path, bool folder) { copied->append({path, folder}); };
    // Named as the source shows them: a path below the cleaned source folder.
    const QString shownSource = QDir::cleanPath(QFileInfo(source).absoluteFilePath()) + kSlash;
    if (kept)
        report.kept = [kept, shownSource](const QString& entry) {
            // Kept entries are stored relative to the source so they compare directly with the
            // paths in copied.
            if (entry.startsWith(shownSource)) kept->append(entry.mid(shownSource.size()));
        };
    ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
    const bool done = session.root.copyTreeIn(source, destination, how, report, &why);
    if (why == ProjectRoot::Refusal::Outside) refuseLink(destination);
    return done;
}

// Registers the folder, then every copied entry in its own folder. Example: name lib, folderParts
// [src] and path "x/y.js" give at = [src, lib, x] and entry y.js.
QJsonObject ExplorerCommands::importJsFolder(const QString& name, const QStringList& folderParts,
                                             const QList<QPair<QString, bool>>& copied, QJsonObject node) {
    node =
        folderParts.isEmpty() ? insertRootFolder(name, node) : ProjectSession::addToFileTree(name, folderParts, node);
    for (const auto& [path, folder] : copied) {
        QStringList at = folderParts + QStringList{name} + path.split(kSlash);
        const QString entry = at.takeLast();
        node = ProjectSession::addToFileTree(entry, at, node);
    }
    return node;
}

// Makes the assets folder and sets "img" to an empty list. Because makeProjectFolder fails on an
// existing folder, an existing list is never reset; if listing fails, the folder is removed.
void ExplorerCommands::on_btNewImg_click() {
    if (!session.isOpen()) return;
    const QString folder = session.folder() + QStringLiteral("/assets");
    if (!projectFileTakesChanges()) return;
    if (!makeProjectFolder(folder)) return;
    if (!changeFileNode([](QJsonObject node) {
            node.insert(QStringLiteral("img"), QJsonArray());
            return node;
        })) {
        session.root.removeTree(folder);
        return;
    }
    host.loadProTree();
}

void ExplorerCommands::onAddResFolderAction() {
    const QString source = host.pickFolder();
    if (source.isEmpty()) return;
    const QString path = treePath();
    if (path.isEmpty()) return;
    QString destination = session.proPath + kSlash + path;
    // A selected file stands for its folder.
    if (QFileInfo(destination).isFile()) destination = QFileInfo(destination).absoluteDir().path();
    if (importsIntoItself(source, destination)) return;
    // What could be copied stays; the user hears that the import is not whole.
    if (!copyFolderIn(source, destination, true, nullptr))
        host.warn(QStringLiteral("导入文件夹失败：部分文件未能复制"));
    host.loadProTree();
}

// The index is stored even when invalid, so later commands see the current selection. Items with
// children are folders and are only logged. The checks run in order: scene, resource, ".js",
// assets.
void ExplorerCommands::openItem(const QModelIndex& index) {
    currentTreeIndex = index;
    if (!index.isValid() || !session.isOpen()) return;
    if (index.model()->index(0, 0, index).isValid()) {
        qDebug().noquote() << QStringLiteral("父节点\n");
        return;
    }
    qDebug().noquote() << QStringLiteral("子节点\n");
    const QString path = treePath();
    if (path.isEmpty()) return;
    const QStringList parts = path.split(kSlash);
    // The "scene" item itself is excluded, so only the entries below it open as scenes.
    if (parts.contains(QStringLiteral("scene")) && index.data().toString() != QLatin1String("scene")) {
        host.openSceneTab(path);
    } else if (parts.contains(QStringLiteral("resource"))) {
        const QString file = session.proPath + kSlash + path;
        if (QFileInfo(file).isFile()) host.openUrl(QUrl::fromLocalFile(file));
    } else if (path.contains(QLatin1String(".js"))) {
        host.openFileTab(path);
    } else if (path.contains(QLatin1String("/assets/"))) {
        host.openImageTab(path);
    }
}

// A folder is opened itself; a file has its containing folder opened.
void ExplorerCommands::onOpenExpolerAction() {
    const QString path = treePath();
    if (path.isEmpty()) return;
    const QFileInfo info(session.proPath + kSlash + path);
    if (info.isDir())
        host.openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
    else if (info.isFile())
        host.openUrl(QUrl::fromLocalFile(info.path()));
}
