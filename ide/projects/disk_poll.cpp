/*
 * Finds out per path whether its file system reports changes, and polls stat results for the paths
 * whose file system does not. DiskPoll::look runs from the timer and whenever the application
 * becomes active. It first brings its seen table in line with the watcher's current paths. A path
 * new to the table is classed once with sendsChangeNotices. A polled path has a fresh Stamp
 * compared with the stored one. changed runs at most once per look, however many paths differ.
 */
#include "ide/projects/disk_poll.h"

#include <sys/stat.h>
#include <sys/statfs.h>

#include <QFile>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <iterator>

namespace diskpoll {

bool sendsChangeNotices(const QString& path) {
    struct statfs info {};
    // If statfs fails, the path is treated as notifying, so it is left to the watcher rather than
    // polled.
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0) return true;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x65735546UL:  // FUSE (sshfs, rclone, bindfs, ...)
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x01021997UL:  // 9p (v9fs)
        case 0x73757245UL:  // Coda
        case 0x5346414FUL:  // AFS
        case 0x6B414653UL:  // kAFS
        case 0x00C36400UL:  // Ceph
        case 0x0BD00BD0UL:  // Lustre
        case 0x01161970UL:  // GFS2
        case 0x7461636FUL:  // OCFS2
        case 0x786F4256UL:  // VirtualBox shared folders
        case 0x564CUL:      // NCP
            return false;
        default:
            return true;
    }
}

}  // namespace diskpoll

DiskPoll::DiskPoll(const QFileSystemWatcher& watcher, std::function<void()> changed, QObject* parent)
    : QObject(parent), watcher(watcher), changed(std::move(changed)) {
    // The timer is started here, so polling begins with no further call, and as a member it stops
    // when the object is destroyed.
    timer.setInterval(kIntervalMs);
    connect(&timer, &QTimer::timeout, this, &DiskPoll::look);
    timer.start();
    // Only a QGuiApplication reports state changes; under a plain core application, looks come
    // from the timer alone.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) look();
        });
}

DiskPoll::Stamp DiskPoll::stampOf(const QString& path) {
    Stamp stamp;
    struct stat info {};
    // A path stat cannot reach keeps the default stamp (exists false, size -1). A file that
    // disappears therefore differs from its last stamp and counts as changed once, and a file that
    // stays missing compares equal.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.size = info.st_size;
    stamp.inode = qint64(info.st_ino);
    // Seconds and nanoseconds are folded into one nanosecond count: 3 s and 5 ns give 3000000005.
    stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.statusChanged = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return stamp;
}

void DiskPoll::look() {
    const QStringList paths = watcher.files() + watcher.directories();
    // Entries for paths the watcher no longer follows are erased, so seen mirrors the watcher;
    // erase hands back the next iterator, which keeps the loop valid.
    for (auto it = seen.begin(); it != seen.end();) it = paths.contains(it.key()) ? std::next(it) : seen.erase(it);
    bool anyChanged = false;
    for (const QString& path : paths) {
        auto it = seen.find(path);
        if (it == seen.end()) {
            // A path new to the look may have changed since the watcher took it: looked at once.
            Seen first;
            // Only paths whose file system sends no notices get a stamp; for the rest the entry
            // just records that they are not polled.
            first.polled = !diskpoll::sendsChangeNotices(path);
            if (first.polled) first.stamp = stampOf(path);
            seen.insert(path, first);
            // A newly seen polled path counts as changed on its first look, since nothing earlier
            // is known about it.
            anyChanged = anyChanged || first.polled;
            continue;
        }
        // Paths whose file system notifies are skipped, because the watcher already reports them.
        if (!it->polled) continue;
        const Stamp now = stampOf(path);
        if (now == it->stamp) continue;
        it->stamp = now;
        anyChanged = true;
    }
    if (anyChanged && changed) changed();
}
