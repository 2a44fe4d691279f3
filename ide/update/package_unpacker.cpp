#include "ide/update/package_unpacker.h"

#include <archive.h>
#include <archive_entry.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace {

struct ReadCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteCloser {
    void operator()(archive* a) const { archive_write_free(a); }
};

// Splits a relative archive path into its parts; false for absolute paths, ".." and empty names.
bool cleanParts(const QString& path, QStringList* parts) {
    if (path.isEmpty() || path.startsWith('/') || path.contains('\\') || path.contains(QChar(0))) return false;
    parts->clear();
    for (const QString& part : path.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) return false;
        parts->append(part);
    }
    return !parts->isEmpty();
}

// A link target, resolved against the link's own folder, must stay inside the top folder. ".." may only lead the
// target: after a name, which may itself be a link, it would climb from wherever that link points.
bool linkStaysInside(const QStringList& linkParts, const QString& target) {
    if (target.isEmpty() || target.startsWith('/')) return false;
    QStringList resolved = linkParts.mid(0, linkParts.size() - 1);
    bool afterName = false;
    for (const QString& part : target.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (afterName || resolved.size() <= 1) return false;  // would leave the top folder
            resolved.removeLast();
        } else {
            resolved.append(part);
            afterName = true;
        }
    }
    return true;
}

QString entryPath(archive_entry* entry) {
    if (const char* utf8 = archive_entry_pathname_utf8(entry)) return QString::fromUtf8(utf8);
    if (const char* raw = archive_entry_pathname(entry)) return QString::fromLocal8Bit(raw);
    return QString();
}

bool copyData(archive* in, archive* out) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        const int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return true;
        if (r < ARCHIVE_WARN) return false;
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) return false;
    }
}

bool extractInto(const QString& zipPath, const QString& stagingRoot, const QString& topFolder, QString* error) {
    std::unique_ptr<archive, ReadCloser> in(archive_read_new());
    std::unique_ptr<archive, WriteCloser> out(archive_write_disk_new());
    if (!in || !out) {
        *error = QStringLiteral("out of memory");
        return false;
    }
    archive_read_support_format_zip(in.get());
    // Entry names were checked above (relative, no ".."); they are written under the staging root's absolute,
    // link-free path, so the absolute-path refusal cannot apply, while links on the way are still refused.
    archive_write_disk_set_options(
        out.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    const QByteArray zipName = QFile::encodeName(zipPath);
    if (archive_read_open_filename(in.get(), zipName.constData(), 64 * 1024) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(archive_error_string(in.get()));
        return false;
    }
    bool sawEntry = false;
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r < ARCHIVE_WARN) {
            *error = QString::fromLocal8Bit(archive_error_string(in.get()));
            return false;
        }
        const QString path = entryPath(entry);
        QStringList parts;
        if (!cleanParts(path, &parts) || parts.first() != topFolder) {
            *error = QStringLiteral("entry outside %1/: %2").arg(topFolder, path);
            return false;
        }
        const mode_t type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) != nullptr || (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) ||
            (parts.size() == 1 && type != AE_IFDIR)) {
            *error = QStringLiteral("unsupported entry type: %1").arg(path);
            return false;
        }
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink_utf8(entry);
            if (!target) target = archive_entry_symlink(entry);
            if (!target || !linkStaysInside(parts, QString::fromUtf8(target))) {
                *error = QStringLiteral("link leaves %1/: %2").arg(topFolder, path);
                return false;
            }
        }
        const QByteArray diskPath = QFile::encodeName(stagingRoot + '/' + parts.join('/'));
        archive_entry_set_pathname(entry, diskPath.constData());
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN ||
            (archive_entry_size(entry) > 0 && !copyData(in.get(), out.get())) ||
            archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
            const char* why = archive_error_string(out.get());
            if (!why) why = archive_error_string(in.get());
            *error =
                QStringLiteral("%1: %2").arg(path, why ? QString::fromLocal8Bit(why) : QStringLiteral("write failed"));
            return false;
        }
        sawEntry = true;
    }
    if (archive_write_close(out.get()) != ARCHIVE_OK) {
        *error = QString::fromLocal8Bit(archive_error_string(out.get()));
        return false;
    }
    if (!sawEntry) {
        *error = QStringLiteral("empty package");
        return false;
    }
    return true;
}

}  // namespace

bool unpackPackage(const QString& zipPath, const QString& targetParent, const QString& topFolder, QString* error) {
    QString ignored;
    if (!error) error = &ignored;
    // Staging lives beside the target so the final renames stay on one file system.
    QTemporaryDir staging(targetParent + QStringLiteral("/.") + topFolder + QStringLiteral("-staging-XXXXXX"));
    if (!staging.isValid()) {
        *error = staging.errorString();
        return false;
    }
    const QString stagingRoot = QFileInfo(staging.path()).canonicalFilePath();
    if (stagingRoot.isEmpty() || !extractInto(zipPath, stagingRoot, topFolder, error)) return false;

    const QString unpacked = stagingRoot + '/' + topFolder;
    const QString target = targetParent + '/' + topFolder;
    const QString old = stagingRoot + QStringLiteral("/.old");
    const QFileInfo targetInfo(target);
    const bool hadOld = targetInfo.exists() || targetInfo.isSymLink();
    if (hadOld && !QDir().rename(target, old)) {
        *error = QStringLiteral("cannot move the old %1 aside").arg(topFolder);
        return false;
    }
    if (!QDir().rename(unpacked, target)) {
        if (hadOld) QDir().rename(old, target);
        *error = QStringLiteral("cannot move the new %1 into place").arg(topFolder);
        return false;
    }
    return true;  // the staging folder goes away with the old copy
}
