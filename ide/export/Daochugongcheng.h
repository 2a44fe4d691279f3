#pragma once
// The export worker: one object per export, moved to a thread of its own, whose job slot copies the template, the
// staged resources and the project's script into the export folder and ends with runend.
#include <QByteArrayList>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class ProMgr;

class Daochugongcheng : public QObject {
    Q_OBJECT
public:
    explicit Daochugongcheng(QObject* parent = nullptr);
    ~Daochugongcheng() override;

    void setPaths(const QString& projectFile, const QString& exportFolder);
    void setReleaseConfig(const QString& appName, const QString& packageName, const QString& versionName,
                          int versionCode, const QString& keystorePath, const QString& keyAlias,
                          const QString& keyPassword, const QString& orientation, const QString& iconPath,
                          const QString& splashPath);
    // The folder that holds the templates ("CreateExe", "CreateHtml", "CreateWeixin") and the staged "Data"; the
    // IDE's own folder unless set.
    void setAppFolder(const QString& folder) { appFolder = folder; }
    // The project's scripts other than the scene scripts, loaded (ProjectScriptSet::Others) and checked before the
    // staging; the job then reads only the scene scripts the staging compiled. Without them the job loads all.
    void setLoadedScripts(std::shared_ptr<ProMgr> scripts) { loadedScripts = std::move(scripts); }
    bool isRunning() const { return busy.load(); }

    // Recursive copy: a file named "Corvex" lands as "run", Windows executables (".exe") are left out, a file already
    // there is kept (a warning), a link is copied as what it names inside src and refused otherwise. Failed copies
    // are reported through sendMsg.
    bool copyDirectory(const QString& src, const QString& dst);
    // Appends one line per file of `folder`, its path relative to the folder's parent (so "Data/img/a.png" for the
    // export's "Data"), sorted by name, folders after files. Links are not followed.
    void collectAssets(const QString& folder);

    // The texts the web and WeChat jobs write around the project script. The web page's script also lists where each
    // file of the line map (ProMgr's) lies in it, under the project's name, for the engine's error lines.
    // UTF-8 in and out; the parts are the texts before the script, the script itself and the text after it.
    static QByteArray webScript(const QByteArray& script, const QJsonObject& lineMap = QJsonObject(),
                                const QString& projectName = QString());
    static QByteArrayList webScriptParts(const QByteArray& script, const QJsonObject& lineMap,
                                         const QString& projectName);
    static QByteArray weixinScript(const QByteArray& script);
    // The mini game's game.json for landscape.
    static QByteArray landscapeGameJson();
    // The JSON object text with "appid" set, indented; false (why set) when it is no JSON object.
    static bool withAppId(const QByteArray& text, const QString& appid, QByteArray& out, QString* why = nullptr);
    static QByteArrayList weixinScriptParts(const QByteArray& script);
    // Where each file of the line map lies in a text whose project script starts after `linesBefore` lines, named
    // "<project>/<path inside the project>": [[first, end, name], ...] in line order, end excluded, as compact JSON.
    // Empty for an empty map.
    static QByteArray lineTable(const QJsonObject& lineMap, const QString& projectName, int linesBefore);

    QString assetList;
    // Read by the GUI thread while the job runs.
    std::atomic_bool busy{false};
    // Set by the GUI thread: the Android job ends its tool and returns as soon as it can.
    std::atomic_bool stopRequested{false};
    QString exportFolder;
    QString projectFile;
    QString appName;
    QString packageName;
    QString versionName;
    int versionCode = 1;
    QString keystorePath;
    QString keyAlias;
    QString keyPassword;
    QString orientation;
    QString iconPath;
    QString splashPath;
    bool release = false;
    QString keystoreTarget;
    // The mini game's finishing, done by runWeixin: the landscape game.json and the id in project.config.json.
    bool weixinLandscape = false;
    QString weixinAppId;
    // Time limits of the Android and keystore jobs' tools; tests shorten them.
    int keytoolPolls = 451;  // 100 ms each
    int createTimeoutMs = 60000;
    int platformTimeoutMs = 600000;
    int buildTimeoutMs = 1800000;

    // Writes the forced orientation into the page of the Android web content; false when it was not rewritten.
    bool injectOrientation(const QString& page);
    // False, after an error line naming them, when files of the engine's browser build are missing from the template
    // `templateName` of the application folder.
    bool engineReady(const QString& templateName, const QStringList& files);
    static const QStringList kPageEngine;

signals:
    void runend(bool b);
    void sendMsg(QString msg);

public slots:
    void run();
    void runWeb();
    void runWeixin();
    void runAndroid();
    void runAndroidKey();
    bool runAndroid_MoveWebToMyAppWWW();
    // True when the package reached the export folder.
    bool runAndroid_MoveApkToCreateAndroid();

private:
    // The folder set with setAppFolder, else the IDE's own.
    QString appsFolder() const;
    // The project's script, with a line in the output panel for each notice (a script read as GBK, say). Null, after
    // a line naming the script, when the project has a script no program can run.
    std::shared_ptr<ProMgr> loadScript();
    // The project's name as the IDE's editor and the runtime name its files: the project folder's name.
    QString projectName() const;
    // The web page's script of the project in parts (webScriptParts with its line map); false as loadScript.
    bool loadWebScript(QByteArrayList& parts);
    // Opens the export folder once for the job (outputFd), the folder the kernel finds at its path: made anew with
    // the job's record in it, an earlier export of this project of the same kind removed first, or with keepContents
    // (the Android package's folder) opened as it is. Anything else at that name (another project's export, a folder
    // that cannot be told to be this project's, a link, another user's folder) is refused with a line and nothing
    // is removed or written. `templateName` names the kind of a job that makes its folder anew. False after an
    // error line.
    bool openOutput(bool keepContents, const QString& templateName = QString());
    // Whether the folder open at fd is an earlier export of this project of the kind being opened: its record says
    // so, or (made before exports left records) it holds nothing but what that kind writes and its script is the one
    // the job writes now. Else `refusedEarlier` says what it is.
    bool isEarlierExport(int fd);
    // Sets the script the job writes into its folder as `name`, in parts (which stay alive while the folder opens).
    void ownScript(const QByteArray& name, const QByteArrayList& parts);
    // The project file as the record names it: its path with links resolved.
    QString ownProject() const;
    // Makes the export folder anew and fills it with the template and the staged resources (under `dataName`).
    // False, after an error line, when the folder cannot be made or a copy failed.
    bool prepareFolder(const QString& templateName, const QString& dataName);
    // copyDirectory into the folder open at `to`, shown as `dst`; with `shareFiles`, a file may become a second name of
    // the source (ProjectRoot::CopyOut).
    bool copyTree(const QString& src, int to, const QString& dst, bool shareFiles);
    // The asset lines of the folder open at fd, named from `prefix`.
    void collectAssets(int fd, const QString& prefix, int depth);
    // Writes a file of the export folder (a name in it), replacing one the job placed there; false after an error
    // line naming it.
    bool writeOutput(const QString& name, const QByteArrayList& parts);
    // Writes a file outside the export folder (the Android job's web content).
    bool writeText(const QString& path, const QByteArrayList& parts);
    // The landscape game.json and the app id; false after an error line.
    bool finishWeixin();
    // False, after a line, when the export folder's name no longer holds the folder the job wrote.
    bool outputStillInPlace();
    void closeOutput();
    void finish(bool ok);

    QString appFolder;
    std::shared_ptr<ProMgr> loadedScripts;  // set before the job starts, taken by it
    std::shared_ptr<ProMgr> heldScripts;    // the script that the job's texts hold in place, until it ends
    int outputFd = -1;        // the export folder while a job works in it
    int outputParentFd = -1;  // the folder that holds it, as the kernel found it once
    QByteArray outputName;    // its name there
    // What openOutput is opening: the kind ("exe", "html", "weixin", "android") and its template, and for a folder
    // an earlier export left without a record, its script's name there and whether bytes are the script the job
    // writes now (set by each job before it opens its folder).
    QString outputKind;
    QString outputTemplate;
    QByteArray ownScriptName;
    qint64 ownScriptSize = -1;
    std::function<bool(const QByteArray& bytes)> isOwnScript;
    QString refusedEarlier;  // why the folder at the export's name is not this project's earlier export
};
