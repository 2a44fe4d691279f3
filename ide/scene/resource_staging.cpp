#include "ide/scene/resource_staging.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <cerrno>
#include <cstring>
#include <memory>

#include "formats/project/ProMgr.h"
#include "ide/projects/file_operations.h"
#include "ide/scene/scene_compiler.h"

namespace {

// "（the system's reason）" for errno error, nothing when there is none.
QString reasonText(int error) {
    return error == 0 ? QString() : QStringLiteral("（%1）").arg(QString::fromLocal8Bit(std::strerror(error)));
}

// Lives until the process ends: a staging may still run when the program exits, and the exit must not wait for it.
QThreadPool& stagingPool() {
    static auto* const pool = [] {
        auto* threads = new QThreadPool;
        // One at a time: two stagings would clear and fill the one "Data" together.
        threads->setMaxThreadCount(1);
        threads->setExpiryTimeout(-1);
        return threads;
    }();
    return *pool;
}

}  // namespace

ResourceStaging::ResourceStaging(QString appFolder, Log logInfo)
    : appFolder_(std::move(appFolder)), logInfo_(std::move(logInfo)) {}

void ResourceStaging::fail(const QString& line) const {
    if (logInfo_) logInfo_(QStringLiteral("错误：") + line);
}

bool ResourceStaging::stageResources(const Project& project, bool exportRunning) {
    if (exportRunning) {
        if (logInfo_) logInfo_(QStringLiteral("警告：导出正在进行，资源文件未整理"));
        return false;
    }
    if (logInfo_) logInfo_(QStringLiteral("正在整理资源文件"));
    // A script the export refuses is refused here too, with the export's line, before anything is touched.
    const QString oversized =
        ProMgr::oversizedScript(project.location.folder(), project.proJson.value(QStringLiteral("file")).toObject());
    if (!oversized.isEmpty()) {
        if (logInfo_) logInfo_(oversized);
        return false;
    }
    // Every step runs whatever the one before reported; any failure fails the whole staging.
    bool staged = true;
    const QString data = dataFolder();
    if (!removeDirectoryTree(data)) {
        fail(QStringLiteral("无法清空资源目录 ") + data);
        staged = false;
    }
    errno = 0;
    const bool made = QDir().mkpath(data);
    if (!made) {
        fail(QStringLiteral("无法创建资源目录 ") + data + reasonText(errno));
        staged = false;
    }
    const QString resource = project.location.folder() + QStringLiteral("/resource");
    // The project folder as opened with the project (opened here once when it is not open).
    const ProjectRoot root = project.root.isOpen() ? project.root : ProjectRoot(project.location.folder());
    if (made) {
        // Walked from the project's handle: a link inside the project is copied as what it names, one out of it is
        // refused, and the staged folder holds no link.
        ProjectRoot::TreeReport report;
        report.refused = [this](const QString& link) { fail(QStringLiteral("资源链接到工程之外，已拒绝：") + link); };
        int failedFiles = 0;
        // The walk reports a failure right after the call that failed: errno holds the system's reason.
        report.failed = [this, &failedFiles](const QString& entry) {
            const int error = errno;
            ++failedFiles;
            fail(QStringLiteral("文件复制失败 ") + entry + reasonText(error));
        };
        report.overLimit = [this](const QString& line) { fail(line); };
        ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
        errno = 0;
        const bool copied = root.copyTreeOut(resource, data, report, &why);
        const int error = errno;
        if (why == ProjectRoot::Refusal::Outside) {
            fail(QStringLiteral("resource 文件夹链接到工程之外，已拒绝：") + resource);
            staged = false;
        } else if (!copied && why != ProjectRoot::Refusal::Missing && why != ProjectRoot::Refusal::NotRegular) {
            fail(failedFiles > 0 ? QStringLiteral("资源文件复制失败：%1 个文件未能复制（原因见上）").arg(failedFiles)
                                 : QStringLiteral("资源文件复制失败") + reasonText(error));
            staged = false;
        }
    }
    SceneCompiler compiler(logInfo_);
    if (!compiler.compileProject(project.proJson, project.location, root, project.known)) staged = false;
    return staged;
}

namespace {

// Runs work on the staging thread; what it hands to post runs on the application's thread, in order, unless context
// is gone by then. The calls go through the application object, which outlives every window (an object of their own
// could be deleted with calls still queued, by whoever sends the deferred deletions first).
void onStagingThread(QObject* context, std::function<void(const std::function<void(std::function<void()>)>&)> work) {
    const QPointer<QObject> guard(context);
    QtConcurrent::run(&stagingPool(), [guard, work = std::move(work)] {
        work([guard](std::function<void()> call) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, call = std::move(call)] {
                    if (guard) call();
                },
                Qt::QueuedConnection);
        });
    });
}

}  // namespace

void ResourceStaging::stageInBackground(const Project& project, bool exportRunning, QObject* context,
                                        std::function<void(bool)> done, LogLines logLines) const {
    if (!logLines)
        logLines = [log = logInfo_](const QStringList& lines) {
            for (const QString& line : lines)
                if (log) log(line);
        };
    const QString app = appFolder_;
    onStagingThread(context, [=](const std::function<void(std::function<void()>)>& post) {
        // Lines come in runs (one per scene): what has come since the last delivery goes over in one call, so the
        // caller's thread takes them in a few passes, not one per line.
        struct Pending {
            QMutex lock;
            QStringList lines;  // guarded by lock
        };
        const auto pending = std::make_shared<Pending>();
        ResourceStaging staging(app, [&post, pending, logLines](const QString& line) {
            QMutexLocker guard(&pending->lock);
            pending->lines << line;
            if (pending->lines.size() > 1) return;
            post([pending, logLines] {
                QStringList lines;
                {
                    QMutexLocker taken(&pending->lock);
                    lines.swap(pending->lines);
                }
                logLines(lines);
            });
        });
        const bool staged = staging.stageResources(project, exportRunning);
        post([done, staged] { done(staged); });
    });
}

void ResourceStaging::afterStagings(QObject* context, std::function<void()> then) {
    onStagingThread(context,
                    [then = std::move(then)](const std::function<void(std::function<void()>)>& post) { post(then); });
}
