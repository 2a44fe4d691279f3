#include "formats/project/bounded_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <memory>

namespace boundedfile {

namespace {

// Copies [from, to) of in to the same place in out: in the kernel when it can, through a buffer otherwise.
bool copyRange(int in, int out, off_t from, off_t to) {
    off_t at = from;
    while (at < to) {
        off_t outAt = at;
        const ssize_t n = ::copy_file_range(in, &at, out, &outAt, size_t(std::min<off_t>(to - at, off_t{1} << 30)), 0);
        if (n > 0) continue;
        if (n == 0) return true;  // the file ended early: it shrank while it was copied
        if (errno == EINTR) continue;
        // Across file systems on older kernels, or on special files: copy by hand from where it stopped.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return false;
    }
    static constexpr ssize_t kBuffer = 256 * 1024;
    std::unique_ptr<char[]> buffer;
    while (at < to) {
        if (!buffer) buffer.reset(new char[kBuffer]);
        const ssize_t n = ::pread(in, buffer.get(), size_t(std::min<off_t>(to - at, kBuffer)), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        for (ssize_t done = 0; done < n;) {
            const ssize_t written = ::pwrite(out, buffer.get() + done, size_t(n - done), at + done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            done += written;
        }
        at += n;
    }
    return true;
}

}  // namespace

bool copyBytes(int in, int out) {
    if (::ioctl(out, FICLONE, in) == 0) return true;
    struct stat info {};
    if (::fstat(in, &info) != 0) return false;
    const off_t size = info.st_size;
    // Only the parts that hold data are copied; the size set at the end leaves the rest a hole.
    for (off_t at = 0; at < size;) {
        const off_t data = ::lseek(in, at, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) break;  // nothing but a hole up to the end
            // A file system that cannot tell: every byte from here.
            if (!copyRange(in, out, at, size)) return false;
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        if (!copyRange(in, out, data, hole)) return false;
        at = hole;
    }
    return ::ftruncate(out, size) == 0;
}

Copied copyInto(int in, int folder, const QByteArray& name) {
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) return Copied::Failed;
    // Made with the source's permission bits alone, so the umask takes what it takes; nothing else carries over.
    const int out = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                             info.st_mode & 0777);
    if (out < 0) return errno == EEXIST ? Copied::Exists : Copied::Failed;
    bool copied = copyBytes(in, out);
    struct stat made {};
    const bool known = ::fstat(out, &made) == 0;
    if (::close(out) != 0) copied = false;
    if (copied) return Copied::Done;
    // Removed only while the name still is the file made here.
    struct stat there {};
    if (known && ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == made.st_dev &&
        there.st_ino == made.st_ino)
        ::unlinkat(folder, name.constData(), 0);
    return Copied::Failed;
}

int openRegular(const QString& path) {
    // Without blocking: a FIFO or device swapped in for the file would otherwise hold the open (or the read) forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

Read readOpened(int fd, QByteArray& bytes, qint64* size, qint64 maxBytes) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return Read::Unreadable;
    if (size) *size = info.st_size;
    if (info.st_size > maxBytes) return Read::TooLarge;
    // One byte more than allowed: the file may have grown since its size was looked at.
    QByteArray read(int(std::min<qint64>(info.st_size, maxBytes) + 1), Qt::Uninitialized);
    qint64 done = 0;
    while (done < read.size()) {
        const ssize_t n = ::read(fd, read.data() + done, size_t(read.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Read::Unreadable;
        if (n == 0) break;
        done += n;
        if (done == read.size() && done <= maxBytes) read.resize(int(std::min<qint64>(maxBytes + 1, done * 2)));
    }
    read.resize(int(done));
    if (size) *size = done;
    if (done > maxBytes) return Read::TooLarge;
    bytes = read;
    return Read::Ok;
}

Read read(const QString& path, QByteArray& bytes, qint64* size, qint64 maxBytes) {
    const int fd = openRegular(path);
    if (fd < 0) return Read::Unreadable;
    const Read result = readOpened(fd, bytes, size, maxBytes);
    ::close(fd);
    return result;
}

bool cachesRemoteFiles(int fd) {
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
        case 0x65735546UL:  // FUSE (sshfs, rclone, ...)
        case 0x6969UL:      // NFS
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
        case 0x517BUL:      // SMB
        case 0x01021997UL:  // 9p
        case 0x00C36400UL:  // Ceph
            return true;
        default:
            return false;
    }
}

Read readFresh(const QString& path, QByteArray& bytes, qint64* size, qint64 maxBytes) {
    const QByteArray name = QFile::encodeName(path);
    // FUSE and NFS ask the server for the attributes instead of answering from their cache; elsewhere it costs nothing.
    struct statx fresh {};
    (void)::statx(AT_FDCWD, name.constData(), AT_STATX_FORCE_SYNC, STATX_SIZE | STATX_MTIME, &fresh);
    const int fd = openRegular(path);
    if (fd < 0) return Read::Unreadable;
    Read result = Read::Unreadable;
    if (cachesRemoteFiles(fd)) {
        // Direct reads go to the server for bytes past a cached size too; a file system that refuses them is read as
        // usual.
        const int direct = ::open(name.constData(), O_RDONLY | O_DIRECT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat opened {
        }, there{};
        if (direct >= 0 && ::fstat(direct, &there) == 0 && ::fstat(fd, &opened) == 0 && there.st_dev == opened.st_dev &&
            there.st_ino == opened.st_ino)
            result = readOpened(direct, bytes, size, maxBytes);
        if (direct >= 0) ::close(direct);
    }
    if (result == Read::Unreadable) result = readOpened(fd, bytes, size, maxBytes);
    ::close(fd);
    return result;
}

QString tooLargeText(const QString& path, qint64 size) {
    return QStringLiteral("%1 有 %2 MB，超过编辑器能打开的 %3 MB")
        .arg(path)
        .arg(double(size) / (1 << 20), 0, 'f', 1)
        .arg(kMaxScriptBytes >> 20);
}

}  // namespace boundedfile
