#pragma once
// Before a run, a debug start or an export: the folder "Data" beside the programs is thrown away, made again, filled
// with the open project's "resource" folder and every listed scene is compiled into its script.
#include <QJsonObject>
#include <QString>
#include <functional>

class ResourceStaging {
public:
    using Log = std::function<void(const QString&)>;

    struct Project {
        QString proPath;
        QString proName;
        QJsonObject proJson;
    };

    // `appFolder` is the folder of the programs (where "Data" goes); `logInfo` receives the output panel's lines.
    ResourceStaging(QString appFolder, Log logInfo);

    // Stages the project; refused with a log line while `exportRunning` is set, since an export reads "Data".
    // Symbolic links are never followed: a link in "Data" is removed itself, a link to a folder in "resource" is
    // copied as a link. False (after an error line) when a scene could not be compiled: the run or export must not go
    // on with missing or stale scene scripts.
    bool stageResources(const Project& project, bool exportRunning = false);

    QString dataFolder() const { return appFolder_ + QStringLiteral("/Data"); }

private:
    QString appFolder_;
    Log logInfo_;
};
