#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class QFileSystemWatcher;

namespace diskpoll {

// False where the file system holding path tells inotify nothing of changes made elsewhere: network and user-space
// file systems (NFS, SMB/CIFS, 9p, FUSE: sshfs, ...), told by statfs.
bool sendsChangeNotices(const QString& path);

}  // namespace diskpoll

// Looks itself at the files and folders a QFileSystemWatcher follows on file systems that send no change notices:
// every few seconds and whenever the application comes to the front, a path whose size, times or inode differ from
// the last look counts as changed, and changed runs (once per look). Such file systems cache attributes for seconds,
// so a change shows once their cache has it; what changed is for the caller to tell, by content. Paths on local disks
// are left to the watcher.
class DiskPoll : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 2500;

    DiskPoll(const QFileSystemWatcher& watcher, std::function<void()> changed, QObject* parent = nullptr);
    void look();

private:
    struct Stamp {
        bool exists = false;
        qint64 size = -1, inode = 0, modified = 0, statusChanged = 0;  // times in ns
        bool operator==(const Stamp& other) const {
            return exists == other.exists && size == other.size && inode == other.inode && modified == other.modified &&
                   statusChanged == other.statusChanged;
        }
    };
    struct Seen {
        bool polled = false;
        Stamp stamp;
    };
    static Stamp stampOf(const QString& path);

    const QFileSystemWatcher& watcher;
    std::function<void()> changed;
    QHash<QString, Seen> seen;  // the watcher's paths at the last look
    QTimer timer;
};
