#include "formats/project/text_file.h"

#include "formats/project/project_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace textfile {

bool readBytes(const QString& path, QByteArray& bytes) {
    if (!readRaw(path, bytes)) return false;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    if (std::memchr(bytes.constData(), '\r', size_t(bytes.size()))) bytes.replace("\r\n", "\n");
    return true;
}

bool readText(const QString& path, QString& out, bool cutAtNul) {
    QByteArray bytes;
    if (!readBytes(path, bytes)) return false;
    if (cutAtNul) {
        const int nul = bytes.indexOf('\0');
        if (nul >= 0) bytes.truncate(nul);
    }
    out = QString::fromUtf8(bytes.constData(), bytes.size());
    return true;
}

namespace {

constexpr qint64 kMaxKeptBytes = qint64{512} << 20;

bool writeAll(int fd, const char* data, qint64 size) {
    for (qint64 done = 0; done < size;) {
        const ssize_t n = ::pwrite(fd, data + done, size_t(size - done), off_t(done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            return false;
    }
    return true;
}

// Opens the file at path outside any project folder: the folders on the way are the user's, the file itself is not
// followed when it is a link. With exclusive only a new file is made (existed is set when the name is taken); else an
// existing file is opened, and a missing one made when create is set. The folder stays open in *folder for a removal.
int openPlain(const QString& path, QString* why, bool create, bool exclusive, bool* created, bool* existed,
              int* folder) {
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    const int dir =
        name.isEmpty() ? -1
                       : ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        if (why) *why = QStringLiteral("%1 所在的文件夹打不开").arg(path);
        return -1;
    }
    const int flags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = exclusive ? -1 : ::openat(dir, name.constData(), flags);
    if ((exclusive || (fd < 0 && errno == ENOENT && create))) {
        fd = ::openat(dir, name.constData(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) *created = true;
    }
    const int error = errno;
    if (fd < 0) {
        ::close(dir);
        if (error == EEXIST && existed) *existed = true;
        if (why)
            *why = error == EEXIST ? QStringLiteral("%1 已存在").arg(path)
                   : error == ELOOP
                       ? QStringLiteral("%1 是一个链接，IDE 不经由它写入").arg(path)
                       : QStringLiteral("%1 无法打开（%2）").arg(path, QString::fromLocal8Bit(std::strerror(error)));
        return -1;
    }
    struct stat info2 {};
    if (::fstat(fd, &info2) != 0 || !S_ISREG(info2.st_mode)) {
        ::close(fd);
        ::close(dir);
        if (why) *why = QStringLiteral("%1 不是普通文件").arg(path);
        return -1;
    }
    *folder = dir;
    return fd;
}

// Writes bytes over the file open at fd. The space for the new text is taken first, so a full disk or a quota stops
// the write before any old byte is overwritten; a write that still fails puts the old bytes back.
bool writeOver(int fd, const QByteArray& bytes, const QString& path, QString* why) {
    const auto fail = [&](const char* what) {
        if (why)
            *why = QStringLiteral("%1 写入失败（%2：%3）")
                       .arg(path, QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail("fstat");
    if (bytes.size() > info.st_size && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, off_t(bytes.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return fail("fallocate");
    // Kept to put back when the write fails half-way (a file too large to hold is not a text of ours).
    QByteArray old;
    if (info.st_size > kMaxKeptBytes) return fail("size");
    if (info.st_size > 0) {
        if (boundedfile::readOpened(fd, old, nullptr, std::max<qint64>(info.st_size, bytes.size())) !=
            boundedfile::Read::Ok)
            return fail("read");
    }
    if (!writeAll(fd, bytes.constData(), bytes.size()) || ::ftruncate(fd, off_t(bytes.size())) != 0 ||
        ::fsync(fd) != 0) {
        const int error = errno;
        if (writeAll(fd, old.constData(), old.size())) (void)::ftruncate(fd, off_t(old.size()));
        errno = error;
        return fail("write");
    }
    return true;
}

}  // namespace

namespace {

// Opens the file to write (see writeFile and createFile), writes bytes over it, and removes it again when this call
// made it and the write failed.
bool writeOpened(const QString& path, const QByteArray& bytes, const ProjectRoot* root, QString* why, bool create,
                 bool exclusive, bool* existed) {
    int fd = -1;
    int folder = -1;
    bool created = false;
    const bool below = root && root->isBelow(path);
    QString made = path;  // where a new file is: a link inside the project may have led elsewhere
    if (below) {
        ProjectRoot::Refusal refusal = ProjectRoot::Refusal::None;
        errno = 0;
        if (exclusive) {
            fd = root->createFile(path, O_RDWR, &refusal);
            created = fd >= 0;
        } else {
            fd = root->openFile(path, O_RDWR, create, &refusal, &made, &created);
        }
        const int error = errno;
        if (fd < 0 && existed && refusal == ProjectRoot::Refusal::Exists) *existed = true;
        if (fd < 0 && why) {
            *why = ProjectRoot::refusalText(path, refusal);
            if (refusal == ProjectRoot::Refusal::Failed && error != 0)
                *why += QStringLiteral("（%1）").arg(QString::fromLocal8Bit(std::strerror(error)));
        }
    } else {
        fd = openPlain(path, why, create, exclusive, &created, existed, &folder);
    }
    if (fd < 0) return false;
    const bool written = writeOver(fd, bytes, path, why);
    if (!written && created) {
        // Nothing of ours may stay behind: the new file is taken away again, when it still is ours.
        if (below) {
            root->removeCreated(made, fd);
        } else {
            struct stat there {}, opened {};
            const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
            if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
                there.st_dev == opened.st_dev && there.st_ino == opened.st_ino)
                ::unlinkat(folder, name.constData(), 0);
        }
    }
    if (folder >= 0) ::close(folder);
    ::close(fd);
    return written;
}

}  // namespace

bool writeFile(const QString& path, const QByteArray& bytes, const ProjectRoot* root, QString* why, bool create) {
    return writeOpened(path, bytes, root, why, create, false, nullptr);
}

QString writeRefusal(const QString& path, const ProjectRoot* root) {
    QString why;
    int fd = -1;
    int folder = -1;
    if (root && root->isBelow(path)) {
        ProjectRoot::Refusal refusal = ProjectRoot::Refusal::None;
        errno = 0;
        fd = root->openFile(path, O_RDWR, false, &refusal);
        const int error = errno;
        if (fd < 0) {
            why = ProjectRoot::refusalText(path, refusal);
            if (refusal == ProjectRoot::Refusal::Failed && error != 0)
                why += QStringLiteral("（%1）").arg(QString::fromLocal8Bit(std::strerror(error)));
        }
    } else {
        bool created = false;
        fd = openPlain(path, &why, false, false, &created, nullptr, &folder);
    }
    if (folder >= 0) ::close(folder);
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? QString() : why;
}

bool createFile(const QString& path, const QByteArray& bytes, const ProjectRoot* root, QString* why, bool* existed) {
    if (existed) *existed = false;
    return writeOpened(path, bytes, root, why, true, true, existed);
}

QString createFirstFree(const std::function<QString(int)>& name, const QByteArray& bytes, const ProjectRoot* root,
                        QString* why) {
    // Bounded: a folder that holds every candidate is no reason to go on for ever.
    for (int n = 0; n < 10000; ++n) {
        const QString path = name(n);
        bool existed = false;
        if (createFile(path, bytes, root, why, &existed)) return path;
        if (!existed) return QString();
    }
    return QString();
}

bool saveText(const QString& path, const QString& text, const ProjectRoot* root) {
    return writeFile(path, text.toUtf8(), root);
}

bool readRaw(const QString& path, QByteArray& raw, qint64 maxBytes, qint64* size) {
    return boundedfile::read(path, raw, size, maxBytes) == boundedfile::Read::Ok;
}

Form formOf(const QByteArray& raw) {
    Form form;
    form.byteOrderMark = raw.startsWith("\xEF\xBB\xBF");
    const int crlfs = raw.count("\r\n");
    form.crlf = crlfs > 0 && crlfs * 2 >= raw.count('\n');
    return form;
}

bool readWithForm(const QString& path, QByteArray& text, Form& form, qint64 maxBytes, qint64* size, bool fresh) {
    if (fresh ? boundedfile::readFresh(path, text, size, maxBytes) != boundedfile::Read::Ok
              : !readRaw(path, text, maxBytes, size))
        return false;
    form = formOf(text);
    if (form.byteOrderMark) text.remove(0, 3);
    text.replace("\r\n", "\n");
    return true;
}

QByteArray inForm(const QByteArray& text, Form form) {
    QByteArray out = form.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray();
    if (!form.crlf) return out + text;
    QByteArray withCr = text;
    withCr.replace("\n", "\r\n");
    return out + withCr;
}

Written writeInForm(const QString& path, const QByteArray& text, Form form, const ProjectRoot* root, QString* why) {
    const QByteArray bytes = inForm(text, form);
    QByteArray now;
    if (readRaw(path, now, std::max<qint64>(bytes.size(), 1)) && now == bytes) return Written::Unchanged;
    return writeFile(path, bytes, root, why) ? Written::Changed : Written::Failed;
}

}  // namespace textfile
