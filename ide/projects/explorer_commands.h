#pragma once
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "ide/projects/project_file_watch.h"

class ProjectSession;

// What the explorer commands need of the window: its prompts and boxes, the tree rebuild and the tabs.
struct ExplorerHost {
    // Name prompt (title, label); empty when cancelled.
    std::function<QString(const QString& title, const QString& label)> askName;
    // Warning box titled "警告" with the text.
    std::function<void(const QString& text)> warn;
    // "新建文件失败", parented to the window.
    std::function<void()> newFileFailed;
    // Yes/No question; true on Yes.
    std::function<bool(const QString& text)> confirm;
    // Folder picker; empty when cancelled.
    std::function<QString()> pickFolder;
    // File picker (caption, start folder, filter); empty when cancelled.
    std::function<QString(const QString& caption, const QString& folder, const QString& filter)> pickFile;
    // Hands a URL to the desktop.
    std::function<void(const QUrl& url)> openUrl;
    // A line for the output panel.
    std::function<void(const QString& line)> log;
    // Rebuilds the tree from the project file and the disk; makes the root row current.
    std::function<void()> loadProTree;
    std::function<void(const QString& tabPath)> openFileTab;
    std::function<void(const QString& tabPath)> openSceneTab;
    std::function<void(const QString& tabPath)> openImageTab;
    // A file or folder moved from one tab path to another: open tabs at or below it follow.
    std::function<void(const QString& oldTabPath, const QString& newTabPath)> moveTabs;
    // Runs the function once the project's scripts are parsed for the names, off the window's thread; unset: at once.
    std::function<void(const QStringList&, std::function<void()>)> whenScriptsParsed;
};

// The commands of the project tree: create, rename, delete and import scripts, scenes, folders and resources, and
// the opening of a row. They act on currentTreeIndex, change the disk and the project file, and rebuild the tree.
class ExplorerCommands {
public:
    // currentFile: the window-title name of the script in front (emptied when its file is deleted).
    ExplorerCommands(ProjectSession& session, QString& currentFile, ExplorerHost host);

    // The row the commands act on; persistent, so it turns invalid when the tree it belongs to is replaced.
    QPersistentModelIndex currentTreeIndex;
    // The project file on disk, which the tree follows.
    ProjectFileWatch projectFile;

    void onNewFileAction();
    void onNewSceneFile();
    void onNewJsFolderAction();
    void changeNameJsFile();
    void deleteJsFile();
    void deleteResFile();

    void onAddJsFile();
    void onAddJsFolderAction();
    void addAssetsFile();
    void on_btNewImg_click();
    void onAddResFolderAction();
    // Registers the folder name below folderParts and what copyFolderIn reported copied into it.
    QJsonObject importJsFolder(const QString& name, const QStringList& folderParts,
                               const QList<QPair<QString, bool>>& copied, QJsonObject node);

    // Removes a file or a folder with all in it below the project through its folder handle; a link out of the
    // project is refused with a line. Elsewhere (no project's folder) by path.
    // currentFile is forgotten when its file goes.
    bool removeTree(const QString& path);

    // Opens the row: a scene file in a scene tab, a resource file with the desktop, a script in an editor tab, an
    // image below "assets" in an image tab.
    void openItem(const QModelIndex& index);
    // Shows the folder of the current row in the file browser.
    void onOpenExpolerAction();

    // True when name may be typed for a new or renamed file or folder: one path component, none of the characters
    // that Windows refuses in file names.
    static bool isPortableName(const QString& name);
    // The new-file rule: keeps a name that ends in ".js" after at least one character, else appends ".js".
    static QString withJsExtension(const QString& name);

private:
    // Tree path of the current row, or empty when there is none or it must not become a path.
    QString treePath() const;
    // treePath, and also a row shown as leading out of the project when it is a link itself below rows of the
    // project's own: delete and rename act on that link alone.
    QString entryPath() const;
    // The current row's folder (the row's path without a script's own name), from the project name on.
    QString targetFolder() const;
    QJsonObject fileNode() const;
    // Applies edit to the project file as it is on disk now (see ProjectSession::change); a refusal is said in the
    // output panel. False when nothing was changed.
    bool changeProject(const std::function<bool(QJsonObject& project)>& edit);
    // changeProject on the "file" node.
    bool changeFileNode(const std::function<QJsonObject(const QJsonObject& node)>& edit);
    // False, after a red line, when the project file could take no change now: nothing is made on disk then.
    bool projectFileTakesChanges();
    // Registers name in the folder below the project folder; at the root it is appended to "n".
    QJsonObject registerFile(const QString& name, const QStringList& folderParts, QJsonObject node) const;
    // True (after a warning) when importing source would copy it into itself.
    bool importsIntoItself(const QString& source, const QString& destination) const;
    // A line for an entry that turned out to be a link out of the project.
    void refuseLink(const QString& path) const;
    // Makes the new folder below the project; false after a warning when it is there already or cannot be made.
    bool makeProjectFolder(const QString& folder);
    // Copies the folder source into destination below the project (see ProjectRoot::copyTreeIn), with a line for each
    // link refused. copied receives each file and folder placed, as its path inside source; kept those of its files
    // whose name was taken in destination already (kept as they were).
    bool copyFolderIn(const QString& source, const QString& destination, bool resources,
                      QList<QPair<QString, bool>>* copied, QStringList* kept = nullptr);
    QJsonObject sceneObject() const;
    QJsonArray sceneNames() const;
    // The second half of onNewSceneFile, once the scripts are parsed: makes the scene name in the folder target.
    void newScene(const QString& name, const QString& target);
    // Why a new scene called name cannot be made, or empty: one of its classes is declared already by a listed scene
    // or at the top level of a listed script.
    QString declaredElsewhere(const QString& name) const;
    // The files removed with the scene entry: the scene file and the compiled script where they are files (or links)
    // the project may remove; none for an entry that is no single path component.
    QStringList sceneFilesRemoved(const QString& entry) const;
    // The scene file of entry, below the project folder.
    QString sceneFile(const QString& entry) const;
    // Adds a file from outside into the current folder; assets go to the root's "img" list instead.
    void addOutsideFile(bool asset);

    ProjectSession& session;
    QString& currentFile;
    ExplorerHost host;
};
