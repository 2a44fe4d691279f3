#pragma once
// The project's breakpoint file "debug" and bookmark file "bookmark": their format, their objects in memory and the
// walk through the bookmarks. Editors and the debug channel hear of changes through the signals.
#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

#include "formats/project/project_file.h"
#include "formats/project/project_root.h"

class DebugMarkFiles : public QObject {
    Q_OBJECT
public:
    // The lines of one script that the files hold.
    struct FileMarks {
        QVector<int> breakpoints;
        QVector<int> bookmarks;
    };
    // One entry of the bookmark list: a path inside the project folder and a 1-based line.
    struct Bookmark {
        QString file;
        int line = 0;
    };

    using QObject::QObject;

    // The project whose files the changes below go to; root is its folder as opened with the project, which the
    // writes go through.
    void setProject(const projectfile::Location& location, const ProjectRoot& root = ProjectRoot());

    // The key of an editor's file name: the name without the project name and its "/".
    QString fileKey(const QString& fileName) const;

    // Read the files into the objects; the breakpoint file's text, as read, goes to the debug channel.
    void loadDebugFile();
    // Also starts the bookmark walk again.
    void loadBookMarkFile();
    void debugChange(const QString& fileName, const QVector<int>& lines);
    void bookMarkChange(const QString& fileName, int n, bool ishave);
    // Bookmarks of one file moved with its text: from[i] is now on line to[i], or is gone when to[i] is 0. The
    // bookmark list keeps its order; a line left with two bookmarks keeps the first.
    void bookMarksMoved(const QString& fileName, const QVector<int>& from, const QVector<int>& to);
    // Empties the breakpoint file, the object and the channel, and tells the editors (the question before it is the
    // caller's).
    void deleteAllBreakpoints();

    // What the files of the project hold now for the script of a tab path (project name, "/", path in the project),
    // read from disk: each line once, in file order. Nothing for a file that is missing, links out of the project or
    // does not hold a JSON object.
    static FileMarks savedMarks(const projectfile::Location& project, const QString& tabPath);

    // The next entry of the bookmark list, in list order and starting again after the last. False when the list is
    // empty, or the entry has no line (the walk still moves past it).
    bool nextBookmark(Bookmark& mark);

    // A member's comma-separated line numbers, each once, in order.
    static QVector<int> storedLines(const QJsonObject& object, const QString& key);
    // The lines the bookmark file holds for a file key.
    QVector<int> bookmarkLines(const QString& key) const {
        return storedLines(bookMarkJson.value(QStringLiteral("data")).toObject(), key);
    }

    // The indented JSON form both files are written in.
    static QByteArray fileBytes(const QJsonObject& object);

    QJsonObject debugJson;
    QJsonObject bookMarkJson;

signals:
    // The breakpoint text the runtime is to read (empty: none).
    void breakpointsChanged(const QByteArray& text);
    // Every breakpoint was deleted: editors drop their marks.
    void breakpointsCleared();

private:
    void writeFile(const QString& path, const QByteArray& bytes) const;
    QString projectFolder;
    ProjectRoot root;
    int bookmarkIndex = 0;
};
