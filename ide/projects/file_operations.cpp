#include "ide/projects/file_operations.h"

#include "formats/project/bounded_file.h"
#include "formats/project/project_bounds.h"
#include "formats/project/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

namespace {

bool copySymLink(const QFileInfo& link, const QString& destination) {
    std::error_code error;
    std::filesystem::copy_symlink(QFile::encodeName(link.absoluteFilePath()).toStdString(),
                                  QFile::encodeName(destination).toStdString(), error);
    return !error;
}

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

// The bytes of `in` from its current offset to its end into `out`: in the kernel when it can (a shared extent on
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

// What the walk does with a symbolic link inside the tree: copy it as a link, or (with `bounds`) copy what it points
// to when that lies inside the bounds and refuse it otherwise; and whom it tells of an entry it could not copy.
struct LinkRule {
    const ProjectBounds* bounds = nullptr;
    const std::function<void(const QString&)>* refused = nullptr;
    const std::function<void(const QString&)>* failed = nullptr;
    QStringList openFolders;  // canonical source folders being copied: a link back to one of them is a loop
    bool withHidden = false;  // names that begin with a dot are copied too
};

bool reportCopyFailure(LinkRule& rule, const QString& entry) {
    qDebug().noquote() << QStringLiteral("文件复制失败") << entry;
    if (rule.failed && *rule.failed) (*rule.failed)(entry);
    return false;
}

bool refuse(LinkRule& rule, const QString& link) {
    if (rule.refused && *rule.refused) (*rule.refused)(link);
    return false;
}

// `root` is the canonical path of the outermost destination. When it lies inside the source, the walk reaches it and
// skips it, so the copy never copies itself again and again.
bool copyTree(const QString& from, const QString& to, QString root, LinkRule& rule) {
    QDir target(to);
    if (!target.exists() && !QDir().mkpath(to)) {
        qDebug().noquote() << QStringLiteral("Cannot create destination directory.");
        return false;
    }
    if (root.isEmpty()) root = QFileInfo(to).canonicalFilePath();
    bool copied = true;
    const QString here = QFileInfo(from).canonicalFilePath();
    rule.openFolders.append(here);
    // System lists dangling links too; other special files are left out below.
    const QDir::Filters hidden = rule.withHidden ? QDir::Hidden : QDir::Filters();
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Dirs | hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString destination = to + "/" + entry.fileName();
        const QFileInfo existing(destination);
        if (entry.isSymLink() && rule.bounds) {
            // The copy holds what the link points to, never the link.
            const QString target = entry.canonicalFilePath();
            if (target.isEmpty() || !rule.bounds->contains(entry.absoluteFilePath()) ||
                rule.openFolders.contains(target)) {
                copied = refuse(rule, entry.absoluteFilePath());
                continue;
            }
            if (entry.isDir()) {
                if (existing.isSymLink() || (existing.exists() && !existing.isDir())) {
                    copied = reportCopyFailure(rule, entry.absoluteFilePath());
                } else if (!copyTree(target, destination, root, rule)) {
                    copied = false;
                }
            } else if (entry.isFile() && !existing.exists() && !existing.isSymLink() &&
                       !copyFileData(target, destination)) {
                copied = reportCopyFailure(rule, entry.absoluteFilePath());
            }
        } else if (entry.isSymLink()) {
            if (existing.exists() || existing.isSymLink()) continue;
            if (!copySymLink(entry, destination)) copied = reportCopyFailure(rule, entry.absoluteFilePath());
        } else if (entry.isDir()) {
            if (entry.canonicalFilePath() == root) continue;
            if (existing.isSymLink()) {  // never merge into what a link in the destination points to
                copied = reportCopyFailure(rule, entry.absoluteFilePath());
                continue;
            }
            if (!copyTree(entry.absoluteFilePath(), destination, root, rule)) copied = false;
        } else if (entry.isFile()) {
            if (existing.exists() || existing.isSymLink()) continue;
            if (!copyFileData(entry.absoluteFilePath(), destination))
                copied = reportCopyFailure(rule, entry.absoluteFilePath());
        }
    }
    // The listing leaves out names it cannot decode; they are failures all the same.
    for (const QString& entry : undecodableEntries(from, rule.withHidden)) copied = reportCopyFailure(rule, entry);
    rule.openFolders.removeLast();
    return copied;
}

bool removeTree(const QString& path, const std::function<void(const QString&)>& fileRemoved) {
    bool removed = true;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString absolute = entry.absoluteFilePath();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!removeTree(absolute, fileRemoved)) removed = false;
        } else if (QFile::remove(absolute)) {
            if (fileRemoved) fileRemoved(absolute);
        } else {
            removed = false;
        }
    }
    return QDir().rmdir(path) && removed;
}

}  // namespace

QStringList undecodableEntries(const QString& folder, bool withHidden) {
    QStringList found;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || (!withHidden && name.startsWith('.'))) continue;
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) != name) found.append(folder + "/" + decoded);
    }
    ::closedir(dir);
    found.sort();
    return found;
}

bool copyFile(const QString& source, const QString& destination, const ProjectRoot* root) {
    if (!QFile::exists(source)) {
        qDebug().noquote() << QStringLiteral("源文件不存在");
        return false;
    }
    const QString folder = QFileInfo(destination).absolutePath();
    if (!QFileInfo(folder).isDir()) QDir().mkpath(folder);
    // Read without blocking and made exclusively, below root's folder from its handle.
    QByteArray bytes;
    const bool copied = boundedfile::read(source, bytes, nullptr, qint64{512} << 20) == boundedfile::Read::Ok &&
                        textfile::createFile(destination, bytes, root);
    qDebug().noquote() << (copied ? QStringLiteral("文件复制成功") : QStringLiteral("文件复制失败"));
    return copied;
}

bool copyFileData(const QString& source, const QString& destination) {
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    // O_NONBLOCK: a named pipe is refused below instead of waiting for a writer.
    const int in = ::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info {};
    if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(in);
        return false;
    }
    // O_EXCL: an existing file or link at the destination is never written through.
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool copied = copyBytes(in, out) && ::fchmod(out, info.st_mode & 07777) == 0;
    if (::close(out) != 0) copied = false;
    ::close(in);
    if (!copied) ::unlink(to.constData());
    return copied;
}

bool shareOrCopyFile(const QString& source, const QString& destination) {
    const QByteArray from = QFile::encodeName(source);
    struct stat info {};
    // A symbolic link is never linked to: it would become a second name of the link, not of the file.
    if (::lstat(from.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    if (::link(from.constData(), QFile::encodeName(destination).constData()) == 0) return true;
    if (errno == EEXIST) return false;
    return copyFileData(source, destination);
}

bool isSameFile(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error) &&
           !error;
}

bool replaceFile(const QString& source, const QString& destination, const ProjectRoot* root) {
    // As large as a file the write can still put back when it fails.
    QByteArray bytes;
    if (boundedfile::read(source, bytes, nullptr, qint64{512} << 20) != boundedfile::Read::Ok) return false;
    return textfile::writeFile(destination, bytes, root);
}

bool copyDirectoryTree(const QString& from, const QString& to) {
    LinkRule asLinks;
    return copyTree(from, to, QString(), asLinks);
}

bool copyDirectoryContents(const QString& from, const QString& to, const ProjectBounds& bounds,
                           const std::function<void(const QString&)>& refused,
                           const std::function<void(const QString&)>& failed) {
    LinkRule rule;
    rule.bounds = &bounds;
    rule.refused = &refused;
    rule.failed = &failed;
    rule.withHidden = true;
    return copyTree(from, to, QString(), rule);
}

bool removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved) {
    const QFileInfo top(path);
    if (!top.exists() && !top.isSymLink()) return true;
    // A link given as the folder counts as the folder's entry, not the folder: remove the link only.
    if (top.isSymLink()) return QFile::remove(path);
    if (!top.isDir()) return false;
    return removeTree(path, fileRemoved);
}

QString elideText(const QFont& font, int width, const QString& text) {
    QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) > width) return metrics.elidedText(text, Qt::ElideMiddle, width, 0);
    return text;
}

QString elideMenuText(QWidget* widget, const QString& text) {
    return elideText(widget->font(), 500, text);
}
