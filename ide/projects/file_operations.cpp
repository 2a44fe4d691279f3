#include "ide/projects/file_operations.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QWidget>
#include <filesystem>
#include <system_error>

namespace {

// True when path is reached without a symbolic link in any part above its last one, so that what lies below it is
// really inside it. A path whose parent does not exist counts as reached when its nearest existing ancestor is.
bool reachedWithoutLinks(const QString& path) {
    QString parent = QDir::cleanPath(QFileInfo(path).absolutePath());
    while (!QFileInfo::exists(parent) && !QFileInfo(parent).isSymLink()) {
        const int slash = parent.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return true;
        parent.truncate(slash);
    }
    return QFileInfo(parent).canonicalFilePath() == parent;
}

bool copySymLink(const QFileInfo& link, const QString& destination) {
    std::error_code error;
    std::filesystem::copy_symlink(QFile::encodeName(link.absoluteFilePath()).toStdString(),
                                  QFile::encodeName(destination).toStdString(), error);
    return !error;
}

void reportCopyFailure() {
    qDebug().noquote() << QStringLiteral("文件复制失败");
}

// `root` is the canonical path of the outermost destination. When it lies inside the source, the walk reaches it and
// skips it, so the copy never copies itself again and again.
bool copyTree(const QString& from, const QString& to, QString root) {
    QDir target(to);
    if (!target.exists() && !QDir().mkpath(to)) {
        qDebug().noquote() << QStringLiteral("Cannot create destination directory.");
        return false;
    }
    if (root.isEmpty()) root = QFileInfo(to).canonicalFilePath();
    bool copied = true;
    // System lists dangling links too; other special files are left out below.
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString destination = to + "/" + entry.fileName();
        const QFileInfo existing(destination);
        if (entry.isSymLink()) {
            if (existing.exists() || existing.isSymLink()) continue;
            if (!copySymLink(entry, destination)) {
                reportCopyFailure();
                copied = false;
            }
        } else if (entry.isDir()) {
            if (entry.canonicalFilePath() == root) continue;
            if (existing.isSymLink()) {  // never merge into what a link in the destination points to
                reportCopyFailure();
                copied = false;
                continue;
            }
            if (!copyTree(entry.absoluteFilePath(), destination, root)) copied = false;
        } else if (entry.isFile()) {
            if (existing.exists() || existing.isSymLink()) continue;
            if (!QFile::copy(entry.absoluteFilePath(), destination)) {
                reportCopyFailure();
                copied = false;
            }
        }
    }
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

bool copyFile(const QString& source, const QString& destination) {
    if (!QFile::exists(source)) {
        qDebug().noquote() << QStringLiteral("源文件不存在");
        return false;
    }
    QDir().mkpath(QFileInfo(destination).absolutePath());
    const bool copied = QFile::copy(source, destination);
    qDebug().noquote() << (copied ? QStringLiteral("文件复制成功") : QStringLiteral("文件复制失败"));
    return copied;
}

bool copyDirectoryTree(const QString& from, const QString& to) {
    if (!reachedWithoutLinks(from) || !reachedWithoutLinks(to) || QFileInfo(from).isSymLink() ||
        QFileInfo(to).isSymLink()) {
        reportCopyFailure();
        return false;
    }
    return copyTree(from, to, QString());
}

bool removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved) {
    const QFileInfo top(path);
    if (!top.exists() && !top.isSymLink()) return true;
    // Through a link on the way the folder would be another one than the one asked about.
    if (!reachedWithoutLinks(path)) return false;
    // A link given as the folder counts as the folder's entry, not the folder: remove the link only.
    if (top.isSymLink()) return top.isDir() && QFile::remove(path);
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
