#include "ide/update/package_unpacker.h"
#include "ide/update/job_folders.h"

#include <archive.h>
#include <archive_entry.h>

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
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

// Below this many unpacked bytes the compression ratio is not checked: small packages of text compress well.
const qint64 kRatioFloor = 1024 * 1024;

// How many bytes the entries may unpack to, all together: the size limit, and the ratio to the package's size.
class UnpackBudget {
public:
    UnpackBudget(const UpdateLimits& limits, qint64 packageSize)
        : sizeCap(limits.maxUnpackedBytes),
          ratio(limits.maxCompressionRatio),
          ratioCap(packageSize > (std::numeric_limits<qint64>::max() / 2) / limits.maxCompressionRatio
                       ? std::numeric_limits<qint64>::max() / 2
                       : qMax(kRatioFloor, packageSize * limits.maxCompressionRatio)) {}

    // Takes `bytes` more; false, with the reason, when that would pass a limit.
    bool take(qint64 bytes, QString* error) {
        if (bytes > sizeCap - used) {
            *error = QStringLiteral("unpacked size exceeds %1 bytes").arg(sizeCap);
            return false;
        }
        if (bytes > ratioCap - used) {
            *error = QStringLiteral("compression ratio exceeds %1:1").arg(ratio);
            return false;
        }
        used += bytes;
        return true;
    }
    // Whether `bytes` more would still fit, without taking them.
    bool fits(qint64 bytes, QString* error) const {
        UnpackBudget copy = *this;
        return copy.take(bytes, error);
    }

private:
    qint64 sizeCap;
    int ratio;
    qint64 ratioCap;
    qint64 used = 0;
};

const char kCancelled[] = "stopped";

bool copyData(archive* in, archive* out, UnpackBudget* budget, QString* error, const std::atomic<bool>* cancel) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        if (cancel && cancel->load()) {
            *error = QString::fromLatin1(kCancelled);
            return false;
        }
        const int r = archive_read_data_block(in, &block, &size, &offset);
        if (r == ARCHIVE_EOF) return true;
        if (r < ARCHIVE_WARN) return false;
        // Counted before it is written, so a bomb stops at its first block past the limit.
        if (!budget->take(static_cast<qint64>(size), error)) return false;
        if (archive_write_data_block(out, block, size, offset) < ARCHIVE_WARN) return false;
    }
}

bool extractInto(const QString& zipPath, const QString& stagingRoot, const QString& topFolder,
                 const UpdateLimits& limits, QString* error, const std::atomic<bool>* cancel) {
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
    UnpackBudget budget(limits, QFileInfo(zipPath).size());
    bool sawEntry = false;
    for (;;) {
        if (cancel && cancel->load()) {
            *error = QString::fromLatin1(kCancelled);
            return false;
        }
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
        QString overBudget;
        if (archive_entry_size_is_set(entry) && !budget.fits(archive_entry_size(entry), &overBudget)) {
            *error = QStringLiteral("%1: %2").arg(path, overBudget);
            return false;
        }
        const QByteArray diskPath = QFile::encodeName(stagingRoot + '/' + parts.join('/'));
        archive_entry_set_pathname(entry, diskPath.constData());
        if (archive_write_header(out.get(), entry) < ARCHIVE_WARN ||
            (archive_entry_size(entry) > 0 && !copyData(in.get(), out.get(), &budget, &overBudget, cancel)) ||
            archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
            if (!overBudget.isEmpty()) {
                *error = QStringLiteral("%1: %2").arg(path, overBudget);
                return false;
            }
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

bool isRealFolder(const QFileInfo& info) {
    return info.isDir() && !info.isSymLink();
}

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Another file system below the target folder: the entry is copied under a temporary name beside its destination
// and then renamed over it, so the destination is still only ever its old or its new version.
bool copyInPlace(const QFileInfo& from, const QString& to, QString* error) {
    const QString folder = QFileInfo(to).path();
    const QString temporaryTemplate = folder + QStringLiteral("/.") + from.fileName() + QStringLiteral(".XXXXXX");
    QString temporary;
    if (from.isSymLink()) {
        std::string linkText(4096, '\0');
        const ssize_t n = ::readlink(QFile::encodeName(from.filePath()).constData(), &linkText[0], linkText.size());
        if (n <= 0 || static_cast<size_t>(n) >= linkText.size()) {
            *error = QStringLiteral("cannot read the link %1: %2").arg(from.filePath(), systemError());
            return false;
        }
        linkText.resize(static_cast<size_t>(n));
        // A free name: made as a file, then taken over by the link.
        QTemporaryFile reserve(temporaryTemplate);
        if (!reserve.open()) {
            *error = QStringLiteral("cannot write in %1: %2").arg(folder, reserve.errorString());
            return false;
        }
        temporary = reserve.fileName();
        reserve.remove();
        if (::symlink(linkText.c_str(), QFile::encodeName(temporary).constData()) != 0) {
            *error = QStringLiteral("cannot link %1: %2").arg(to, systemError());
            return false;
        }
    } else {
        QFile source(from.filePath());
        QTemporaryFile copy(temporaryTemplate);
        copy.setAutoRemove(true);
        if (!source.open(QIODevice::ReadOnly) || !copy.open()) {
            *error = QStringLiteral("cannot write %1: %2").arg(to, copy.errorString());
            return false;
        }
        char block[64 * 1024];
        for (;;) {
            const qint64 n = source.read(block, sizeof block);
            if (n < 0 || (n > 0 && copy.write(block, n) != n)) {
                *error = QStringLiteral("cannot write %1: %2").arg(to, copy.errorString());
                return false;
            }
            if (n == 0) break;
        }
        if (!copy.flush() || !copy.setPermissions(from.permissions())) {
            *error = QStringLiteral("cannot write %1: %2").arg(to, copy.errorString());
            return false;
        }
        copy.setAutoRemove(false);
        temporary = copy.fileName();
    }
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) != 0) {
        *error = QStringLiteral("cannot place %1: %2").arg(to, systemError());
        QFile::remove(temporary);
        return false;
    }
    return true;
}

// Walks the staged tree `from` against the target `to`. Where the package has a folder the target must hold a real
// folder or nothing, and where it has a file or link it must not hold a folder. With `place` unset only that is
// checked; with it set, missing folders are made and every file and link is renamed over its old version.
bool mergeTree(const QString& from, const QString& to, bool place, QString* error) {
    const QFileInfo target(to);
    if (target.exists() || target.isSymLink()) {
        if (!isRealFolder(target)) {
            *error = QStringLiteral("not a folder, left as it is: %1").arg(to);
            return false;
        }
    } else if (place) {
        if (!QDir().mkdir(to)) {
            *error = QStringLiteral("cannot make the folder %1").arg(to);
            return false;
        }
        QFile::setPermissions(to, QFileInfo(from).permissions());
    }
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString destination = to + '/' + entry.fileName();
        if (isRealFolder(entry)) {
            if (!mergeTree(entry.filePath(), destination, place, error)) return false;
            continue;
        }
        if (isRealFolder(QFileInfo(destination))) {
            *error = QStringLiteral("a folder is where the package has a file: %1").arg(destination);
            return false;
        }
        if (!place) continue;
        if (std::rename(QFile::encodeName(entry.filePath()).constData(), QFile::encodeName(destination).constData()) ==
            0)
            continue;
        if (errno != EXDEV) {
            *error = QStringLiteral("cannot place %1: %2").arg(destination, systemError());
            return false;
        }
        if (!copyInPlace(entry, destination, error)) return false;
    }
    return true;
}

}  // namespace

bool unpackPackage(const QString& zipPath, const QString& targetParent, const QString& topFolder, QString* error,
                   UnpackMode mode, const UpdateLimits& limits, const std::atomic<bool>* cancel) {
    QString ignored;
    if (!error) error = &ignored;
    jobfolders::removeAbandoned(targetParent, QString());
    // Staging lives beside the target so the final renames stay on one file system.
    QTemporaryDir staging(targetParent + QStringLiteral("/.") + topFolder + QStringLiteral("-staging-XXXXXX"));
    if (!staging.isValid()) {
        *error = staging.errorString();
        return false;
    }
    const QString stagingRoot = QFileInfo(staging.path()).canonicalFilePath();
    if (stagingRoot.isEmpty()) return false;
    // Claimed while this unpack fills it; the claim ends just before the folder is removed.
    JobFolderClaim claim(stagingRoot);
    if (!extractInto(zipPath, stagingRoot, topFolder, limits, error, cancel)) return false;
    if (cancel && cancel->load()) {
        *error = QString::fromLatin1(kCancelled);
        return false;
    }

    const QString unpacked = stagingRoot + '/' + topFolder;
    const QString target = targetParent + '/' + topFolder;
    if (mode == UnpackMode::MergeIntoFolder) {
        // Everything is checked before the first file moves, so a package that cannot go in changes nothing.
        return mergeTree(unpacked, target, false, error) && mergeTree(unpacked, target, true, error);
    }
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
