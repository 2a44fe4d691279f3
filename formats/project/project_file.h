#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "formats/project/scene_names.h"
#include "formats/project/text_file.h"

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

// The one value that says where a project lives: the folder that holds its project file. Everything that needs the
// folder, the project file or a tree path takes it from here; no path is built from the project's name.
struct Location {
    QString proName;     // the project file's name without ".gmp"
    QString proPath;     // the folder that holds the project folder
    QString folderName;  // the project folder's own name: the first part of every tree and tab path

    bool isEmpty() const { return proName.isEmpty() || proPath.isEmpty() || folderName.isEmpty(); }
    QString folder() const {
        return proPath.endsWith(QLatin1Char('/')) ? proPath + folderName : proPath + "/" + folderName;
    }
    QString projectFile() const { return folder() + "/" + proName + ".gmp"; }
    // The tree path (also tab path) of a path inside the project folder.
    QString treePath(const QString& inside) const { return folderName + "/" + inside; }
};
// A relative gmpPath counts from the working folder.
Location locationOf(const QString& gmpPath);

// Why the project file at gmpPath does not open, for the user: missing, unreadable or not a project file, with the
// path looked at. Empty when it reads as a project file in a folder of its own.
QString openFailureReason(const QString& gmpPath);

// The largest project file read, as for scripts: a larger one is refused before anything of it is read.
constexpr qint64 kMaxProjectFileBytes = qint64{32} << 20;
// "工程文件 <path> 有 <n> MB，超过工程文件的上限 32 MB": names a project file refused for its size.
QString tooLargeText(const QString& path, qint64 size);

// A project file holds at least what makes a project: its name ("proName", a string) and its file tree ("file", an
// object). Any other JSON object is no project file and is refused like text that does not parse.
bool isProject(const QJsonObject& project);

enum class ReadStatus {
    Ok,
    OpenFailed,   // missing, a folder, unreadable or larger than kMaxProjectFileBytes
    NotAnObject,  // the text is no JSON object, or no project's (see isProject); such a file is never rewritten
};
ReadStatus readProjectFile(const QString& path, QJsonObject& project);

enum class Settled { Ok, Unreadable, Changing };
// Reads the project file's text as readWithForm gives it, once it parses or two reads in a row give the same text: a
// text that does not parse is read again, past the caches of a network or FUSE mount, a few times over most of a second
// (another program may be writing it, or a size the mount cached may have cut the read short). Changing when it
// differed at every read; Unreadable as readWithForm fails (size set as it sets it).
Settled readSettledText(const QString& path, QByteArray& text, textfile::Form& form, qint64* size = nullptr);
// "工程文件 <path> 正在被其他程序修改（…）": a file that readSettledText found Changing.
QString changingText(const QString& path);

// Parses a project file's text as readWithForm gives it; false, with the parser's reason and its line, when it is no
// JSON object (a merge left conflict markers in it, say), or with notProjectReason() when it is an object that is no
// project's.
bool parseProjectText(const QByteArray& text, QJsonObject& project, QString* reason = nullptr);
QString notProjectReason();
// Why a project file's text at path is refused, for the user, path included; empty when it reads as a project file.
QString refusalText(const QString& path, const QByteArray& text);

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
