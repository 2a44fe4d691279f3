#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "formats/project/project_file.h"
#include "formats/project/project_root.h"
#include "ide/projects/project_tree.h"

// The open project: its project file's object, where it lives, and the file paths of its tab paths. A tab path is the
// project folder's name, "/", and a path inside the project folder; proPath + "/" + a tab path is the file.
class ProjectSession {
public:
    QJsonObject proJson;
    QString proName;
    QString proPath;
    QString folderName;      // the project folder's own name (see projectfile::Location)
    bool proLoaded = false;  // the last open or create read the project file and built its tree
    QString givenPath;       // the project file's path as the user gave it to the last open, for its errors
    // The project folder as opened by the last load: every write below it goes through this handle.
    ProjectRoot root;

    bool isOpen() const { return !proName.isEmpty(); }
    // Takes name and location from the project file's path; nothing is read yet.
    void setLocation(const QString& gmpPath);
    // Forgets where the project is; proJson stays until the next load replaces it.
    void clear();
    // Takes the project file as just re-read from disk by a search, on the GUI thread, in place of proJson.
    void takeProjectFile(const QJsonObject& project) { proJson = project; }

    projectfile::Location location() const { return {proName, proPath, folderName}; }
    QString folder() const;
    QString projectFilePath() const;
    // The file of a tab path, or empty when the path is not a file of this project: a part that is not a single path
    // component, or a symbolic link on the way that resolves outside the project folder.
    QString filePath(const QString& tabPath) const;
    // The file of a tab path that is itself a link, in a folder of the project, to a file outside it; empty otherwise.
    QString linkedOutFile(const QString& tabPath) const;
    // False for a path below the project folder that resolves outside it; paths elsewhere are the user's own choice.
    bool mayWrite(const QString& path) const;
    // False for an entry whose folder resolves outside the project folder; a link itself may always go.
    bool mayRemove(const QString& path) const;

    // Why the project file at gmpPath cannot be opened ("打开工程失败！" and the reason), checked before anything of
    // the open project is given up; empty when it can.
    static QString openRefusal(const QString& gmpPath);
    // Reads the project file into proJson and builds the tree; currentFile receives the first script when empty.
    // makeFolders: the missing "scene" and "resource" folders are made (a batch job leaves the project as it is).
    projecttree::LoadResult load(QString& currentFile, bool makeFolders = true);
    // The message of a failed load.
    QString loadFailureText(projecttree::LoadResult::Status status) const;

    // Applies edit to the project file as it is on disk now and writes the result into the file's text in place (only
    // the changed entries' lines differ; byte-order mark and line breaks stay), unless its content stays the same;
    // proJson takes the result. False when edit declines, or with error set when the file cannot be read, does not
    // parse (it is never written then) or cannot be written.
    bool change(const std::function<bool(QJsonObject& project)>& edit, QString* error);
    // Why a change would be refused now (the file cannot be read, does not parse or cannot be opened for writing), for
    // the output panel; empty when it would not.
    QString changeRefusal() const;

    enum class DiskFile { Same, Reloaded, Broken, StillBroken };
    // Takes in the project file as it is on disk: proJson follows a content changed outside the IDE (Reloaded); a file
    // that cannot be read or does not parse leaves proJson as it is and sets error (Broken when that is new).
    DiskFile takeDiskFile(QString* error);

    // Edits of the "file" tree (see projectfile); each returns the changed node.
    static QJsonObject addToFileTree(const QString& name, const QStringList& folderParts, const QJsonObject& node);
    static QJsonObject renameInFileTree(const QString& newName, const QStringList& itemParts, const QJsonObject& node);
    static QJsonObject removeFromFileTree(const QString& name, const QStringList& itemParts, const QJsonObject& node);

private:
    // The project file's bytes as the IDE last read or wrote them: its own writes are no outside change.
    QByteArray diskBytes;
    bool diskBroken = false;
    // The project file's content as load, change or takeDiskFile last took it, which the tree shows.
    QJsonObject diskProject;
};
