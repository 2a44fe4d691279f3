#include "ide/projects/file_operations.h"

#include "formats/project/project_bounds.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QSaveFile>
#include <QStringList>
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

void reportCopyFailure() {
    qDebug().noquote() << QStringLiteral("文件复制失败");
}

// What the walk does with a symbolic link inside the tree: copy it as a link, or (with `bounds`) copy what it points
// to when that lies inside the bounds and refuse it otherwise.
struct LinkRule {
    const ProjectBounds* bounds = nullptr;
    const std::function<void(const QString&)>* refused = nullptr;
    QStringList openFolders;  // canonical source folders being copied: a link back to one of them is a loop
};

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
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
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
                    reportCopyFailure();
                    copied = false;
                } else if (!copyTree(target, destination, root, rule)) {
                    copied = false;
                }
            } else if (entry.isFile() && !existing.exists() && !existing.isSymLink() &&
                       !QFile::copy(target, destination)) {
                reportCopyFailure();
                copied = false;
            }
        } else if (entry.isSymLink()) {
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
            if (!copyTree(entry.absoluteFilePath(), destination, root, rule)) copied = false;
        } else if (entry.isFile()) {
            if (existing.exists() || existing.isSymLink()) continue;
            if (!QFile::copy(entry.absoluteFilePath(), destination)) {
                reportCopyFailure();
                copied = false;
            }
        }
    }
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

bool isSameFile(const QString& a, const QString& b) {
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error) &&
           !error;
}

bool replaceFile(const QString& source, const QString& destination) {
    QFile in(source);
    QSaveFile out(destination);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly)) return false;
    char buffer[64 * 1024];
    for (qint64 n; (n = in.read(buffer, sizeof buffer)) != 0;) {
        if (n < 0 || out.write(buffer, n) != n) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

bool copyDirectoryTree(const QString& from, const QString& to) {
    LinkRule asLinks;
    return copyTree(from, to, QString(), asLinks);
}

bool copyDirectoryContents(const QString& from, const QString& to, const ProjectBounds& bounds,
                           const std::function<void(const QString&)>& refused) {
    LinkRule rule;
    rule.bounds = &bounds;
    rule.refused = &refused;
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
