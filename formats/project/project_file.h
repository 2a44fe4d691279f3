#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "formats/project/scene_names.h"

// The project file (".gmp"): a UTF-8 JSON object with "proName", "file" (the root folder node: "n" lists a folder's
// entries in display order, "c" maps sub-folder names to their nodes) and "scene" ("name": the scene files in
// creation order, "path": scene file to class script).
namespace projectfile {

// True when name can stand for one entry of a folder: not empty, no "/" or "\", not "." or "..". Names from a project
// file that fail this are never turned into paths, so a downloaded project cannot reach outside its folder.
bool isPathComponent(const QString& name);

// True when every part is a path component (a relative path that stays inside its folder).
bool isSafeRelativePath(const QStringList& parts);

// True when name is a JavaScript identifier name: letters, digits, "_" and "$", Unicode letters and marks included,
// not starting with a digit or a mark. Reserved words pass: they are valid after "this.", as scene node names are used.
bool isScriptIdentifier(const QString& name);

// Name and location of the project whose project file is gmpPath: the name is the file name without its last four
// characters, the location the file's folder without its last (name length + 1) characters, so the project folder
// must bear the project name.
inline QString projectFolder(const QString& proPath, const QString& proName) {
    return proPath + "/" + proName;
}
inline QString projectFilePath(const QString& proPath, const QString& proName) {
    return projectFolder(proPath, proName) + "/" + proName + ".gmp";
}

// The one value that says where the open project is; everything that needs its folder or its project file takes it
// from here rather than joining the parts again.
struct Location {
    QString proName;
    QString proPath;

    bool isEmpty() const { return proName.isEmpty() || proPath.isEmpty(); }
    QString folder() const { return projectFolder(proPath, proName); }
    QString projectFile() const { return projectFilePath(proPath, proName); }
};
// A relative gmpPath counts from the working folder.
Location locationOf(const QString& gmpPath);

// Why the project file at gmpPath does not open, for the user: missing, unreadable or not a project file, with the
// path looked at. Empty when it reads as a project file of a folder that bears the project's name.
QString openFailureReason(const QString& gmpPath);

enum class ReadStatus {
    Ok,
    OpenFailed,   // missing, a folder, or unreadable
    NotAnObject,  // the text is not a JSON object; such a file must never be rewritten
};
ReadStatus readProjectFile(const QString& path, QJsonObject& project);

// Parses a project file's text as readWithForm gives it; false, with the parser's reason and its line, when it is no
// JSON object (a merge left conflict markers in it, say).
bool parseProjectText(const QByteArray& text, QJsonObject& project, QString* reason = nullptr);

// The text of project for a file that held before: before with only the changed members and elements edited in
// place, laid out like their neighbours (see jsontext::edited); Qt's form of project only when before does not
// read as JSON.
QByteArray projectText(const QJsonObject& project, const QByteArray& before);

// Writes the whole object in Qt's indented form (four spaces, sorted keys), atomically. False keeps the old file.
bool saveProjectFile(const QString& path, const QJsonObject& project);

// How a missing "scene" member was added by addSceneMember.
enum class SceneAdded {
    Rewritten,     // the file was saved in the indented form: nothing in it but the layout changed
    Inserted,      // re-serialising would have altered the file's content, so the member was inserted into its text
    InMemoryOnly,  // neither was safe (or the write failed): the file is left alone
};
// Adds "scene": {} to project, read from the file at path, and to the file itself without changing anything else in
// it: text that Qt's JSON writer would not reproduce (invalid UTF-8, integers beyond 2^53, a byte-order mark, ...)
// stays byte for byte.
SceneAdded addSceneMember(const QString& path, QJsonObject& project);

// The first project file of a new project, compact, members in the order "proName", "file", "scene"; the name is
// JSON-escaped. For Demo: {"proName":"Demo","file":{"n":["main.js"]},"scene":{}}
QByteArray newProjectText(const QString& name);

// The three edits of a folder node. Each returns the changed copy of node; entries at the root are added by callers.
// Adds name to the folder reached from node by folderParts (at least one part): after the leading folders, before the
// first file; a name without ".js" is a folder and gets an empty node under "c" unless it has one. No edit adds an
// empty "n" or "c" that a node did not have.
QJsonObject addToFileTree(const QString& name, QStringList folderParts, QJsonObject node);
// Renames the entry reached by itemParts (the folders, then the entry's current name); only the first occurrence in
// "n" changes and a folder's node moves to the new key.
QJsonObject renameInFileTree(const QString& newName, QStringList itemParts, QJsonObject node);
// Removes the first occurrence of the entry reached by itemParts and its node under "c"; name is unused (the entry is
// found through itemParts alone). Files on disk are not touched.
QJsonObject removeFromFileTree(const QString& name, QStringList itemParts, QJsonObject node);

}  // namespace projectfile
