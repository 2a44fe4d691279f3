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

bool copySymLink(const QFileInfo& link, const QString& destination) {
    std::error_code error;
    std::filesystem::copy_symlink(QFile::encodeName(link.absoluteFilePath()).toStdString(),
                                  QFile::encodeName(destination).toStdString(), error);
    return !error;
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
    const QFileInfoList entries = QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString destination = to + "/" + entry.fileName();
        if (entry.isSymLink() && entry.isDir()) {
            if (!copySymLink(entry, destination)) qDebug().noquote() << QStringLiteral("文件复制失败");
        } else if (entry.isDir()) {
            if (entry.canonicalFilePath() == root) continue;
            if (!copyTree(entry.absoluteFilePath(), destination, root)) return false;
        } else if (!QFile::copy(entry.absoluteFilePath(), destination)) {
            qDebug().noquote() << QStringLiteral("文件复制失败");
        }
    }
    return true;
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
    return copyTree(from, to, QString());
}

void removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved) {
    const QFileInfo top(path);
    if (top.isSymLink()) {
        // A link to a folder counts as the folder's entry, not the folder: remove the link only.
        if (top.isDir()) QFile::remove(path);
        return;
    }
    if (!top.isDir()) return;
    QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString absolute = entry.absoluteFilePath();
        if (entry.isDir() && !entry.isSymLink()) {
            removeDirectoryTree(absolute, fileRemoved);
        } else if (QFile::remove(absolute) && fileRemoved) {
            fileRemoved(absolute);
        }
    }
    QDir().rmdir(path);
}

QString elideText(const QFont& font, int width, const QString& text) {
    QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(text) > width) return metrics.elidedText(text, Qt::ElideMiddle, width, 0);
    return text;
}

QString elideMenuText(QWidget* widget, const QString& text) {
    return elideText(widget->font(), 500, text);
}
