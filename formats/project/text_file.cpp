#include "formats/project/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>

namespace textfile {

bool readBytes(const QString& path, QByteArray& bytes) {
    // Only regular files: opening a FIFO named by a project would block.
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.readAll();
    file.close();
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

// The process's file creation mask, read without changing it (umask() would, for a moment, for every thread).
mode_t creationMask() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line; !(line = status.readLine()).isEmpty();) {
            if (!line.startsWith("Umask:")) continue;
            bool ok = false;
            const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
            if (ok) return mode_t(mask & 0777);
        }
    }
    return 022;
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

// A new empty file beside `name` in the folder `dir`, readable by the owner alone; its name goes to `made`.
int makeTemporary(int dir, const QByteArray& name, QByteArray& made) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        made = '.' + name.left(100) + ".new-";
        for (int i = 0; i < 8; ++i) made += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        const int fd = ::openat(dir, made.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool writeAtomically(const QString& path, const QByteArray& bytes) {
    const QFileInfo info(path);
    const QByteArray name = QFile::encodeName(info.fileName());
    if (name.isEmpty()) return false;
    // Everything below happens in the folder as opened here: the new file and the rename meet in the same folder.
    const int dir = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    // A file that is there keeps its mode; a new one gets the mode any new file of this process gets. Whatever is
    // at the path other than a regular file (a link above all) lends nothing.
    struct stat old {};
    const bool existed = ::fstatat(dir, name.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    const mode_t mode = existed ? old.st_mode & 0777 : ((0666 & ~creationMask()) | S_IRUSR | S_IWUSR);
    QByteArray made;
    const int fd = makeTemporary(dir, name, made);
    bool written = fd >= 0 && writeAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (fd >= 0) written = ::close(fd) == 0 && written;
    // The rename replaces whatever the path names now, a link too, and never writes through it.
    if (written) written = ::renameat(dir, made.constData(), dir, name.constData()) == 0;
    if (!written && fd >= 0) ::unlinkat(dir, made.constData(), 0);
    ::close(dir);
    return written;
}

bool saveText(const QString& path, const QString& text) {
    return writeAtomically(path, text.toUtf8());
}

bool readRaw(const QString& path, QByteArray& raw) {
    if (!QFileInfo(path).isFile()) return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    raw = file.readAll();
    return true;
}

Form formOf(const QByteArray& raw) {
    Form form;
    form.byteOrderMark = raw.startsWith("\xEF\xBB\xBF");
    const int crlfs = raw.count("\r\n");
    form.crlf = crlfs > 0 && crlfs * 2 >= raw.count('\n');
    return form;
}

bool readWithForm(const QString& path, QByteArray& text, Form& form) {
    if (!readRaw(path, text)) return false;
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

Written writeInForm(const QString& path, const QByteArray& text, Form form) {
    const QByteArray bytes = inForm(text, form);
    QByteArray now;
    if (readRaw(path, now) && now == bytes) return Written::Unchanged;
    return writeAtomically(path, bytes) ? Written::Changed : Written::Failed;
}

}  // namespace textfile
