#pragma once
// Before a run, a debug start or an export: the folder "Data" beside the programs is thrown away, made again, filled
// with the open project's "resource" folder and every listed scene is compiled into its script.
#include <QJsonObject>
#include <QString>
#include <QStringList>

class QObject;
#include <functional>

#include "formats/project/project_file.h"
#include "formats/project/project_root.h"
#include "ide/projects/top_level_names.h"

class ResourceStaging {
public:
    using Log = std::function<void(const QString&)>;
    using LogLines = std::function<void(const QStringList&)>;

    struct Project {
        projectfile::Location location;
        QJsonObject proJson;
        // The project folder as opened with the project: the compiled scene scripts are written through it.
        ProjectRoot root{};
        // The project's scripts as the caller has read them, for the scene checks; the others are read from disk.
        KnownScripts known{};
    };

    // `appFolder` is the folder of the programs (where "Data" goes); `logInfo` receives the output panel's lines.
    ResourceStaging(QString appFolder, Log logInfo);

    // Stages the project; refused with a log line while `exportRunning` is set, since an export reads "Data".
    // "Data" never holds a link: a link in the old "Data" is removed itself, and a link in "resource" is copied as
    // what it points to when that lies inside the project folder. A link out of the project is refused. False, after
    // an error line, when any step failed (clearing, copying, a refused link, a scene that did not compile): the run
    // or export must not go on.
    bool stageResources(const Project& project, bool exportRunning = false);
    // The same on a worker thread, one staging after the other in the order asked, so that copying the resources
    // and compiling the scenes never hold the window. The log lines (to logLines, several at a time, when given) and
    // then done(result) arrive on the application's thread (where this is called), unless `context` is gone by then.
    void stageInBackground(const Project& project, bool exportRunning, QObject* context, std::function<void(bool)> done,
                           LogLines logLines = {}) const;
    // Runs then on the caller's thread once every staging asked for before has ended and reported.
    static void afterStagings(QObject* context, std::function<void()> then);

    QString dataFolder() const { return appFolder_ + QStringLiteral("/Data"); }

private:
    void fail(const QString& line) const;
    QString appFolder_;
    Log logInfo_;
};
