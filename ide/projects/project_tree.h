#pragma once
#include <QJsonObject>
#include <QModelIndex>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QString>
#include <memory>

#include "formats/project/project_file.h"
#include "formats/project/project_root.h"

// The project tree: one project row holding the rows of the project file's folder tree (missing entries red), the
// scene row and the resource row with the disk listing of "resource".
namespace projecttree {

// Set (true) on rows whose name, or an ancestor's, is not a single path component, or whose path resolves outside the
// project folder through a symbolic link: such rows are drawn as missing and must never be turned into a file path.
constexpr int UnsafeRole = Qt::UserRole + 64;

// Appends the rows of one folder node below parent. folderPath is the node's disk folder; currentFile, when empty,
// receives the first script (".js") in tree order, as a path relative to projectFolder below the root and as the
// absolute path in the root.
void loadFileTree(const QString& folderPath, const QJsonObject& node, QStandardItem* parent,
                  const QString& projectFolder, QString& currentFile);

// Appends one row per entry of a disk folder, sorted by name, recursively; symbolic links to folders are listed
// but not entered.
void loadDirTree(const QString& folderPath, QStandardItem* parent);

// The display texts from the project row down to index, joined with "/"; empty for an invalid index.
QString getTreeItemPath(const QModelIndex& index);

// True when every row from the project row down to index names a single path component, so that
// proPath + "/" + getTreeItemPath(index) stays inside the project.
bool isTreeItemSafe(const QModelIndex& index);

struct LoadResult {
    enum Status {
        Ok,
        OpenFailed,            // "打开工程失败！"
        NotAnObject,           // the file does not parse; it was left untouched
        SceneFolderFailed,     // "无法创建scene文件夹"
        ResourceFolderFailed,  // "无法创建resource文件夹"
    };
    Status status = OpenFailed;
    std::unique_ptr<QStandardItemModel> model;  // the new tree; set only when status is Ok
    bool sceneAdded = false;                    // "scene" was missing: added, and to the file where that is safe
};

// Reads the project file of location into proJson and builds the tree; with makeFolders creates the "scene" and
// "resource" folders when missing and saves a missing "scene" member, else changes nothing on disk. On failure it
// stops at once; what was done stays done (proJson holds a file that was read, a missing "scene" was already added
// and saved). A file that does not parse leaves proJson empty.
LoadResult loadProject(const projectfile::Location& location, QJsonObject& proJson, QString& currentFile,
                       const ProjectRoot& root, bool makeFolders = true);

}  // namespace projecttree
