#include "formats/project/bounded_file.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <memory>

namespace boundedfile {

namespace {

bool writeAll(int fd, const char* data, ssize_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

}  // namespace

// The bytes of in from its current offset to its end into out: in the kernel when it can (a shared extent on
// file systems that clone, else copy_file_range), through a buffer otherwise.
bool copyBytes(int in, int out) {
    if (::ioctl(out, FICLONE, in) == 0) return true;
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // Across file systems on older kernels, or on special files: copy by hand from where it stopped.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return false;
    }
    static constexpr ssize_t kBuffer = 256 * 1024;
    std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), kBuffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(out, buffer.get(), n)) return false;
    }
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

QString tooLargeText(const QString& path, qint64 size) {
    return QStringLiteral("%1 有 %2 MB，超过编辑器能打开的 %3 MB")
        .arg(path)
        .arg(double(size) / (1 << 20), 0, 'f', 1)
        .arg(kMaxScriptBytes >> 20);
}

}  // namespace boundedfile
