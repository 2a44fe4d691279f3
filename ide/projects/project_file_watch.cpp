/*
 * Watches the open project's file and its folder, and turns their change signals into a reload.
 * Watcher signals and the poll callback restart a 100 ms single-shot timer. When the timer fires,
 * the watched paths are renewed and the disk file is taken in without repeating a fault already
 * reported. takeDiskChanges does the same take on request, but reports a known fault again.
 */
#include "ide/projects/project_file_watch.h"

#include <QFileInfo>

#include "ide/projects/project_session.h"

ProjectFileWatch::ProjectFileWatch(ProjectSession& session, std::function<void()> reloadTree,
                                   std::function<void(const QString&)> log)
    : session(session),
      reloadTree(std::move(reloadTree)),
      log(std::move(log)),
      poll(watcher, [this] { settle.start(); }) {
    settle.setSingleShot(true);
    settle.setInterval(100);
    // Each signal restarts the timer, so the look happens 100 ms after the last signal of a burst.
    connect(&watcher, &QFileSystemWatcher::fileChanged, &settle, QOverload<>::of(&QTimer::start));
    connect(&watcher, &QFileSystemWatcher::directoryChanged, &settle, QOverload<>::of(&QTimer::start));
    connect(&settle, &QTimer::timeout, this, &ProjectFileWatch::changedOnDisk);
}

void ProjectFileWatch::follow() {
    QStringList paths;
    if (session.isOpen()) {
        const QString file = session.projectFilePath();
        // The folder too: a file replaced by a rename (git, most editors) leaves the file's own watch.
        paths << QFileInfo(file).absolutePath();
        if (QFileInfo(file).isFile()) paths << file;
    }
    const QStringList watched = watcher.files() + watcher.directories();
    // Paths no longer wanted are dropped, such as those of a closed project. A path missing on
    // disk is not added, since QFileSystemWatcher cannot watch it.
    for (const QString& path : watched)
        if (!paths.contains(path)) watcher.removePath(path);
    for (const QString& path : paths)
        if (!watched.contains(path) && QFileInfo::exists(path)) watcher.addPath(path);
}

void ProjectFileWatch::changedOnDisk() {
    // follow runs first because a rename into place ends the file's own watch; the new file gets
    // watched again here before it is read.
    follow();
    take(false);
}

bool ProjectFileWatch::takeDiskChanges() {
    return take(true);
}

bool ProjectFileWatch::take(bool sayKnownFault) {
    if (!session.isOpen()) return true;
    QString error;
    switch (session.takeDiskFile(&error)) {
        case ProjectSession::DiskFile::Same:
            return true;
        case ProjectSession::DiskFile::Reloaded:
            log(QStringLiteral("工程文件 %1 已在 IDE 之外修改，已重新读入").arg(session.projectFilePath()));
            reloadTree();
            return true;
        case ProjectSession::DiskFile::Broken:
            log(error);
            return false;
        case ProjectSession::DiskFile::StillBroken:
            if (sayKnownFault) log(error);
            return false;
    }
    return false;
}
