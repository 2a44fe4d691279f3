/*
 * Runs the export commands. Each export checks that a project is open and no job runs, then saves
 * the scripts. It then loads and checks them on a pool thread, has the host stage the resources,
 * and starts a Daochugongcheng worker on a thread of its own. The worker's runend result is logged
 * and passed to afterResult. chainStep and chainDir carry the all-platforms chain (program, web,
 * WeChat, Android) from one result to the next step, and failedJob gives the batch exit code. Only
 * the folder chooser is guarded by a mutex.
 */
#include "ide/export/export_front_end.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPushButton>
#include <QSaveFile>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <memory>

#include "formats/project/ProMgr.h"
#include "ide/export/Daochugongcheng.h"
#include "ide/export/Wxset.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"

namespace {

QMutex settingsLock;
ExportFrontEnd::FolderChooser folderChooser;  // guarded by settingsLock

const QString kWarning = QStringLiteral("警告");

// WeChat refuses to upload a mini game whose main package is larger than this.
constexpr qint64 kWeixinMainPackageLimit = qint64(4) << 20;

// The bytes of every file in the mini game's folder (links are not followed).
qint64 folderBytes(const QString& folder) {
    qint64 total = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Links are skipped rather than sized, since a link's size() reports the size of its
        // target.
        if (!it.fileInfo().isSymLink()) total += it.fileInfo().size();
    }
    return total;
}

}  // namespace

// One export kind: the suffix of the output folder after the project name, the start line, the
// worker slot run on the worker's thread, and the success and failure lines appended to the
// project name.
struct ExportFrontEnd::Job {
    QString suffix;
    QString startText;
    void (Daochugongcheng::*slot)();
    QString successText;
    QString failureText;
};

ExportFrontEnd::ExportFrontEnd(ExportHost& host) : host(host) {}

ExportFrontEnd::~ExportFrontEnd() = default;

void ExportFrontEnd::setFolderChooser(FolderChooser chooser) {
    QMutexLocker guard(&settingsLock);
    folderChooser = std::move(chooser);
}

// Scans every worker started so far, finished ones included, because workers are kept in the list
// after their job.
bool ExportFrontEnd::anyRunning() const {
    for (const Daochugongcheng* worker : workers)
        if (worker->isRunning()) return true;
    return false;
}

// Only raises each running worker's stop flag and does not wait. Resetting chainStep first keeps a
// stopped job's result from queuing the next chain step. Returns whether any job was running.
bool ExportFrontEnd::stopJobs() {
    chainStep = 0;
    bool running = false;
    for (Daochugongcheng* worker : workers) {
        if (!worker->isRunning()) continue;
        worker->stopRequested = true;
        running = true;
    }
    return running;
}

bool ExportFrontEnd::confirmStopJobs() {
    // With nothing running, or in batch mode, closing goes ahead without asking.
    if (!anyRunning() || host.isBatch()) return true;
    return dialogs::question(host.dialogParent(), QStringLiteral("关闭"),
                             QStringLiteral("导出仍在进行。\n\n关闭 Trenvio 将停止它，不会生成新的导出结果，"
                                            "导出文件夹中原有的安装包保持不变。要停止并关闭吗？")) == QMessageBox::Yes;
}

void ExportFrontEnd::stopJobsForExit() {
    if (!stopJobs()) return;
    // The jobs end their tools within a poll of 100 ms; a copy under way finishes first.
    QElapsedTimer waited;
    waited.start();
    while (anyRunning() && waited.elapsed() < 30000) QThread::msleep(20);
}

bool ExportFrontEnd::projectOpen() const {
    return !host.location().isEmpty();
}

bool ExportFrontEnd::refuseWhenBusy() {
    if (!anyRunning()) return false;
    dialogs::information(nullptr, kWarning, QStringLiteral("工程正在导出中！"));
    return true;
}

QString ExportFrontEnd::chooseFolder(const QString& caption) {
    FolderChooser chooser;
    {
        QMutexLocker guard(&settingsLock);
        chooser = folderChooser;
    }
    // The chooser is copied out under the lock and called outside it, so a chooser that blocks, as
    // a dialog does, never holds the lock.
    if (chooser) return chooser(caption);
    return QFileDialog::getExistingDirectory(nullptr, caption, QDir::homePath(), QFileDialog::ShowDirsOnly);
}

void ExportFrontEnd::showOutput() {
    host.showOutput();
}

void ExportFrontEnd::quitBatch() {
    // Exit code 1 once any export of this run has set failedJob, else 0.
    ideplatform::endBatchJob(failedJob ? 1 : 0);
}

// Called from a result handler on the worker's thread. A non-zero step means the job belonged to
// the chain, so nextExportStep is queued onto this object's thread instead of running on the
// worker's.
void ExportFrontEnd::afterResult(bool, int step, bool quitWhenDone) {
    if (step != 0)
        QMetaObject::invokeMethod(
            this, [this] { nextExportStep(); }, Qt::QueuedConnection);
    if (quitWhenDone) quitBatch();
}

// ---- Windows program and web page ----

void ExportFrontEnd::daochugongcheng() {
    if (!projectOpen()) return dialogs::information(nullptr, kWarning, QStringLiteral("请先打开工程"));
    if (refuseWhenBusy()) return;
    // Inside the all-platforms chain the chain's folder is used and no folder dialog appears.
    exportExe(chainDir.isEmpty() ? chooseFolder() : chainDir, false);
}

void ExportFrontEnd::daochuWeb() {
    if (!projectOpen()) return dialogs::information(nullptr, kWarning, QStringLiteral("请先打开工程"));
    if (refuseWhenBusy()) return;
    exportWeb(chainDir.isEmpty() ? chooseFolder() : chainDir, false);
}

void ExportFrontEnd::exportExe(const QString& folder, bool quitWhenDone) {
    static const Job job{QStringLiteral("_exe"), QStringLiteral("正在整理导出文件：Linux 应用"), &Daochugongcheng::run,
                         QStringLiteral(" 生成Linux应用（程序文件夹）成功！"),
                         QStringLiteral(" 生成Linux应用（程序文件夹）失败！")};
    startExport(job, folder, quitWhenDone);
}

void ExportFrontEnd::exportWeb(const QString& folder, bool quitWhenDone) {
    static const Job job{QStringLiteral("_html"), QStringLiteral("正在整理导出文件：html"), &Daochugongcheng::runWeb,
                         QStringLiteral(" 生成网页Web（.html）成功！"), QStringLiteral(" 生成网页Web（.html）失败！")};
    startExport(job, folder, quitWhenDone);
}

// When no project is open or a job runs, logs the reason, marks the run failed, ends a batch run
// and returns true.
bool ExportFrontEnd::refuseUnready(bool quitWhenDone) {
    if (projectOpen() && !anyRunning()) return false;
    host.logInfo(QStringLiteral("错误：") +
                 (projectOpen() ? QStringLiteral("工程正在导出中！") : QStringLiteral("请先打开工程")));
    failedJob = true;
    if (quitWhenDone || host.isBatch()) quitBatch();
    return true;
}

// next runs only after the scripts are saved, loaded and checked off the window's thread, and the
// resources are staged. Every failure takes the same cleanup path, which also ends the chain so
// that no later step starts.
void ExportFrontEnd::whenStaged(bool quitWhenDone, std::function<void()> next) {
    // Exports read the scripts from their files: modified tabs are saved first.
    const bool saved = host.saveScripts();
    const auto failed = [this, saved, quitWhenDone] {
        showOutput();
        if (saved) host.logInfo(QStringLiteral("错误：资源整理失败，导出已取消"));
        failedJob = true;
        chainStep = 0;
        chainDir.clear();
        if (quitWhenDone || host.isBatch()) quitBatch();
    };
    if (!saved) return failed();
    // A project the job would refuse is refused before staging, which compiles its scenes: nothing of it is written.
    // The scripts are read off the window's thread, once: the job takes what was read here and reads only the scene
    // scripts the staging compiled.
    const QString projectFile = host.location().projectFile();
    const auto loaded = std::make_shared<ProMgr>();
    // The QPointer lets the queued result be dropped when this object was deleted while the pool
    // thread ran.
    const QPointer<ExportFrontEnd> guard(this);
    QThreadPool::globalInstance()->start([guard, loaded, projectFile, quitWhenDone, failed, next = std::move(next)] {
        loaded->loadPro(projectFile, ProjectScriptSet::Others);
        // The scene scripts as they are now, for the check alone: one that is there but unreadable refuses the job.
        ProMgr scenes;
        scenes.loadPro(projectFile, ProjectScriptSet::Scenes);
        bool tooLarge = false;
        QString failure = loaded->failureWith(scenes, tooLarge);
        // A script failure takes precedence; the size message is used only when failureWith found
        // nothing else.
        if (failure.isEmpty() && tooLarge) failure = QStringLiteral("错误：工程的脚本过大，游戏无法运行");
        // Queued to the application object so that afterScriptCheck runs on the main thread, not
        // on the pool thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, loaded, failure, quitWhenDone, failed, next] {
                if (guard) guard->afterScriptCheck(loaded, failure, quitWhenDone, failed, next);
            },
            Qt::QueuedConnection);
    });
}

void ExportFrontEnd::afterScriptCheck(const std::shared_ptr<ProMgr>& loaded, const QString& failure,
                                      bool quitWhenDone, const std::function<void()>& failed,
                                      const std::function<void()>& next) {
    if (!failure.isEmpty()) {
        showOutput();
        for (const QString& line : failure.split(QLatin1Char('\n'))) host.logInfo(line);
        failedJob = true;
        chainStep = 0;
        chainDir.clear();
        if (quitWhenDone || host.isBatch()) quitBatch();
        return;
    }
    // The staging's scene checks take the scripts read here; the worker changes them only after the staging ended.
    const std::shared_ptr<const ProMgr> read = loaded;
    host.stageResourcesThen(
        [this, loaded, failed, next](bool staged) {
            if (!staged) return failed();
            // Taken by the worker the step starts now; a step that starts its worker later loads the scripts itself.
            loadedScripts = loaded;
            next();
            // Cleared once next returns, so scripts read for this export never reach a worker
            // started by a later one.
            loadedScripts.reset();
        },
        [read](const QString& relative, QByteArray& utf8) { return read->scriptText(relative, utf8); });
}

void ExportFrontEnd::startExport(const Job& job, const QString& folder, bool quitWhenDone) {
    const bool batch = host.isBatch();
    // An empty folder, as from a cancelled choice, ends the export; only a batch run counts it as
    // a failure.
    if (folder.isEmpty()) {
        qDebug() << "No directory was selected.";
        if (batch) failedJob = true;
        if (quitWhenDone || batch) quitBatch();
        return;
    }
    if (refuseUnready(quitWhenDone)) return;
    whenStaged(quitWhenDone, [this, job, folder, quitWhenDone, batch] {
        const projectfile::Location location = host.location();
        const QString name = location.proName;
        const QString projectFile = location.projectFile();
        // For example, folder /out, project Demo and suffix _exe give /out/Demo_exe.
        const QString output = folder + "/" + name + job.suffix;
        // Checked before the job runs so that a failed job removes the output folder only when
        // this export created it.
        const bool madeOutput = !QFileInfo::exists(output);
        // The chosen folder only: the job makes its own folder in it, from the chosen folder's descriptor.
        if (!QDir().mkpath(folder)) {
            if (batch) {
                host.logInfo(QStringLiteral("错误：创建目录失败 ") + output);
                failedJob = true;
                quitBatch();
            } else {
                dialogs::information(nullptr, kWarning, QStringLiteral("创建目录失败"));
            }
            return;
        }
        showOutput();
        host.logInfo(job.startText);
        // Captured now because chainStep moves on, or is reset by a stop, before the result
        // arrives.
        const int step = chainStep;
        const QString success = name + job.successText;
        const QString failure = name + job.failureText;
        startWorker(projectFile, output, job.slot,
                    [this, output, madeOutput, success, failure, step, quitWhenDone](bool ok) {
                        // On the worker's thread: only what was captured at the start, the thread-safe log and queued
                        // calls.
                        if (!ok) {
                            failedJob = true;
                            if (madeOutput) QDir().rmdir(output);  // only when the failed job left it empty
                        }
                        host.logInfo(ok ? success : failure);
                        afterResult(ok, step, quitWhenDone);
                    });
    });
}

// Builds a worker with the paths, the app folder and the scripts read during staging. The scripts
// are moved out, leaving loadedScripts empty. prepare then sets fields for the job kind, and the
// worker is launched.
Daochugongcheng* ExportFrontEnd::startWorker(const QString& projectFile, const QString& outputFolder,
                                             void (Daochugongcheng::*slot)(), std::function<void(bool)> handler,
                                             std::function<void(Daochugongcheng*)> prepare) {
    auto* worker = new Daochugongcheng();  // kept: the busy test reads it after its job
    worker->setPaths(projectFile, outputFolder);
    worker->setAppFolder(appfolder::path());
    worker->setLoadedScripts(std::move(loadedScripts));
    if (prepare) prepare(worker);
    launch(worker, slot, std::move(handler));
    return worker;
}

void ExportFrontEnd::launch(Daochugongcheng* worker, void (Daochugongcheng::*slot)(),
                            std::function<void(bool)> handler) {
    // Neither the thread nor the worker has a parent. The thread deletes itself once finished,
    // while the worker stays in workers for the busy test.
    auto* thread = new QThread();
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, slot);
    connect(worker, &Daochugongcheng::sendMsg, this, [this](const QString& line) { host.logInfo(line); });
    // DirectConnection runs the handler on the thread that emits runend, the worker's own. The log
    // connection above has this as context and is queued to this object's thread.
    connect(worker, &Daochugongcheng::runend, worker, std::move(handler), Qt::DirectConnection);
    // The thread has nothing more to do after its one job.
    connect(worker, &Daochugongcheng::runend, thread, &QThread::quit);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    workers.append(worker);
    // Busy from now on, not only once the thread runs the job: a click in between must find it busy too.
    worker->busy = true;
    thread->start();
}

// ---- All platforms ----

void ExportFrontEnd::daochuAll() {
    // Cleared first so that a refused or cancelled start leaves no chain folder behind; otherwise
    // the single exports would skip their folder dialog.
    chainDir.clear();
    if (!projectOpen()) return dialogs::information(nullptr, kWarning, QStringLiteral("请先打开工程"));
    if (refuseWhenBusy()) return;
    const QString folder = chooseFolder();
    if (folder.isEmpty()) return;
    chainDir = folder;
    showOutput();
    host.logInfo(QStringLiteral("开始一键导出所有平台..."));
    // Step 1 marks the program export as the chain's first job; its result then queues
    // nextExportStep.
    chainStep = 1;
    daochugongcheng();
}

// Only sets the chain's folder and first step; nothing is started here.
void ExportFrontEnd::beginChain(const QString& folder) {
    chainDir = folder;
    chainStep = 1;
}

// chainStep advances before the timer fires, so the started job captures the following number.
// Step 1 starts web after 500 ms, 2 starts WeChat after 700 ms, 3 starts Android after 500 ms, and
// 4 ends the chain. In batch mode the export functions take chainDir directly; otherwise the menu
// commands run and use chainDir instead of a dialog.
void ExportFrontEnd::nextExportStep() {
    const bool batch = host.isBatch();
    switch (chainStep) {
        case 1:
            chainStep = 2;
            QTimer::singleShot(500, this, [this, batch] {
                if (batch)
                    exportWeb(chainDir, false);
                else
                    daochuWeb();
            });
            return;
        case 2:
            chainStep = 3;
            // Outside batch mode this shows the WeChat settings window, and the chain continues
            // only when that window's confirmation starts the job.
            QTimer::singleShot(700, this, [this, batch] {
                if (batch)
                    exportWeixin(chainDir, false);
                else
                    daochuWeixin();
            });
            return;
        case 3:
            chainStep = 4;
            QTimer::singleShot(500, this, [this, batch] {
                if (batch)
                    exportAndroid(chainDir, false, android);
                else
                    daochuAndroid();
            });
            return;
        case 4:
            chainStep = 0;
            chainDir.clear();
            host.logInfo(QStringLiteral("所有平台导出任务完成"));
            if (batch) quitBatch();
            return;
        // Any other value, including 0 after a stop, ends the chain silently.
        default:
            chainStep = 0;
    }
}

// ---- WeChat mini game ----

void ExportFrontEnd::daochuWeixin() {
    if (!projectOpen()) return dialogs::information(nullptr, kWarning, QStringLiteral("请先打开工程"));
    if (!wxset) {
        // The direct connection calls onWxsetClick on the thread that emits btClick.
        wxset = new Wxset();  // one window for the program's run; it keeps the last id and orientation
        connect(
            wxset, &Wxset::btClick, wxset,
            [this](bool isok, QString wxid, QString name) { onWxsetClick(isok, wxid, name); }, Qt::DirectConnection);
    }
    wxset->show();
}

// name carries the window's orientation label, which startWeixin compares with the landscape
// label; a declined window does nothing.
void ExportFrontEnd::onWxsetClick(bool isok, const QString& wxid, const QString& name) {
    if (!isok) return;
    if (refuseWhenBusy()) return;
    const QString folder = chainDir.isEmpty() ? chooseFolder() : chainDir;
    if (folder.isEmpty()) {
        qDebug() << "No directory was selected.";
        return;
    }
    startWeixin(folder, false, false, wxid, name);
}

// The command-line form shows no window, so the app id stays empty and the orientation comes from
// weixinOrientation.
void ExportFrontEnd::exportWeixin(const QString& folder, bool quitWhenDone) {
    const bool batch = host.isBatch();
    auto refuse = [&](const QString& line) {
        host.logInfo(line);
        failedJob = true;
        if (quitWhenDone || batch) quitBatch();
    };
    if (!projectOpen()) return refuse(QStringLiteral("微信小游戏导出：请先打开工程"));
    if (anyRunning()) return refuse(QStringLiteral("微信小游戏导出：工程正在导出中"));
    if (folder.isEmpty()) {
        qDebug() << "No directory was selected.";
        if (batch) failedJob = true;
        if (quitWhenDone || batch) quitBatch();
        return;
    }
    startWeixin(folder, true, quitWhenDone, QString(), QString());
}

void ExportFrontEnd::startWeixin(const QString& folder, bool batchVariant, bool quitWhenDone, const QString& wxid,
                                 const QString& name) {
    // Only the batch form passes quitWhenDone to the staging; for the window form, quitting on
    // failure depends on host.isBatch() alone.
    whenStaged(batchVariant && quitWhenDone, [this, folder, batchVariant, quitWhenDone, wxid, name] {
        const projectfile::Location location = host.location();
        const QString proName = location.proName;
        const QString projectFile = location.projectFile();
        const QString output = folder + "/" + proName + "_wx";
        const bool madeOutput = !QFileInfo::exists(output);
        if (!QDir().mkpath(folder)) {
            chainDir.clear();
            if (batchVariant || host.isBatch()) {
                host.logInfo(QStringLiteral("微信小游戏导出：错误：创建目录失败 ") + output);
                failedJob = true;
                if (quitWhenDone || host.isBatch()) quitBatch();
            } else {
                dialogs::information(nullptr, kWarning, QStringLiteral("创建目录失败"));
            }
            return;
        }
        showOutput();
        host.logInfo(QStringLiteral("正在整理导出文件：微信小游戏"));
        // For example, the window form with name "横屏" gives landscape, and any other label gives
        // portrait.
        const bool landscape =
            batchVariant ? weixinOrientation == QLatin1String("landscape") : name == QStringLiteral("横屏");
        const QString appid = batchVariant ? QString() : wxid;
        const int step = chainStep;
        const bool batch = host.isBatch();
        const bool quit = batchVariant && quitWhenDone;
        // The job does the finishing steps in its folder, and they fail it like the copy before them.
        const auto prepare = [landscape, appid](Daochugongcheng* worker) {
            worker->weixinLandscape = landscape;
            worker->weixinAppId = appid;
        };
        startWorker(projectFile, output, &Daochugongcheng::runWeixin,
                    [this, proName, output, madeOutput, landscape, step, batch, quit](bool ok) {
                        if (!ok) {
                            failedJob = true;
                            if (madeOutput) QDir().rmdir(output);  // only when the failed job left it empty
                            host.logInfo(proName + QStringLiteral(" 生成微信小游戏 失败！"));
                            return afterResult(false, step, quit);
                        }
                        host.logInfo(proName + (landscape ? QStringLiteral(" 生成微信小游戏 [横屏] 成功！")
                                                          : QStringLiteral(" 生成微信小游戏 [竖屏] 成功！")));
                        // Measured after a success only. For example, 5,033,164 bytes exceed
                        // 4,194,304 and are reported as 4.8 MB; this is a warning and the export
                        // still counts as done.
                        const qint64 bytes = folderBytes(output);
                        if (bytes > kWeixinMainPackageLimit)
                            host.logInfo(proName + QStringLiteral(" 微信小游戏：警告：包大小 %1 MB，超过微信小游戏主包 "
                                                                  "4 MB 的上限，无法上传；请缩小 resource 中的大文件"
                                                                  "（例如中文字体改用子集）或移到分包、网络加载")
                                                       .arg(double(bytes) / (1 << 20), 0, 'f', 1));
                        afterResult(true, step, quit);
                    },
                    prepare);
    });
}

// Rewrites the app id through withAppId and writes it with a QSaveFile, so the file is replaced
// only when commit succeeds. error receives the path followed by the reason.
bool ExportFrontEnd::updateAppId(const QString& appid, const QString& filePath, QString* error) {
    auto fail = [&](const QString& why) {
        qDebug().noquote() << why;
        if (error) *error = filePath + QStringLiteral("（") + why + QStringLiteral("）");
        return false;
    };
    QFile in(filePath);
    // Checked before opening so that a missing file gets its own reason instead of an open error.
    if (!QFileInfo(filePath).isFile()) return fail(QStringLiteral("文件不存在"));
    if (!in.open(QIODevice::ReadOnly)) return fail(QStringLiteral("打开失败：") + in.errorString());
    const QByteArray text = in.readAll();
    in.close();
    QByteArray indented;
    QString why;
    if (!Daochugongcheng::withAppId(text, appid, indented, &why)) return fail(why);
    QSaveFile out(filePath);
    if (!out.open(QIODevice::WriteOnly) || out.write(indented) != indented.size() || !out.commit())
        return fail(QStringLiteral("写入失败：") + out.errorString());
    return true;
}
