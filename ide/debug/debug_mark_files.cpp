/*
 * Keeps the project's breakpoint and bookmark files, with a JSON object for each. setProject picks
 * the folder and root, the load calls fill the objects, and each change edits an object and
 * rewrites its whole file as indented JSON. Breakpoints are one member per file key holding
 * comma-separated lines, and each change to them is also emitted as the text a game reads.
 * Bookmarks are held twice: per key under "data", and as the ordered "arr" of "key,line" entries
 * that nextBookmark walks. savedMarks reads from disk and leaves the objects alone.
 */
#include "ide/debug/debug_mark_files.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStringList>

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/project_root.h"
#include "formats/project/text_file.h"

// Both files are entries of the project folder: a link out of it is neither read nor written through.
void DebugMarkFiles::writeFile(const QString& path, const QByteArray& bytes) const {
    // With no open root nothing is written; either failure is only logged, and the object keeps
    // the change.
    if (!root.isOpen() || !textfile::writeFile(path, bytes, &root)) qDebug().noquote() << QStringLiteral("写文件失败");
}

namespace {

// opened is false when the path lies outside the folder's bounds or cannot be read; text that is
// not a JSON object still counts as opened and gives an empty object.
QJsonObject readObject(const QString& folder, const QString& path, QByteArray* bytes, bool& opened) {
    QByteArray text;
    opened = ProjectBounds(folder).contains(path) && boundedfile::read(path, text) == boundedfile::Read::Ok;
    if (!opened) return QJsonObject();
    text.replace("\r\n", "\n");
    if (bytes) *bytes = text;
    return QJsonDocument::fromJson(text).object();
}

// A file's text up to its first NUL, as an object.
QJsonObject readUpToNul(const QString& path, bool& opened) {
    QByteArray bytes;
    opened =
        ProjectBounds(QFileInfo(path).path()).contains(path) && boundedfile::read(path, bytes) == boundedfile::Read::Ok;
    if (!opened) return {};
    bytes.replace("\r\n", "\n");
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) bytes.truncate(nul);
    // The round trip through QString turns invalid UTF-8 into replacement characters before
    // parsing.
    return QJsonDocument::fromJson(QString::fromUtf8(bytes).toUtf8()).object();
}

}  // namespace

// Parts are split at commas; empty parts are skipped and a non-numeric part counts as 0. For
// ",5,3,5" the result is [5, 3].
QVector<int> DebugMarkFiles::storedLines(const QJsonObject& object, const QString& key) {
    QVector<int> lines;
    const auto member = object.constFind(key);
    if (member == object.constEnd()) return lines;
    const QString text = member.value().toString();
    QSet<int> seen;  // a file may hold hundreds of thousands of lines
    int start = 0;
    while (start <= text.size()) {
        int comma = text.indexOf(QLatin1Char(','), start);
        if (comma < 0) comma = text.size();
        if (comma > start) {
            const int line = text.midRef(start, comma - start).toInt();
            if (!seen.contains(line)) {
                seen.insert(line);
                lines.push_back(line);
            }
        }
        start = comma + 1;
    }
    return lines;
}

void DebugMarkFiles::setProject(const projectfile::Location& location, const ProjectRoot& opened) {
    // No project, no folder: the files then go nowhere.
    projectFolder = location.isEmpty() ? QString() : location.folder();
    // The root opened with the project is reused only when it is open on this same folder;
    // otherwise one is opened here.
    root = location.isEmpty()                               ? ProjectRoot()
           : opened.isOpen() && opened.folder() == QDir::cleanPath(QFileInfo(projectFolder).absoluteFilePath())
               ? opened
               : ProjectRoot(projectFolder);
}

QString DebugMarkFiles::fileKey(const QString& fileName) const {
    // A tab path less its first part, the project folder's name.
    const int slash = fileName.indexOf(QLatin1Char('/'));
    // "game/scripts/a.lua" gives "scripts/a.lua"; a name without a slash, or like "game/" with
    // nothing after it, stays whole.
    return slash >= 0 && slash + 1 < fileName.size() ? fileName.mid(slash + 1) : fileName;
}

QByteArray DebugMarkFiles::fileBytes(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented) + "\n";
}

void DebugMarkFiles::loadDebugFile() {
    QByteArray bytes;
    bool opened = false;
    debugJson = readObject(projectFolder, projectFolder + "/debug", &bytes, opened);
    // A project without the file has no breakpoints: those of the project open before must not reach its games.
    if (!opened) {
        emit breakpointsChanged(QByteArray());
        return;
    }
    const int end = bytes.indexOf('\0');
    emit breakpointsChanged(end < 0 ? bytes : bytes.left(end));
}

void DebugMarkFiles::loadBookMarkFile() {
    // The walk goes back to the first entry of the newly read list.
    bookmarkIndex = 0;
    bool opened = false;
    bookMarkJson = readObject(projectFolder, projectFolder + "/bookmark", nullptr, opened);
}

void DebugMarkFiles::debugChange(const QString& fileName, const QVector<int>& lines) {
    QStringList numbers;
    for (int line : lines) numbers << QString::number(line);
    debugJson.insert(fileKey(fileName), numbers.join(','));
    const QByteArray bytes = fileBytes(debugJson);
    writeFile(projectFolder + "/debug", bytes);
    emit breakpointsChanged(bytes);
}

void DebugMarkFiles::bookMarkChange(const QString& fileName, int n, bool ishave) {
    const QString key = fileKey(fileName);
    const QString num = QString::number(n);
    const QString entry = key + "," + num;
    QJsonArray arr = bookMarkJson.value(QStringLiteral("arr")).toArray();
    QJsonObject files = bookMarkJson.value(QStringLiteral("data")).toObject();
    // An empty or missing member splits into one empty part, so adding 7 to it stores ",7", with a
    // leading comma.
    QStringList list = files.value(key).toString().split(',');
    if (ishave) {
        if (!list.contains(num)) list << num;
        if (!arr.contains(entry)) arr.append(entry);
    } else {
        list.removeOne(num);
        // The loop runs backwards so that removeAt does not shift entries still to be checked;
        // every copy of the entry goes.
        for (int i = arr.size() - 1; i >= 0; --i) {
            if (arr.at(i).toString() == entry) arr.removeAt(i);
        }
    }
    files.insert(key, list.join(','));
    bookMarkJson.insert(QStringLiteral("arr"), arr);
    bookMarkJson.insert(QStringLiteral("data"), files);
    writeFile(projectFolder + "/bookmark", fileBytes(bookMarkJson));
}

void DebugMarkFiles::bookMarksMoved(const QString& fileName, const QVector<int>& from, const QVector<int>& to) {
    QHash<int, int> moved;  // all at once: line 5 may move to 6 while 6 moves to 7
    for (int i = 0; i < from.size() && i < to.size(); ++i) moved.insert(from.at(i), to.at(i));
    const auto newLine = [&moved](int line) { return moved.value(line, line); };
    const QString key = fileKey(fileName);
    QJsonObject files = bookMarkJson.value(QStringLiteral("data")).toObject();
    // Empty parts (the leading comma of the first bookmark) stay as they are.
    QStringList list;
    QSet<QString> listed;
    const auto keep = [&list, &listed](const QString& part) {
        if (part.isEmpty()) {
            list << part;
        } else if (!listed.contains(part)) {
            listed.insert(part);
            list << part;
        }
    };
    for (const QString& part : files.value(key).toString().split(',')) {
        bool number = false;
        const int old = part.toInt(&number);
        // Parts that are not numbers, or whose line did not move, are kept; a moved part survives
        // only with a positive new line, so 5 moved to 0 is dropped.
        if (!number || !moved.contains(old)) {
            keep(part);
            continue;
        }
        const int line = moved.value(old);
        if (line > 0) keep(QString::number(line));
    }
    files.insert(key, list.join(','));
    const QString prefix = key + ",";
    QJsonArray arr;
    QSet<QString> entries;
    for (const QJsonValue& value : bookMarkJson.value(QStringLiteral("arr")).toArray()) {
        QString entry = value.toString();
        // Only entries of this key whose last comma ends the prefix are renumbered; the others
        // pass through, deduplicated too.
        if (entry.startsWith(prefix) && entry.lastIndexOf(',') == prefix.size() - 1) {
            const int line = newLine(entry.mid(prefix.size()).toInt());
            if (line <= 0) continue;
            entry = prefix + QString::number(line);
        }
        // The first copy wins: with 5 moved to 6, ["k,5", "k,6"] becomes ["k,6"].
        if (entries.contains(entry)) continue;
        entries.insert(entry);
        arr.append(entry);
    }
    bookMarkJson.insert(QStringLiteral("arr"), arr);
    bookMarkJson.insert(QStringLiteral("data"), files);
    writeFile(projectFolder + "/bookmark", fileBytes(bookMarkJson));
}

void DebugMarkFiles::deleteAllBreakpoints() {
    // The file is left holding a newline, which later reads as an empty object.
    writeFile(projectFolder + "/debug", QByteArray("\n"));
    debugJson = QJsonObject();
    emit breakpointsChanged(QByteArray());
    emit breakpointsCleared();
}

DebugMarkFiles::FileMarks DebugMarkFiles::savedMarks(const projectfile::Location& project, const QString& tabPath) {
    FileMarks marks;
    const int slash = tabPath.indexOf(QLatin1Char('/'));
    if (slash < 0 || slash + 1 >= tabPath.size()) return marks;
    const QString key = tabPath.mid(slash + 1);
    bool opened = false;
    const QJsonObject breakpoints = readUpToNul(project.folder() + QStringLiteral("/debug"), opened);
    if (opened) marks.breakpoints = storedLines(breakpoints, key);
    const QJsonObject bookmarks = readUpToNul(project.folder() + QStringLiteral("/bookmark"), opened);
    // Bookmark lines sit in the "data" object, breakpoint lines at the top level.
    if (opened && bookmarks.contains(QStringLiteral("data")))
        marks.bookmarks = storedLines(bookmarks.value(QStringLiteral("data")).toObject(), key);
    return marks;
}

bool DebugMarkFiles::nextBookmark(Bookmark& mark) {
    if (bookmarkIndex < 0) bookmarkIndex = 0;
    const QJsonArray marks = bookMarkJson.value(QStringLiteral("arr")).toArray();
    if (marks.isEmpty()) return false;
    if (bookmarkIndex >= marks.size()) bookmarkIndex = 0;
    // With three entries, successive calls read entries 0, 1, 2, then 0 again; the index moves
    // before the entry is parsed.
    const QString entry = marks.at(bookmarkIndex++).toString();
    const int comma = entry.lastIndexOf(QLatin1Char(','));
    if (comma < 0) return false;
    mark.file = entry.left(comma);
    // The file is what precedes the last comma; a non-numeric line gives 0.
    mark.line = entry.mid(comma + 1).toInt();
    return true;
}
