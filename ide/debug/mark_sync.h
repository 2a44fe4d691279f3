#pragma once
// Breakpoints and bookmarks across unsaved edits: the project's mark files hold the marks of the text on disk, a
// running game receives the lines its own code has, and editors show marks that follow their edits.
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>
#include <functional>

class DebugMarkFiles;

// What the marks need of one open script tab.
struct OpenScript {
    QString tabPath;
    QVector<int> breakpoints;       // in the editor's text
    std::function<QString()> text;  // the editor's text, taken only when needed
};

class MarkSync : public QObject {
    Q_OBJECT
public:
    explicit MarkSync(DebugMarkFiles& files, QObject* parent = nullptr);

    std::function<QVector<OpenScript>()> openScripts;
    std::function<bool()> gameRunning;
    // The text a tab path's file holds on disk; false when it cannot be read.
    std::function<bool(const QString& tabPath, QString& text)> diskText;

    // A breakpoint was toggled in an editor whose text is text; lines are all its breakpoints there. The file takes
    // the toggle on the line the saved text has; a line the saved text lacks waits for the save.
    void breakpointsToggled(const QString& tabPath, const QString& text, const QVector<int>& lines);
    void bookmarkToggled(const QString& tabPath, const QString& text, int line, bool set);
    // An editor's text was written to its file, which held oldText: the files take the editor's marks.
    void scriptWritten(const QString& tabPath, const QString& oldText, const QString& text,
                       const QVector<int>& breakpoints, const QVector<int>& bookmarks);
    // A game is about to start on the files as they are now.
    void gameStarting();
    // The line of an editor's text that holds a line of the code the game runs (the line itself when no match).
    int editorLine(const QString& tabPath, const QString& text, int runLine);

public slots:
    // The breakpoint text of the files changed.
    void filesChanged(const QByteArray& text);
    // Edits moved breakpoints or a tab closed: the running game's lines are composed again.
    void refresh();

signals:
    // The breakpoints a running game is to read.
    void breakpointText(const QByteArray& text);
    void notice(const QString& line);

private:
    // What the running game has of a file: its text when the game started, or the text on disk.
    bool runText(const QString& tabPath, QString& text) const;
    // The files' text, or while a game runs code older than the editors', its lines of the marked statements.
    QByteArray compose();
    void send(const QByteArray& text, bool always);

    DebugMarkFiles& files;
    QByteArray fileText;               // the files' breakpoint text
    QHash<QString, QString> runTexts;  // by tab path, for files saved since the game started
    QSet<QString> reported;            // marks said to be missing from the running code
    QByteArray sent;
};
