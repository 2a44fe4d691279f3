/*
 * Filesystem helpers for the project explorer. They list folder entries whose raw names don't
 * survive Qt's file-name codec, copy single files either through a ProjectRoot or into a plain
 * folder, replace a file through the root, delete a folder tree without following links, and elide
 * text to a pixel width. The copy and replace functions read the source through boundedfile and
 * write through ProjectRoot or a folder descriptor. removeDirectoryTree checks the top path and
 * passes real folders to a recursive walker that reports each file it removes.
 */
#include "ide/projects/file_operations.h"

#include "formats/project/bounded_file.h"
#include "formats/project/project_root.h"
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



// Depth-first: children go before their folder, and a failure below does not stop the walk, so as
// much as possible is removed; the result is false if any entry stayed.
bool removeTree(const QString& path, const std::function<void(const QString&)>& fileRemoved) {
    bool removed = true;
    const QFileInfoList entries =
        QDir(path).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString absolute = entry.absoluteFilePath();
        // A link to a folder is removed as a file, so nothing inside its target is touched.
        if (entry.isDir() && !entry.isSymLink()) {
            if (!removeTree(absolute, fileRemoved)) removed = false;
        } else if (QFile::remove(absolute)) {
            if (fileRemoved) fileRemoved(absolute);
        } else {
            removed = false;
        }
    }
    // rmdir runs even after a failure; it fails on its own when anything is left, so the folder
    // then stays.
    return QDir().rmdir(path) && removed;
}

}  // namespace

// A folder that cannot be opened gives an empty list.
QStringList undecodableEntries(const QString& folder, bool withHidden) {
    QStringList found;
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) return found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || (!withHidden && name.startsWith('.'))) continue;
        const QString decoded = QFile::decodeName(name);
        // A name is undecodable when decoding it and encoding it again does not give back the same
        // bytes; it is reported with the lossy decoded name.
        if (QFile::encodeName(decoded) != name) found.append(folder + "/" + decoded);
    }
    ::closedir(dir);
    // Sorted, so the result does not depend on readdir's order.
    found.sort();
    return found;
}

bool copyFile(const QString& source, const QString& destination, const ProjectRoot& root) {
    if (!QFile::exists(source)) {
        qDebug().noquote() << QStringLiteral("源文件不存在");
        return false;
    }
    // A destination outside root fails before the source is opened.
    if (!root.isBelow(destination)) return false;
    const QString folder = QFileInfo(destination).absolutePath();
    // Read without blocking and made exclusively, below root's folder from its handle.
    const int in = boundedfile::openRegular(source);
    // Short-circuits: nothing is made when the source could not be opened, and the folder is only
    // made here when it lies below root.
    const bool copied = in >= 0 && (!root.isBelow(folder) || root.makeFolder(folder, nullptr, true)) &&
                        root.copyFileTo(in, destination);
    if (in >= 0) ::close(in);
    qDebug().noquote() << (copied ? QStringLiteral("文件复制成功") : QStringLiteral("文件复制失败"));
    return copied;
}

bool copyFileData(const QString& source, const QString& destination) {
    const int in = boundedfile::openRegular(source);
    if (in < 0) return false;
    const QFileInfo to(destination);
    // The destination's folder is opened as a directory handle and the file is created in it by
    // name; if the folder cannot be opened, the copy fails.
    const int folder = ::open(QFile::encodeName(to.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool copied =
        folder >= 0 && boundedfile::copyInto(in, folder, QFile::encodeName(to.fileName())) == boundedfile::Copied::Done;
    if (folder >= 0) ::close(folder);
    ::close(in);
    return copied;
}

// Any filesystem error, such as a missing path, gives false instead of throwing.
bool isSameFile(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error) &&
           !error;
}

bool replaceFile(const QString& source, const QString& destination, const ProjectRoot& root) {
    if (!root.isBelow(destination)) return false;
    // As large as a file the write can still put back when it fails.
    QByteArray bytes;
    // The read is capped at 512 << 20 bytes (512 MiB); any result other than Ok returns false
    // before destination is touched.
    if (boundedfile::read(source, bytes, nullptr, qint64{512} << 20) != boundedfile::Read::Ok) return false;
    return textfile::writeFile(destination, bytes, &root);
}

bool removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved) {
    const QFileInfo top(path);
    // exists() follows links but isSymLink() does not, so a dangling link is not taken for a
    // missing path.
    if (!top.exists() && !top.isSymLink()) return true;
    // A link given as the folder counts as the folder's entry, not the folder: remove the link only.
    if (top.isSymLink()) return QFile::remove(path);
    // A plain file given as path is not removed.
    if (!top.isDir()) return false;
    return removeTree(path, fileRemoved);
}

QString elideText(const QFont& font, int width, const QString& text) {
    QFontMetrics metrics(font);
    // Text that fits is returned unchanged; otherwise its middle is replaced with an ellipsis.
    if (metrics.horizontalAdvance(text) > width) return metrics.elidedText(text, Qt::ElideMiddle, width, 0);
    return text;
}

QString elideMenuText(QWidget* widget, const QString& text) {
    return elideText(widget->font(), 500, text);
}
