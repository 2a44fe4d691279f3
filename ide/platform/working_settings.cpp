#include "ide/platform/working_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>

namespace workingsettings {
namespace {

const char kName[] = "config.ini";
// Far above any settings file the IDE writes; a larger file is not read into memory.
constexpr off_t kLimit = 1 << 20;

QMutex reportLock;
QSet<QString> reported;  // guarded by reportLock: each refusal is said once per run

void reportOnce(const QString& why) {
    QMutexLocker guard(&reportLock);
    if (reported.contains(why)) return;
    reported.insert(why);
    qWarning().noquote() << QStringLiteral("设置文件 ./config.ini %1，未读取也未写入，使用默认设置").arg(why);
}

enum class Found { Absent, Plain, Refused };

// The file's bytes and what it is, read through `folder` without following a link.
Found readFile(int folder, QByteArray& bytes, struct stat& info) {
    const int fd = ::openat(folder, kName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return Found::Absent;
        reportOnce(errno == ELOOP ? QStringLiteral("是一个链接")
                                  : QStringLiteral("无法打开：") + qt_error_string(errno));
        return Found::Refused;
    }
    QString why;
    if (::fstat(fd, &info) != 0)
        why = QStringLiteral("无法读取：") + qt_error_string(errno);
    else if (!S_ISREG(info.st_mode))
        why = QStringLiteral("不是普通文件");
    else if (info.st_uid != ::geteuid())
        why = QStringLiteral("属于另一个用户");
    else if (info.st_size > kLimit)
        why = QStringLiteral("超过 1 MB");
    for (char chunk[16384]; why.isEmpty();) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n > 0 && bytes.size() + n <= kLimit)
            bytes.append(chunk, int(n));
        else if (n > 0)
            why = QStringLiteral("超过 1 MB");
        else if (errno != EINTR)
            why = QStringLiteral("无法读取：") + qt_error_string(errno);
    }
    ::close(fd);
    if (why.isEmpty()) return Found::Plain;
    reportOnce(why);
    return Found::Refused;
}

int openWorkingFolder() {
    return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool writeAll(int fd, const QByteArray& bytes) {
    for (qint64 done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// Qt's INI reader and writer work on named files: the text goes through a file in a private temporary folder.
class PrivateCopy {
public:
    explicit PrivateCopy(const QByteArray& bytes) {
        if (!folder.isValid()) return;
        path = folder.filePath(QString::fromLatin1(kName));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) path.clear();
    }
    bool ok() const { return !path.isEmpty(); }
    QTemporaryDir folder;
    QString path;
};

}  // namespace

QVariant value(const QString& key, const QVariant& defaultValue) {
    const int folder = openWorkingFolder();
    if (folder < 0) return defaultValue;
    QByteArray bytes;
    struct stat info {};
    const Found found = readFile(folder, bytes, info);
    ::close(folder);
    if (found != Found::Plain || bytes.isEmpty()) return defaultValue;
    PrivateCopy copy(bytes);
    if (!copy.ok()) return defaultValue;
    return QSettings(copy.path, QSettings::IniFormat).value(key, defaultValue);
}

bool setValues(const QVariantMap& values) {
    const int folder = openWorkingFolder();
    if (folder < 0) return false;
    QByteArray bytes;
    struct stat info {};
    const Found found = readFile(folder, bytes, info);
    bool written = false;
    PrivateCopy copy(bytes);
    if (found != Found::Refused && copy.ok()) {
        {
            QSettings settings(copy.path, QSettings::IniFormat);
            for (auto it = values.cbegin(); it != values.cend(); ++it) settings.setValue(it.key(), it.value());
            settings.sync();
            written = settings.status() == QSettings::NoError;
        }
        QFile text(copy.path);
        written = written && text.open(QIODevice::ReadOnly);
        const QByteArray updated = written ? text.readAll() : QByteArray();
        // Made exclusively beside the file, then renamed over it: the name is replaced, never what it pointed to.
        QByteArray temporary;
        int fd = -1;
        for (int attempt = 0; written && fd < 0 && attempt < 16; ++attempt) {
            temporary = QByteArray(".config.ini.") + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            // A new file takes the umask; one that replaces the user's keeps its mode and group.
            fd = ::openat(folder, temporary.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                          found == Found::Plain ? 0600 : 0666);
            if (fd < 0 && errno != EEXIST) break;
        }
        written = fd >= 0;
        if (written) {
            if (found == Found::Plain) {
                (void)::fchown(fd, uid_t(-1), info.st_gid);
                written = ::fchmod(fd, info.st_mode & 0777) == 0;
            }
            written = written && writeAll(fd, updated) && ::fsync(fd) == 0;
            written = ::close(fd) == 0 && written;
            // The name still holds what was read (or still nothing): another writer's file is not replaced unseen.
            struct stat now {};
            const bool same = ::fstatat(folder, kName, &now, AT_SYMLINK_NOFOLLOW) == 0
                                  ? found == Found::Plain && now.st_dev == info.st_dev && now.st_ino == info.st_ino
                                  : errno == ENOENT && found == Found::Absent;
            written = written && same && ::renameat(folder, temporary.constData(), folder, kName) == 0;
            if (!written) ::unlinkat(folder, temporary.constData(), 0);
        }
    }
    ::close(folder);
    return written;
}

}  // namespace workingsettings
