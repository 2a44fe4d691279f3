#pragma once
// The project's breakpoint file "debug" and bookmark file "bookmark", their objects in memory, and the copy of the
// breakpoints in the block "game_debug" for a running game.
#include <QJsonObject>
#include <QString>
#include <QVector>

class QSharedMemory;

class DebugMarkFiles {
public:
    // The project folder (proPath + "/" + proName), its name, and the block "game_debug" (may be null).
    void setProject(const QString& projectFolder, const QString& proName);
    void setDebugMemory(QSharedMemory* block) { debugMemory = block; }

    // The key of an editor's file name: the name without the project name and its "/".
    QString fileKey(const QString& fileName) const;

    void loadDebugFile();
    void loadBookMarkFile();
    void debugChange(const QString& fileName, const QVector<int>& lines);
    void bookMarkChange(const QString& fileName, int n, bool ishave);
    // Empties the breakpoint file, the object and the block (the question before it is the caller's).
    void deleteAllBreakpoints();
    // Writes the empty text into "game_debug" (when a project closes).
    void clearDebugMemory();

    // The indented JSON form both files are written in.
    static QByteArray fileBytes(const QJsonObject& object);

    QJsonObject debugJson;
    QJsonObject bookMarkJson;

private:
    void writeDebugMemory(const QByteArray& text);
    QString projectFolder;
    QString proName;
    QSharedMemory* debugMemory = nullptr;
};
