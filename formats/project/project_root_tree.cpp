// The operations of ProjectRoot on names and whole folders: remove, rename, make a folder, copy a folder in and out.
// Every one reaches its folders from the project's handle and walks a folder by the descriptor that listed it.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "formats/project/project_root.h"

#include "formats/project/bounded_file.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

using Refusal = ProjectRoot::Refusal;

// Looks at a name that keeps changing under a removal this many times at most.
constexpr int kMaxTurns = 40;

// A descriptor closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }

private:
    int fd_;
};

QString decoded(const QByteArray& name) {
    return QFile::decodeName(name);
}

// A name the file-name encoding cannot carry through a QString would come back as another name.
bool decodable(const QByteArray& name) {
    return QFile::encodeName(QFile::decodeName(name)) == name;
}

QByteArray joined(const QByteArray& folder, const QByteArray& name) {
    return folder.isEmpty() ? name : folder + '/' + name;
}

// The names in the folder open at fd, listed through a descriptor of their own so that fd stays as it is.
bool listNames(int fd, std::vector<QByteArray>& names) {
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return false;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        ::close(own);
        return false;
    }
    bool listed = true;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            listed = errno == 0;
            break;
        }
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return listed;
}



// The folder name of the folder open at folder, made when missing; -1 when anything else (a link too) stands there.
int openOrMakeFolder(int folder, const QByteArray& name) {
    if (::mkdirat(folder, name.constData(), 0777) != 0 && errno != EEXIST) return -1;
    return ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The counts and reports of one walk through a folder.
struct Walk {
    explicit Walk(const ProjectRoot::TreeReport& report) : report(report) {}
    const ProjectRoot::TreeReport& report;
    qint64 entries = 0;
    qint64 bytes = 0;
    bool stopped = false;                       // a bound was passed: the walk does nothing more
    std::vector<std::pair<dev_t, ino_t>> open;  // the folders being walked, outermost first

    void limit(const QString& line) {
        if (!stopped && report.overLimit) report.overLimit(line);
        stopped = true;
    }
    bool fail(const QString& path) {
        if (report.failed) report.failed(path);
        return false;
    }
    bool refuse(const QString& path) {
        if (report.refused) report.refused(path);
        return false;
    }
    // Counts one more entry; false (after the line) when that is one too many.
    bool count(const QString& folder) {
        if (stopped) return false;
        if (++entries <= ProjectRoot::kMaxTreeEntries) return true;
        limit(QStringLiteral("%1 中的条目超过 %2 个，其余未处理").arg(folder).arg(ProjectRoot::kMaxTreeEntries));
        return false;
    }
    bool deeper(int depth, const QString& folder) {
        if (depth <= ProjectRoot::kMaxTreeDepth) return true;
        limit(QStringLiteral("%1 的文件夹嵌套超过 %2 层，其中内容未处理").arg(folder).arg(ProjectRoot::kMaxTreeDepth));
        return false;
    }
    bool takeBytes(qint64 size, const QString& file) {
        bytes += size;
        if (bytes <= ProjectRoot::kMaxTreeBytes) return true;
        limit(
            QStringLiteral("%1：复制的文件合计超过 %2 GB，其余未复制").arg(file).arg(ProjectRoot::kMaxTreeBytes >> 30));
        return false;
    }
    bool isOpen(const struct stat& folder) const {
        return std::find(open.begin(), open.end(), std::make_pair(folder.st_dev, folder.st_ino)) != open.end();
    }
};

// Empties the folder open at fd, shown as path; links are removed themselves. False when anything stayed.
bool emptyFolder(int fd, const QString& path, int depth, Walk& walk) {
    if (!walk.deeper(depth, path)) return false;
    std::vector<QByteArray> names;
    if (!listNames(fd, names)) return walk.fail(path);
    bool removed = true;
    for (const QByteArray& name : names) {
        if (!walk.count(path)) return false;
        const QString entry = path + QLatin1Char('/') + decoded(name);
        struct stat info {};
        if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) removed = walk.fail(entry);
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            const Fd folder(::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (folder.ok()) {
                if (!emptyFolder(folder.get(), entry, depth + 1, walk)) {
                    removed = false;
                    if (walk.stopped) return false;
                } else if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                    removed = walk.fail(entry);
                }
                continue;
            }
            if (errno == ENOENT) continue;
            // Anything else but a link or file that took its place since the look is left.
            if (errno != ELOOP && errno != ENOTDIR) {
                removed = walk.fail(entry);
                continue;
            }
        }
        // A file, or a link that goes itself and is never followed.
        if (::unlinkat(fd, name.constData(), 0) == 0) {
            if (walk.report.done) walk.report.done(entry, false);
        } else if (errno != ENOENT) {
            removed = walk.fail(entry);
        }
    }
    return removed;
}

Refusal refusalOf(int error) {
    return error == ENOENT ? Refusal::Missing : error == EEXIST ? Refusal::Exists : Refusal::Failed;
}

// Makes the record of output in the folder open at folder, exclusively and never through a link; made receives what
// was made (its owner as the file system shows it). False with errno set (EEXIST when the name is taken).
bool writeRecord(int folder, const ProjectRoot::OutputFolder& output, struct stat* made) {
    const int fd = ::openat(folder, output.recordName.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat info {};
    bool written = ::fstat(fd, &info) == 0;
    const char* data = output.record.constData();
    qint64 left = output.record.size();
    while (written && left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) {
            data += n;
            left -= n;
        }
    }
    const int error = errno;
    if (::close(fd) != 0 && written) written = false;
    if (!written) {
        struct stat there {};
        if (::fstatat(folder, output.recordName.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
            there.st_ino == info.st_ino && info.st_ino != 0)
            ::unlinkat(folder, output.recordName.constData(), 0);
        errno = error != 0 ? error : EIO;
        return false;
    }
    if (made) *made = info;
    return true;
}

// Removes the entry name of the folder open at folder when it still is the one described by made.
void removeIfStill(int folder, const QByteArray& name, const struct stat& made) {
    struct stat there {};
    if (::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && there.st_dev == made.st_dev &&
        there.st_ino == made.st_ino)
        ::unlinkat(folder, name.constData(), S_ISDIR(made.st_mode) ? AT_REMOVEDIR : 0);
}

// The owner the file system shows for a file this process makes in the folder open at folder (a network or FUSE
// file system may show another than the process's); false when no file can be made there. The file goes at once.
bool ownerOfNewEntries(int folder, const QByteArray& near, uid_t& owner) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray name = '.' + near + ".owner-" + QByteArray::number(::getpid()) + '-' +
                                QByteArray::number(QRandomGenerator::system()->generate(), 36);
        const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        struct stat made {};
        const bool seen = ::fstat(fd, &made) == 0;
        ::close(fd);
        if (seen) removeIfStill(folder, name, made);
        owner = made.st_uid;
        return seen;
    }
    errno = EEXIST;
    return false;
}

// Errors by which a file system says it does not do a call or a flag of it (NFS, FUSE, 9p and vboxsf refuse
// RENAME_NOREPLACE with EINVAL).
bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Renames fromName in the folder open at fromFolder to toName in the folder open at toFolder, never replacing an
// entry at toName; false with errno set (EEXIST when the name is taken). Where the file system refuses
// RENAME_NOREPLACE: a file (a link too) gets its new name as a second link that fails on a taken name, then loses the
// old one; a folder, or a file where links are refused too, is renamed over a reservation of the new name.
bool renameWithoutReplacing(int fromFolder, const QByteArray& fromName, int toFolder, const QByteArray& toName) {
    if (::syscall(SYS_renameat2, fromFolder, fromName.constData(), toFolder, toName.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (!unsupported(errno)) return false;
    struct stat info {};
    if (::fstatat(fromFolder, fromName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        // Without AT_SYMLINK_FOLLOW a link is linked itself.
        if (::linkat(fromFolder, fromName.constData(), toFolder, toName.constData(), 0) == 0) {
            if (::unlinkat(fromFolder, fromName.constData(), 0) == 0) return true;
            // The old name stays: the new one goes again, when it still is that entry.
            const int error = errno;
            struct stat made {};
            if (::fstatat(toFolder, toName.constData(), &made, AT_SYMLINK_NOFOLLOW) == 0 &&
                made.st_dev == info.st_dev && made.st_ino == info.st_ino)
                ::unlinkat(toFolder, toName.constData(), 0);
            errno = error;
            return false;
        }
        if (!unsupported(errno) && errno != EPERM && errno != EMLINK) return false;
    }
    // The new name is taken exclusively first (a file, or an empty folder for a folder), and the rename then replaces
    // that reservation only, looked at again right before: an entry someone else makes there is never replaced.
    struct stat reserved {};
    if (S_ISDIR(info.st_mode)) {
        if (::mkdirat(toFolder, toName.constData(), 0700) != 0) return false;
        const int made = ::openat(toFolder, toName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        std::vector<QByteArray> names;
        const bool ours = made >= 0 && ::fstat(made, &reserved) == 0 && listNames(made, names) && names.empty();
        if (made >= 0) ::close(made);
        if (!ours) {
            errno = EEXIST;
            return false;
        }
    } else {
        const int made =
            ::openat(toFolder, toName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (made < 0) return false;
        const bool seen = ::fstat(made, &reserved) == 0;
        ::close(made);
        if (!seen) {
            errno = EIO;
            return false;
        }
    }
    struct stat there {};
    if (::fstatat(toFolder, toName.constData(), &there, AT_SYMLINK_NOFOLLOW) != 0 || there.st_dev != reserved.st_dev ||
        there.st_ino != reserved.st_ino) {
        errno = EEXIST;
        return false;
    }
    if (::renameat(fromFolder, fromName.constData(), toFolder, toName.constData()) == 0) return true;
    const int error = errno;
    removeIfStill(toFolder, toName, reserved);
    errno = error;
    return false;
}

}  // namespace

bool ProjectRoot::remove(const QString& path, Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    QByteArray name;
    const Fd parent(openParent(path, name, refusal));
    if (!parent.ok()) return refusal == Refusal::Missing;
    struct stat info {};
    if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        refusal = refusalOf(errno);
        return refusal == Refusal::Missing;
    }
    if (S_ISDIR(info.st_mode)) {
        refusal = Refusal::NotRegular;
        return false;
    }
    // Whatever stands there now goes itself: unlinkat never follows a link, wherever the link leads.
    if (::unlinkat(parent.get(), name.constData(), 0) != 0) {
        refusal = errno == EISDIR ? Refusal::NotRegular : refusalOf(errno);
        return refusal == Refusal::Missing;
    }
    refusal = Refusal::None;
    return true;
}

bool ProjectRoot::removeTree(const QString& path, const TreeReport& report, Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    QByteArray name;
    const Fd parent(openParent(path, name, refusal));
    if (!parent.ok()) return refusal == Refusal::Missing;
    const QString shown = folder_ + QLatin1Char('/') + relative(path);
    Walk walk(report);
    // What stands at the name may change between the look and the act; each turn takes it as it is then.
    for (int turn = 0; turn < kMaxTurns; ++turn) {
        struct stat info {};
        if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            refusal = refusalOf(errno);
            return refusal == Refusal::Missing;
        }
        if (!S_ISDIR(info.st_mode)) {
            // A file or link goes as remove takes it.
            const bool removed = remove(path, &refusal);
            if (refusal == Refusal::NotRegular) continue;  // a folder again
            if (removed && refusal == Refusal::None && report.done) report.done(shown, false);
            return removed;
        }
        const Fd folder(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!folder.ok()) {
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) continue;
            refusal = refusalOf(errno);
            return false;
        }
        if (!emptyFolder(folder.get(), shown, 1, walk)) {
            refusal = Refusal::Failed;
            return false;
        }
        if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) == 0 || errno == ENOENT) {
            refusal = Refusal::None;
            return true;
        }
        if (errno != ENOTDIR) break;  // something else took the name: looked at again
    }
    refusal = Refusal::Failed;
    walk.fail(shown);
    return false;
}

bool ProjectRoot::rename(const QString& from, const QString& to, Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    QByteArray fromName, toName;
    const Fd fromParent(openParent(from, fromName, refusal));
    if (!fromParent.ok()) return false;
    struct stat info {};
    if (::fstatat(fromParent.get(), fromName.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        refusal = refusalOf(errno);
        return false;
    }
    const Fd toParent(openParent(to, toName, refusal));
    if (!toParent.ok()) return false;
    // A link is renamed itself: nothing is done to what it leads to.
    if (!renameWithoutReplacing(fromParent.get(), fromName, toParent.get(), toName)) {
        refusal = refusalOf(errno);
        return false;
    }
    refusal = Refusal::None;
    return true;
}

bool ProjectRoot::copyFileTo(int in, const QString& path, Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    QByteArray name;
    const Fd parent(openParent(path, name, refusal));
    if (!parent.ok()) return false;
    switch (boundedfile::copyInto(in, parent.get(), name)) {
        case boundedfile::Copied::Done:
            refusal = Refusal::None;
            return true;
        case boundedfile::Copied::Exists:
            refusal = Refusal::Exists;
            return false;
        case boundedfile::Copied::Failed:
            break;
    }
    refusal = Refusal::Failed;
    return false;
}

int ProjectRoot::makeFreshFolder(const QString& path, const OutputFolder& output, const TreeReport& report,
                                 Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    QByteArray name;
    const Fd parent(openParent(path, name, refusal));
    if (!parent.ok()) return -1;
    const QString shown = folder_ + QLatin1Char('/') + relative(path);
    const uid_t self = ::geteuid();
    Walk walk(report);
    // Whoever else may write the parent can change the name between any two steps: each turn looks again.
    for (int turn = 0; turn < kMaxTurns; ++turn) {
        struct stat info {};
        if (::fstatat(parent.get(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(info.st_mode)) {
                refusal = Refusal::Outside;
                return -1;
            }
            if (!S_ISDIR(info.st_mode)) {
                refusal = Refusal::NotRegular;
                return -1;
            }
            // The earlier folder is judged, and then emptied, as the folder this descriptor holds.
            Fd earlier(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat opened {};
            if (!earlier.ok() || ::fstat(earlier.get(), &opened) != 0) continue;
            if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) continue;
            // Another owner counts only where the file system shows this user's own new entries so.
            uid_t shownForNew = self;
            if (opened.st_uid != self &&
                (!ownerOfNewEntries(parent.get(), name, shownForNew) || opened.st_uid != shownForNew)) {
                refusal = Refusal::Foreign;
                return -1;
            }
            if (!output.isEarlier || !output.isEarlier(earlier.get())) {
                refusal = Refusal::Exists;
                return -1;
            }
            if (output.keepContents) {
                if (!writeRecord(earlier.get(), output, nullptr) && errno != EEXIST) {
                    refusal = refusalOf(errno);
                    return -1;
                }
                refusal = Refusal::None;
                return ::fcntl(earlier.get(), F_DUPFD_CLOEXEC, 0);
            }
            if (!emptyFolder(earlier.get(), shown, 1, walk)) {
                refusal = Refusal::Failed;
                return -1;
            }
            // Whatever stands at the name now goes only when it is an empty folder; else it is judged again.
            if (::unlinkat(parent.get(), name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
                errno != ENOTEMPTY && errno != EEXIST && errno != ENOTDIR) {
                refusal = refusalOf(errno);
                walk.fail(shown);
                return -1;
            }
        } else if (errno != ENOENT) {
            refusal = refusalOf(errno);
            return -1;
        }
        if (::mkdirat(parent.get(), name.constData(), 0777) != 0) {
            if (errno == EEXIST) continue;
            refusal = refusalOf(errno);
            return -1;
        }
        Fd made(::openat(parent.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!made.ok()) {
            if (errno == ELOOP || errno == ENOTDIR || errno == ENOENT) continue;
            refusal = refusalOf(errno);
            return -1;
        }
        // What was opened must be the folder just made: empty, and shown with this user's owner or with the owner the
        // file system gives the record this call makes in it (a share may show both as another's).
        struct stat opened {};
        std::vector<QByteArray> names;
        if (::fstat(made.get(), &opened) != 0 || !listNames(made.get(), names)) {
            refusal = Refusal::Failed;
            return -1;
        }
        if (!names.empty()) {
            refusal = Refusal::Foreign;
            return -1;
        }
        struct stat record {};
        if (!writeRecord(made.get(), output, &record)) {
            refusal = opened.st_uid != self ? Refusal::Foreign : refusalOf(errno);
            return -1;
        }
        if (opened.st_uid != self && opened.st_uid != record.st_uid) {
            removeIfStill(made.get(), output.recordName, record);
            refusal = Refusal::Foreign;
            return -1;
        }
        refusal = Refusal::None;
        return ::fcntl(made.get(), F_DUPFD_CLOEXEC, 0);
    }
    refusal = Refusal::Failed;
    return -1;
}

bool ProjectRoot::makeFolder(const QString& path, Refusal* why, bool mayExist) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    const QString relativePath = relative(path);
    if (!isOpen() || relativePath.isEmpty()) {
        refusal = Refusal::Outside;
        return false;
    }
    QByteArray done;
    const QList<QByteArray> names = QFile::encodeName(relativePath).split('/');
    for (int i = 0; i < names.size(); ++i) {
        const QByteArray& name = names.at(i);
        if (name.isEmpty() || name == ".") continue;
        if (name == "..") {
            refusal = Refusal::Outside;
            return false;
        }
        const Fd parent(walk(done, false, 0, false, refusal, nullptr, nullptr));
        if (!parent.ok()) return false;
        if (::mkdirat(parent.get(), name.constData(), 0777) != 0) {
            if (errno != EEXIST) {
                refusal = refusalOf(errno);
                return false;
            }
            if (i + 1 == names.size() && !mayExist) {
                refusal = Refusal::Exists;
                return false;
            }
        }
        done = joined(done, name);
    }
    // What stands there is a folder inside the project.
    const Fd made(walk(done, false, 0, false, refusal, nullptr, nullptr));
    if (!made.ok() && refusal == Refusal::Missing) refusal = Refusal::Failed;
    return made.ok();
}

int ProjectRoot::openLinkTarget(const QByteArray& relativeLink, bool& isFolder, QByteArray& resolved,
                                Refusal& refusal) const {
    isFolder = true;
    const int folder = walk(relativeLink, false, 0, false, refusal, nullptr, nullptr, &resolved);
    if (folder >= 0 || refusal == Refusal::Outside) return folder;
    isFolder = false;
    return walk(relativeLink, true, O_RDONLY, false, refusal, nullptr, nullptr, &resolved);
}

bool ProjectRoot::copyTreeIn(const QString& source, const QString& destination, CopyIn how, const TreeReport& report,
                             Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    // The chosen folder is a tree of its own: its links are followed only where they stay inside it.
    const ProjectRoot from(source);
    if (!from.isOpen()) {
        refusal = refusalOf(errno);
        return false;
    }
    if (!makeFolder(destination, &refusal, true)) return false;
    const Fd to(walk(QFile::encodeName(relative(destination)), false, 0, false, refusal, nullptr, nullptr));
    if (!to.ok()) return false;
    CopyOut copy;
    copy.withHidden = how.withHidden;
    copy.keepExisting = true;
    return from.copyTreeTo(from.folder(), to.get(), copy, report, &refusal);
}

bool ProjectRoot::copyTreeOut(const QString& source, const QString& destination, const TreeReport& report,
                              Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    if (!isOpen() || relative(source).isEmpty()) {
        refusal = Refusal::Outside;
        return false;
    }
    const Fd to(::open(QFile::encodeName(destination).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!to.ok()) {
        refusal = refusalOf(errno);
        return false;
    }
    return copyTreeTo(source, to.get(), {}, report, &refusal);
}

bool ProjectRoot::copyTreeTo(const QString& source, int destination, const CopyOut& how, const TreeReport& report,
                             Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    const bool whole = isOpen() && QDir::cleanPath(QFileInfo(source).absoluteFilePath()) == folder_;
    if (!isOpen() || (!whole && relative(source).isEmpty())) {
        refusal = Refusal::Outside;
        return false;
    }
    QByteArray resolved;
    const Fd from(whole ? ::fcntl(*fd_, F_DUPFD_CLOEXEC, 0)
                        : walk(QFile::encodeName(relative(source)), false, 0, false, refusal, nullptr, nullptr,
                               &resolved));
    if (!from.ok()) return false;
    // A folder of the source that is one copied into, or that is or holds one the caller names, is left out.
    std::vector<std::pair<dev_t, ino_t>> leaveOut;
    for (const int named : how.leaveOut) {
        int at = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
        for (int up = 0; at >= 0 && up <= kMaxTreeDepth * 8; ++up) {
            struct stat info {};
            if (::fstat(at, &info) != 0) break;
            const auto id = std::make_pair(info.st_dev, info.st_ino);
            if (std::find(leaveOut.begin(), leaveOut.end(), id) != leaveOut.end()) break;  // the root's ".." is itself
            leaveOut.push_back(id);
            const int parent = ::openat(at, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(at);
            at = parent;
        }
        if (at >= 0) ::close(at);
    }
    const auto leftOut = [&leaveOut](const struct stat& folder) {
        return std::find(leaveOut.begin(), leaveOut.end(), std::make_pair(folder.st_dev, folder.st_ino)) !=
               leaveOut.end();
    };
    const uid_t self = ::geteuid();
    Walk walk(report);
    // fromFd's folder is reached from the handle as resolvedFolder (links replaced), shown to the user as shown, and
    // is inside the copied folder as inside.
    std::function<bool(int, const QByteArray&, const QString&, const QString&, int, int)> copyFolder =
        [&](int fromFd, const QByteArray& resolvedFolder, const QString& shown, const QString& inside, int toFd,
            int depth) {
            if (!walk.deeper(depth, shown)) return false;
            struct stat self_ {}, into{};
            if (::fstat(fromFd, &self_) != 0 || ::fstat(toFd, &into) != 0) return walk.fail(shown);
            std::vector<QByteArray> names;
            if (!listNames(fromFd, names)) return walk.fail(shown);
            walk.open.emplace_back(self_.st_dev, self_.st_ino);
            leaveOut.emplace_back(into.st_dev, into.st_ino);
            bool copied = true;
            for (const QByteArray& name : names) {
                if (!how.withHidden && name.startsWith('.')) continue;
                if (!walk.count(shown)) break;
                const QString entry = shown + QLatin1Char('/') + decoded(name);
                const QString entryInside = inside.isEmpty() ? decoded(name) : inside + QLatin1Char('/') + decoded(name);
                if (!decodable(name)) {
                    copied = walk.fail(entry);
                    continue;
                }
                struct stat info {};
                if (::fstatat(fromFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
                    copied = walk.fail(entry);
                    continue;
                }
                QByteArray at = joined(resolvedFolder, name);
                bool isFolder = S_ISDIR(info.st_mode);
                int in = -1;
                errno = 0;
                if (S_ISDIR(info.st_mode))
                    in = ::openat(fromFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                else if (S_ISREG(info.st_mode))
                    in = ::openat(fromFd, name.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                // A link, or one that took the entry's place since the look: what it names, inside the folder only.
                if (S_ISLNK(info.st_mode) || (in < 0 && (errno == ELOOP || errno == ENOTDIR))) {
                    Refusal linkRefusal = Refusal::None;
                    QByteArray target;
                    in = openLinkTarget(at, isFolder, target, linkRefusal);
                    at = target;
                    if (in < 0) {
                        copied = walk.refuse(entry);
                        continue;
                    }
                }
                const Fd opened(in);
                if (!opened.ok()) {
                    copied = walk.fail(entry);
                    continue;
                }
                struct stat what {};
                if (::fstat(opened.get(), &what) != 0) {
                    copied = walk.fail(entry);
                    continue;
                }
                if (isFolder && leftOut(what)) continue;
                const QByteArray placed = how.rename ? how.rename(name, entry, isFolder) : name;
                if (placed.isEmpty()) continue;
                if (isFolder) {
                    if (walk.isOpen(what)) {  // a link back into a folder being copied would never end
                        copied = walk.refuse(entry);
                        continue;
                    }
                    const Fd made(openOrMakeFolder(toFd, placed));
                    if (!made.ok()) {
                        copied = walk.fail(entry);
                        continue;
                    }
                    if (walk.report.done) walk.report.done(entryInside, true);
                    if (!copyFolder(opened.get(), at, entry, entryInside, made.get(), depth + 1)) copied = false;
                    if (walk.stopped) break;
                    continue;
                }
                if (!S_ISREG(what.st_mode)) {
                    copied = walk.fail(entry);
                    continue;
                }
                // What is written: a hole costs nothing.
                if (!walk.takeBytes(std::min<qint64>(what.st_size, qint64(what.st_blocks) * 512), entry)) {
                    copied = false;
                    break;
                }
                boundedfile::Copied result = boundedfile::Copied::Failed;
                // A second name only for a file of this user's with no bit beyond read, write and execute.
                if (how.shareFiles && what.st_uid == self && (what.st_mode & 07000) == 0) {
                    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(opened.get());
                    if (::linkat(AT_FDCWD, proc.constData(), toFd, placed.constData(), AT_SYMLINK_FOLLOW) == 0)
                        result = boundedfile::Copied::Done;
                    else if (errno == EEXIST)
                        result = boundedfile::Copied::Exists;
                }
                if (result == boundedfile::Copied::Failed) result = boundedfile::copyInto(opened.get(), toFd, placed);
                struct stat there {};
                if (result == boundedfile::Copied::Exists && how.keepExisting &&
                    ::fstatat(toFd, placed.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(there.st_mode)) {
                    if (walk.report.kept) walk.report.kept(entry);
                    result = boundedfile::Copied::Done;
                }
                if (result != boundedfile::Copied::Done) {
                    copied = walk.fail(entry);
                    continue;
                }
                if (walk.report.done) walk.report.done(entryInside, false);
            }
            walk.open.pop_back();
            leaveOut.pop_back();
            return copied && !walk.stopped;
        };
    const QString shown = whole ? folder_ : folder_ + QLatin1Char('/') + relative(source);
    const bool copied = copyFolder(from.get(), resolved, shown, QString(), destination, 1);
    refusal = copied ? Refusal::None : Refusal::Failed;
    return copied;
}
