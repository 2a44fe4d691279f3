#include "ide/update/job_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const char kOwnerName[] = ".owner";
// A folder without an owner file is older than the claim or is being made this instant; one made this long ago is
// no longer being made.
const qint64 kUnclaimedGraceSeconds = 60;

// True when the folder's owner file exists and nobody holds its lock, or when it has none and is older than the
// grace time.
bool abandoned(const QFileInfo& folder) {
    const QByteArray owner = QFile::encodeName(folder.filePath() + '/' + QLatin1String(kOwnerName));
    const int fd = ::open(owner.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno != ENOENT) return false;
        return folder.lastModified().secsTo(QDateTime::currentDateTime()) > kUnclaimedGraceSeconds;
    }
    struct stat info {};
    const bool free = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool ownFolder(const QFileInfo& entry) {
    return entry.isDir() && !entry.isSymLink() && entry.ownerId() == ::geteuid();
}

// Nothing but the owner file and the updater's own download files: a folder of that name that holds anything else
// is not the updater's.
bool holdsOnlyDownloads(const QString& folder) {
    static const QRegularExpression download(
        QStringLiteral("^MyApp_Update_\\d{14}_(setup|example\\.zip|CreateAndroid\\.zip)$"));
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == QLatin1String(kOwnerName)) continue;
        if (!entry.isFile() || entry.isSymLink() || !download.match(entry.fileName()).hasMatch()) return false;
    }
    return true;
}

// QDir's removal deletes a link itself and never follows it.
bool removeFolder(const QString& path) {
    return QDir(path).removeRecursively();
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
    int removed = 0;
    static const QRegularExpression staging(QStringLiteral("^\\.(CreateAndroid|example)-staging-[A-Za-z0-9]{6}$"));
    static const QRegularExpression download(QStringLiteral("^Trenvio-[A-Za-z0-9]{6}$"));
    const QDir::Filters filters = QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    if (!appFolder.isEmpty()) {
        for (const QFileInfo& entry : QDir(appFolder).entryInfoList(filters)) {
            if (!staging.match(entry.fileName()).hasMatch() || !ownFolder(entry) || !abandoned(entry)) continue;
            removed += removeFolder(entry.filePath());
        }
    }
    if (!tempFolder.isEmpty()) {
        for (const QFileInfo& entry : QDir(tempFolder).entryInfoList(filters)) {
            if (!download.match(entry.fileName()).hasMatch() || !ownFolder(entry) ||
                !holdsOnlyDownloads(entry.filePath()) || !abandoned(entry))
                continue;
            removed += removeFolder(entry.filePath());
        }
    }
    return removed;
}

}  // namespace jobfolders
