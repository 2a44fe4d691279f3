#pragma once
// The build menu's exports and the command line's export jobs: checks, folder choice, staging, one worker on a
// thread of its own per export, the result lines and the all-platform chain.
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "ide/export/android_release_config.h"
#include "ide/export/export_host.h"

class Daochugongcheng;
class ProMgr;
class Wxset;

class ExportFrontEnd : public QObject {
    Q_OBJECT
public:
    using FolderChooser = std::function<QString(const QString& caption)>;

    // An Android request that waits for the packaging environment: the package (into `exportDir`) or the keystore
    // (at `keyPath`), and the flag it is started again with.
    struct PendingAndroid {
        bool apk = false;
        bool key = false;
        QString exportDir;
        QString keyPath;
        bool batchFlag = false;
        QString madeFolder;  // the package's output folder when this request made it
    };

    explicit ExportFrontEnd(ExportHost& host);
    ~ExportFrontEnd() override;

    // Menu entries.
    void daochugongcheng();
    void daochuWeb();
    void daochuWeixin();
    void daochuAll();
    void nextExportStep();

    // Job starts; `quitWhenDone` ends the program after the job (command-line exports).
    void exportExe(const QString& folder, bool quitWhenDone);
    void exportWeb(const QString& folder, bool quitWhenDone);
    void exportWeixin(const QString& folder, bool quitWhenDone);
    // Android: the menu entry shows the settings dialog; a missing packaging environment makes the request wait
    // for the updater, which resumes it.
    void daochuAndroid();
    void exportAndroid(const QString& folder, bool quitWhenDone, const AndroidReleaseConfig& config);
    void exportAndroidKey(const QString& keystorePath, bool resume, const AndroidReleaseConfig& config);
    // madeFolder: the output folder when this request made it; it goes when the job fails and leaves it empty.
    void startAndroidApkTask(const QString& projectFile, const QString& outputFolder,
                             const AndroidReleaseConfig& config, const QString& madeFolder = QString());
    void startAndroidKeyTask(const QString& keystorePath, const AndroidReleaseConfig& config);
    // Shortens the Android jobs' time limits (tests).
    static void setAndroidTimeLimits(int createMs, int platformMs, int buildMs, int keytoolPolls);

    // The "export all" chain: its folder (also the folder of the menu's exports while it runs) and its step, 0 when
    // none runs, else 1 to 4 for the program, the page, the mini game and Android.
    const QString& exportDir() const { return chainDir; }
    int exportStep() const { return chainStep; }
    // The command line's chain: the first job is started by the caller.
    void beginChain(const QString& folder);
    void stopChain() { chainStep = 0; }
    // Asks every running job to stop and ends the chain; false when none was running.
    bool stopJobs();
    // Closing the window while an export runs: true when none runs, in a command-line run, or when the user agrees
    // to stop it.
    bool confirmStopJobs();
    // Stops every running job and waits (bounded) until each has ended: its tools ended with everything they
    // started, its password files removed, its export folder left saying that nothing new was made.
    void stopJobsForExit();
    // The mini game orientation of command-line exports ("portrait" or "landscape").
    const QString& orientation() const { return weixinOrientation; }
    void setOrientation(const QString& value) { weixinOrientation = value; }
    // The Android settings of the last request (the chain's Android step uses them in a command-line run).
    const AndroidReleaseConfig& androidConfig() const { return android; }
    void setAndroidConfig(const AndroidReleaseConfig& config) { android = config; }

    // The Android request that waits for the updater, if any; the updater resumes it once the environment is
    // installed, or drops it.
    const PendingAndroid& pendingAndroid() const { return pending; }
    bool androidWaiting() const { return pending.apk || pending.key; }
    // Starts the waiting request again; false when none waited.
    bool resumeAndroid();
    // Forgets the waiting request. With a reason, says that it stopped and why. An output folder that the request made
    // and that is still empty goes.
    void dropAndroidWait(const QString& reason = QString());

    // True while any export started here runs; staging must wait for it, since the jobs read "Data".
    bool anyRunning() const;
    // The worker of the last job started, kept after its job; null before the first.
    Daochugongcheng* latestWorker() const { return workers.isEmpty() ? nullptr : workers.last(); }
    Wxset* settingsWindow() const { return wxset; }

    // Sets "appid" in the JSON object file; a missing file is not created. False when the file is missing, is no
    // JSON object or cannot be written; `error` then names the file and the reason.
    static bool updateAppId(const QString& appid, const QString& filePath, QString* error = nullptr);
    // game.json of a landscape mini game; false when it cannot be written.

    // Tests answer the folder chooser.
    static void setFolderChooser(FolderChooser chooser);

private:
    struct Job;
    bool projectOpen() const;
    bool refuseWhenBusy();
    QString chooseFolder(const QString& caption = QStringLiteral("选择导出目录"));
    void startExport(const Job& job, const QString& folder, bool quitWhenDone);
    // Starts the worker; `handler` runs on the worker's thread with the job's result.
    // `prepare` sets the worker's inputs before its thread starts.
    Daochugongcheng* startWorker(const QString& projectFile, const QString& outputFolder,
                                 void (Daochugongcheng::*slot)(), std::function<void(bool)> handler,
                                 std::function<void(Daochugongcheng*)> prepare = {});
    // Runs the worker's job on a thread of its own; the worker counts as busy from now on.
    void launch(Daochugongcheng* worker, void (Daochugongcheng::*slot)(), std::function<void(bool)> handler);
    void startWeixin(const QString& folder, bool batchVariant, bool quitWhenDone, const QString& wxid,
                     const QString& name);
    void onWxsetClick(bool isok, const QString& wxid, const QString& name);
    // Queued: on the GUI thread, the chain's next step when one runs, and the program's end for a command-line job.
    void afterResult(bool ok, int step, bool quitWhenDone);
    void quitBatch();
    void showOutput();
    // Logs the refusal (and ends a command-line run) while an export runs.
    bool refuseWhileRunning();
    // Logs the refusal (and ends a command-line run) when no project is open or an export runs; a starter reached
    // unchecked must not stage "Data" under a running job.
    bool refuseUnready(bool quitWhenDone);
    // Saves the script tabs and, once the scripts are parsed for the scene check, stages "Data" and runs next; when
    // that fails, logs that the export was cancelled, stops an "export all" chain and ends a command-line run as
    // failed.
    void whenStaged(bool quitWhenDone, std::function<void()> next);
    // The second half of whenStaged, on the window's thread: refuses with the failure of the scripts' check, else
    // stages and starts the step with the scripts loaded.
    void afterScriptCheck(const std::shared_ptr<ProMgr>& loaded, const QString& failure, bool quitWhenDone,
                          const std::function<void()>& failed, const std::function<void()>& next);
    // Without the Android environment: keeps the request (`apk` or the keystore) and lets the updater fetch it.
    bool awaitAndroidEnvironment(bool apk, const QString& path, bool batchFlag, const AndroidReleaseConfig& config);
    // The Android jobs' worker: release values set before its thread starts.
    Daochugongcheng* startAndroidWorker(const AndroidReleaseConfig& config, void (Daochugongcheng::*slot)(),
                                        std::function<void(Daochugongcheng*)> prepare,
                                        std::function<void(bool)> handler);
    void onAndroidDialogAnswer(bool isok, const QString& exportDirectory, const AndroidReleaseConfig& config,
                               bool releaseVariant);

    ExportHost& host;
    QList<Daochugongcheng*> workers;  // GUI thread only; kept, as their busy flags are read
    Wxset* wxset = nullptr;
    QString chainDir;
    int chainStep = 0;
    QString weixinOrientation;
    AndroidReleaseConfig android;
    PendingAndroid pending;
    // Between a step's staging and its worker's start: the scripts the check before the staging loaded.
    std::shared_ptr<ProMgr> loadedScripts;
    QString resumedMadeFolder;  // while a resumed package request starts again: the folder it made before waiting
    // Set by result handlers on worker threads: a command-line run that saw a failed job ends with exit code 1.
    std::atomic_bool failedJob{false};
};
