#include "ide/update/job_folders.h"
#include "platform/file_descriptor.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const char kOwnerName[] = ".owner";
// A folder without an owner file is older than the claim or is being made this instant; one made this long ago is
// no longer being made.
const qint64 kUnclaimedGraceSeconds = 60;

// The folder `name` in `parent`, opened only when it is a folder itself and no link to one.
int openFolderAt(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in an open folder, without "." and "..".
QList<QByteArray> entryNames(int folder) {
    QList<QByteArray> names;
    const int own = ::dup(folder);
    if (own < 0) return names;
    DIR* listing = ::fdopendir(own);
    if (!listing) {
        ::close(own);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names << name;
    }
    ::closedir(listing);
    return names;
}

// True when the folder's owner file exists and nobody holds its lock, or when it has none and is older than the
// grace time.
bool abandoned(int folder, const struct stat& info) {
    const int fd = ::openat(folder, kOwnerName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT && qint64(::time(nullptr)) - qint64(info.st_mtime) > kUnclaimedGraceSeconds;
    struct stat owner {};
    const bool free = ::fstat(fd, &owner) == 0 && S_ISREG(owner.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Nothing but the owner file and the updater's own download files: a folder of that name that holds anything else
// is not the updater's.
bool holdsOnlyDownloads(int folder) {
    static const QRegularExpression download(
        QStringLiteral("^MyApp_Update_\\d{14}_(setup|example\\.zip|CreateAndroid\\.zip)$"));
    for (const QByteArray& name : entryNames(folder)) {
        if (name == kOwnerName) continue;
        struct stat info {};
        if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            !download.match(QFile::decodeName(name)).hasMatch())
            return false;
    }
    return true;
}

// Empties the open folder. Every entry is looked at where it is, without following links: a link goes itself, a
// folder is opened without following one and emptied through that handle.
bool removeContents(int folder) {
    bool removed = true;
    for (const QByteArray& name : entryNames(folder)) {
        const char* entry = name.constData();
        struct stat info {};
        if (::fstatat(folder, entry, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (S_ISDIR(info.st_mode)) {
            const FileDescriptor inner(openFolderAt(folder, entry));
            if (inner.get() >= 0) {
                removed = removeContents(inner.get()) && removed;
                removed = ::unlinkat(folder, entry, AT_REMOVEDIR) == 0 && removed;
                continue;
            }
            if (errno != ELOOP && errno != ENOTDIR) {
                removed = false;
                continue;
            }
            // Replaced by a link or a file since: that goes itself.
        }
        removed = ::unlinkat(folder, entry, 0) == 0 && removed;
    }
    return removed;
}

// Removes the folder `name` of `parent` that `folder` holds open: its contents through the handle, then the name,
// when it still is that folder.
bool removeFolder(int parent, const QByteArray& name, int folder, const struct stat& info) {
    if (!removeContents(folder)) return false;
    struct stat now {};
    if (::fstatat(parent, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_dev != info.st_dev ||
        now.st_ino != info.st_ino)
        return false;
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0;
}

// Removes the folders of `parent` whose names match `pattern`, that this user owns and that `mayGo` lets go; each is
// opened once, without following a link, and looked at and removed through that handle alone.
int removeMatching(const QString& parentPath, const QRegularExpression& pattern,
                   bool (*mayGo)(int folder, const struct stat& info)) {
    if (parentPath.isEmpty()) return 0;
    const FileDescriptor parent(::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent.get() < 0) return 0;
    int removed = 0;
    for (const QByteArray& name : entryNames(parent.get())) {
        if (!pattern.match(QFile::decodeName(name)).hasMatch()) continue;
        const FileDescriptor folder(openFolderAt(parent.get(), name.constData()));
        struct stat info {};
        if (folder.get() < 0 || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid() ||
            !mayGo(folder.get(), info))
            continue;
        removed += removeFolder(parent.get(), name, folder.get(), info);
    }
    return removed;
}

}  // namespace

JobFolderClaim::JobFolderClaim(const QString& folder) : ownerPath(folder + '/' + QLatin1String(kOwnerName)) {
    // The owner file gets its name only once locked: no other IDE can find it free.
    const QByteArray made = QFile::encodeName(ownerPath + QStringLiteral(".new"));
    fd = ::open(made.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        ::rename(made.constData(), QFile::encodeName(ownerPath).constData()) != 0) {
        ::close(fd);
        ::unlink(made.constData());
        fd = -1;
    }
}

JobFolderClaim::~JobFolderClaim() {
    if (fd >= 0) ::close(fd);
}

void JobFolderClaim::release() {
    if (fd < 0) return;
    ::unlink(QFile::encodeName(ownerPath).constData());
    ::close(fd);
    fd = -1;
}

namespace jobfolders {

QString downloadFolderTemplate() {
    return QDir::tempPath() + QStringLiteral("/Trenvio-XXXXXX");
}

int removeAbandoned(const QString& appFolder, const QString& tempFolder) {
    static const QRegularExpression staging(QStringLiteral("^\\.(CreateAndroid|example)-staging-[A-Za-z0-9]{6}$"));
    static const QRegularExpression download(QStringLiteral("^Trenvio-[A-Za-z0-9]{6}$"));
    return removeMatching(appFolder, staging, abandoned) +
           removeMatching(tempFolder, download, [](int folder, const struct stat& info) {
               return holdsOnlyDownloads(folder) && abandoned(folder, info);
           });
}

}  // namespace jobfolders
