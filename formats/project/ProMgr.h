#pragma once
#include <QByteArrayList>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <string>

#include "formats/project_loader.h"

// Joins a project's scripts into one program for the exporters: the scripts compiled from the scenes in the order
// of "scene"/"name", the project tree's scripts depth-first (every "main.js" skipped), then the project's "main.js".
// Records for every joined file the lines it occupies (the line map: key -> "first,last").
class ProMgr : public QObject {
    Q_OBJECT
public:
    explicit ProMgr(QObject* parent = nullptr);
    ~ProMgr() override;

    // The process-wide object; it lives until the process ends.
    static ProMgr* instance();

    // Rebuilds the script, the line map and the project name from the project file at gmpPath. Failures show as a
    // shorter or empty script; a path that does not end with ".gmp" changes nothing.
    void loadPro(const QString& gmpPath, ProjectScriptSet scripts = ProjectScriptSet::All);
    // Puts the scene scripts of `scenes` (a load of ProjectScriptSet::Scenes) before what this load of the others
    // (ProjectScriptSet::Others) joined, as one load of all would have joined them, with the notices, failures and
    // limit of both.
    void addScenes(const ProMgr& scenes);
    // What addScenes(scenes) would leave as the failure (empty when none), and whether the two would be too large
    // together; changes neither.
    QString failureWith(const ProMgr& scenes, bool& tooLargeTogether) const;
    QString getScript() const { return QString::fromUtf8(getScriptUtf8()); }
    // The same text as UTF-8, as joined (no conversion).
    QByteArray getScriptUtf8() const { return scriptParts().join(); }
    // The same text in place, in the parts that make it (the scene scripts added to the others, then those), valid
    // while this object lives and loads nothing else: an export's 10 MB script is not copied again.
    QByteArrayList scriptParts() const;
    // The text this load joined for the tree script or "main.js" at relative ("lib/x.js"), as the game reads it
    // (UTF-8, CR LF as LF, no byte-order mark), in place: valid while this object lives and loads nothing else.
    // False when this load joined no such file.
    bool scriptText(const QString& relative, QByteArray& text) const;
    // At least as many as the joined text has LF bytes: its lines as JavaScript ends them.
    qint64 lineEnds() const { return lineCounter - 1; }
    QString getProName() const { return proName; }
    QJsonObject getLineMap() const { return lineMap; }

    // The line of the joined script for line `line` of the file under key, or -1.
    int getScriptLine(const QString& key, int line) const;
    // The line within its file and the file's path (project name + "/" + key) for a line of the joined script; an
    // empty path (and -1) when no file holds the line.
    QPair<int, QString> getFileLine(int line) const;

    // The longest script the runtime can run: its engine's longest string, less room for the prelude. A project that
    // joins to more gives an empty script (never a truncated one) and the warning "Script too large".
    static constexpr int kMaxScriptLength = (1 << 29) - 64;
    void setMaxScriptLength(int length) { maxScriptLength = length; }
    bool isTooLarge() const { return tooLarge; }
    // Lines for the output panel about scripts read as GBK or too large for the editor, each naming its file.
    QStringList getNotices() const { return notices; }
    // Why no program can be made of the project (a script that is neither UTF-8 nor GBK, or holds a NUL byte, named
    // with its file and line; one larger on disk than the longest script; a line for each listed script that does not
    // open); empty when none. The script is then empty.
    QString getFailure() const { return failure; }

    // The line a load fails with for the first script it would join from the file node that is larger on disk than
    // the longest script, found by its size alone; empty when there is none. A run refuses such a script with it too.
    static QString oversizedScript(const QString& projectFolder, const QJsonObject& fileNode);

    // Deletes a folder with its content; symbolic links are removed themselves, never followed.
    static void removeDir(const QString& path);

    // The exporters' line for something the project's reading met.
    static QString issueLine(const ProjectIssue& issue);

private:
    class Sink;

    // Forgets the joined script and everything read with it.
    void dropScript();

    std::string scenePart;    // UTF-8: the scene scripts addScenes put before script
    std::string script;       // UTF-8
    qint64 scriptLength = 0;  // in UTF-16 units, as the engine counts
    QJsonObject lineMap;
    QHash<QString, QPair<size_t, size_t>> textAt;  // in script: offset and size of each tree script and main.js
    int lineCounter = 1;
    QString proName;
    int maxScriptLength = kMaxScriptLength;
    bool tooLarge = false;
    QStringList notices;
    QString failure;
};
