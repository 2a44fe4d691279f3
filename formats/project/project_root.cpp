/*
 * Carries out ProjectRoot's lookups: the project folder is opened once, and every file or folder
 * below it is reached from that descriptor one name at a time. walk does the work. It queues the
 * names of a relative path, keeps a stack of the folders it has opened, and opens each name
 * without following a link. When a name is a link, its target is spliced into the queue; an
 * absolute target counts only when it starts with the folder's canonical or given path. openFile,
 * openParent and createFile all turn a path into names with relative() and then call walk.
 * removeCreated unlinks an entry only while it still has the same device and inode as the
 * descriptor it was given.
 */
#include "formats/project/project_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <deque>
#include <vector>

namespace {

// Symbolic links followed in one lookup at most, as the kernel allows.
constexpr int kMaxLinks = 40;

// Pushes the path's names onto the front of the queue in reverse, so they come out in order ahead
// of what was already queued. Empty parts (from "//" or a leading "/") and "." are dropped; ".."
// is kept for walk. Example: "a/./b" in front of [c] gives [a, b, c].
void pushFront(std::deque<QByteArray>& names, const QByteArray& path) {
    const QList<QByteArray> parts = path.split('/');
    for (auto part = parts.crbegin(); part != parts.crend(); ++part)
        if (!part->isEmpty() && *part != ".") names.push_front(*part);
}

// The open folders of a lookup, the project folder first; ".." goes back one.
class FolderStack {
public:
    // The root descriptor belongs to the handle, not the stack: the destructor closes from index 1
    // on. names always holds one entry fewer than folders, because the root has no name.
    explicit FolderStack(int root) { folders.push_back(root); }
    ~FolderStack() {
        for (size_t i = 1; i < folders.size(); ++i) ::close(folders[i]);
    }
    int top() const { return folders.back(); }
    bool atRoot() const { return folders.size() == 1; }
    void push(int fd, const QByteArray& name) {
        folders.push_back(fd);
        names.push_back(name);
    }
    void pop() {
        ::close(folders.back());
        folders.pop_back();
        names.pop_back();
    }
    void toRoot() {
        while (!atRoot()) pop();
    }
    // The opened folders' names relative to the root; empty at the root.
    QByteArray path() const { return names.join('/'); }

private:
    std::vector<int> folders;
    QList<QByteArray> names;
};

}  // namespace

// folder_ is cleaned and absolute, so relative() can compare it as text. The descriptor is kept
// even when the open failed (-1), which leaves isOpen false; the deleter closes only a valid one.
ProjectRoot::ProjectRoot(const QString& folder) {
    if (folder.isEmpty()) return;
    folder_ = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    canonical_ = QFileInfo(folder_).canonicalFilePath();
    const int fd = ::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    fd_ = std::shared_ptr<int>(new int(fd), [](int* p) {
        if (*p >= 0) ::close(*p);
        delete p;
    });
}

// The descriptor is owned from here on in every case. When /proc gives no absolute name, it is
// closed at once and the handle stays unopened.
ProjectRoot ProjectRoot::fromOpened(int fd) {
    ProjectRoot root;
    if (fd < 0) return root;
    char target[4096];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(proc.constData(), target, sizeof target - 1);
    if (length > 0 && target[0] == '/')
        root.folder_ = root.canonical_ = QFile::decodeName(QByteArray(target, int(length)));
    root.fd_ = std::shared_ptr<int>(new int(root.folder_.isEmpty() ? -1 : fd), [](int* p) {
        if (*p >= 0) ::close(*p);
        delete p;
    });
    if (root.folder_.isEmpty()) ::close(fd);
    return root;
}

QString ProjectRoot::relative(const QString& path) const {
    if (folder_.isEmpty() || path.isEmpty()) return QString();
    const QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // The trailing slash keeps "/p/proj2/x" from counting as below "/p/proj". The folder itself
    // yields empty. Example: folder_ "/home/u/p" and "/home/u/p/src/a.js" give "src/a.js".
    const QString prefix = folder_.endsWith(QLatin1Char('/')) ? folder_ : folder_ + QLatin1Char('/');
    return at.startsWith(prefix) ? at.mid(prefix.size()) : QString();
}

int ProjectRoot::openFile(const QString& path, int flags, bool create, Refusal* why, QString* resolved,
                          bool* created) const {
    Refusal ignored;
    // With no why given, refusals go to a local that is thrown away.
    Refusal& refusal = why ? *why : ignored;
    if (created) *created = false;
    const QString relativePath = relative(path);
    if (!isOpen() || relativePath.isEmpty()) {
        refusal = Refusal::Outside;
        return -1;
    }
    return walk(QFile::encodeName(relativePath), true, flags, create, refusal, resolved, created);
}

int ProjectRoot::openParent(const QString& path, QByteArray& name, Refusal& refusal) const {
    const QString relativePath = relative(path);
    if (!isOpen() || relativePath.isEmpty()) {
        refusal = Refusal::Outside;
        return -1;
    }
    const QByteArray encoded = QFile::encodeName(relativePath);
    const int slash = encoded.lastIndexOf('/');
    // slash is -1 for an entry directly in the root; walk on an empty path then returns a copy of
    // the root descriptor.
    name = encoded.mid(slash + 1);
    if (name.isEmpty() || name == "." || name == "..") {
        refusal = Refusal::NotRegular;
        return -1;
    }
    return walk(slash < 0 ? QByteArray() : encoded.left(slash), false, 0, false, refusal, nullptr, nullptr);
}

int ProjectRoot::createFile(const QString& path, int flags, Refusal* why) const {
    Refusal ignored;
    Refusal& refusal = why ? *why : ignored;
    QByteArray name;
    const int folder = openParent(path, name, refusal);
    if (folder < 0) return -1;
    // O_EXCL with O_NOFOLLOW makes any existing entry, a link included, fail with EEXIST rather
    // than be followed. errno is saved before close can change it.
    const int fd =
        ::openat(folder, name.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    const int error = errno;
    ::close(folder);
    if (fd < 0) {
        refusal = error == EEXIST ? Refusal::Exists : error == ENOENT ? Refusal::Missing : Refusal::Failed;
        return -1;
    }
    refusal = Refusal::None;
    return fd;
}

bool ProjectRoot::removeCreated(const QString& path, int fd) const {
    Refusal refusal = Refusal::None;
    QByteArray name;
    const int folder = openParent(path, name, refusal);
    if (folder < 0) return false;
    struct stat there {
    }, opened{};
    // Device and inode must match the open descriptor, so an entry that has been replaced since it
    // was created is left alone.
    const bool same = ::fstatat(folder, name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
                      ::fstat(fd, &opened) == 0 && there.st_dev == opened.st_dev && there.st_ino == opened.st_ino;
    const bool removed = same && ::unlinkat(folder, name.constData(), 0) == 0;
    ::close(folder);
    return removed;
}

int ProjectRoot::walk(const QByteArray& relativePath, bool asFile, int flags, bool create, Refusal& refusal,
                      QString* resolved, bool* created, QByteArray* resolvedRelative) const {
    // Stays Failed for exits that set nothing else, such as running past kMaxLinks.
    refusal = Refusal::Failed;
    std::deque<QByteArray> names;
    pushFront(names, relativePath);
    FolderStack folders(*fd_);
    // Both forms end in "/", so a link to the folder itself maps to an empty rest and one to
    // "/p/projX" matches neither.
    const QByteArray canonical = QFile::encodeName(canonical_.isEmpty() ? folder_ : canonical_) + '/';
    const QByteArray given = QFile::encodeName(folder_) + '/';
    int links = 0;
    // A link leads on from where it is: its target takes its place among the names still to go.
    const auto followLink = [&](const QByteArray& name) {
        char target[4096];
        const ssize_t length = ::readlinkat(folders.top(), name.constData(), target, sizeof target);
        if (length <= 0 || size_t(length) >= sizeof target || ++links > kMaxLinks) return false;
        QByteArray to(target, int(length));
        if (to.startsWith('/')) {
            to = QFile::encodeName(QDir::cleanPath(QFile::decodeName(to))) + '/';
            if (to.startsWith(canonical))
                to = to.mid(canonical.size());
            else if (to.startsWith(given))
                to = to.mid(given.size());
            else
                return false;
            folders.toRoot();
        }
        pushFront(names, to);
        return true;
    };
    while (!names.empty()) {
        const QByteArray name = names.front();
        names.pop_front();
        // ".." pops the folder the walk itself came through, so it follows the path as walked. At
        // the root it would leave the project and is refused as Outside.
        if (name == "..") {
            if (folders.atRoot()) {
                refusal = Refusal::Outside;
                return -1;
            }
            folders.pop();
            continue;
        }
        struct stat info {};
        // When the look fails (the name is missing, say), the entry is not treated as a link, and
        // the open below reports why.
        const bool isLink =
            ::fstatat(folders.top(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
        if (isLink) {
            if (!followLink(name)) {
                refusal = Refusal::Outside;
                return -1;
            }
            continue;
        }
        // Names before the last one, and every name when a folder is wanted, must be folders.
        if (!names.empty() || !asFile) {
            const int fd = ::openat(folders.top(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) {
                // A link that came between the look and the open counts as one found by the look.
                if (errno == ENOTDIR && !(::fstatat(folders.top(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                          S_ISLNK(info.st_mode))) {
                    refusal = Refusal::NotRegular;
                    return -1;
                }
                // ELOOP, or ENOTDIR from a link that appeared after the look: the name is looked
                // at again. Each retry counts against kMaxLinks, and once past it the call fails
                // with Failed.
                if (errno == ELOOP || errno == ENOTDIR) {
                    names.push_front(name);
                    if (++links > kMaxLinks) return -1;
                    continue;
                }
                refusal = errno == ENOENT ? Refusal::Missing : Refusal::Failed;
                return -1;
            }
            folders.push(fd, name);
            continue;
        }
        // The file itself.
        const int open = flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = ::openat(folders.top(), name.constData(), open);
        if (fd < 0 && errno == ENOENT && create) {
            // O_EXCL means creating never goes through a link. An entry made by someone else
            // meanwhile sends the name back for another look.
            fd = ::openat(folders.top(), name.constData(), open | O_CREAT | O_EXCL, 0666);
            if (fd < 0 && errno == EEXIST) {
                names.push_front(name);  // made by someone else just now: looked at again
                if (++links > kMaxLinks) return -1;
                continue;
            }
            if (fd >= 0 && created) *created = true;
        }
        if (fd < 0) {
            if (errno == ELOOP) {
                names.push_front(name);
                if (++links > kMaxLinks) return -1;
                continue;
            }
            refusal = errno == ENOENT ? Refusal::Missing : errno == EISDIR ? Refusal::NotRegular : Refusal::Failed;
            return -1;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            refusal = Refusal::NotRegular;
            return -1;
        }
        // resolved and resolvedRelative name the file through the opened folders, with links
        // inside the project replaced by their targets' names.
        const QByteArray inside = folders.path();
        if (resolved)
            *resolved = folder_ + QLatin1Char('/') + QFile::decodeName(inside.isEmpty() ? name : inside + '/' + name);
        if (resolvedRelative) *resolvedRelative = inside.isEmpty() ? name : inside + '/' + name;
        refusal = Refusal::None;
        return fd;
    }
    if (!asFile) {
        if (resolvedRelative) *resolvedRelative = folders.path();
        // A duplicate outlives the stack, which closes its own descriptors on return; an empty
        // path yields a copy of the root.
        const int fd = ::fcntl(folders.top(), F_DUPFD_CLOEXEC, 0);
        refusal = fd < 0 ? Refusal::Failed : Refusal::None;
        return fd;
    }
    // Reached when no name was left to open as a file, for example a path of only "." parts or a
    // link that leads to the root.
    refusal = Refusal::NotRegular;  // the path named the folder itself
    return -1;
}

QString ProjectRoot::refusalText(const QString& path, Refusal why) {
    switch (why) {
        case Refusal::None:
            return QString();
        case Refusal::Missing:
            return QStringLiteral("%1 不存在").arg(path);
        case Refusal::Outside:
            return QStringLiteral("%1 经由链接通往工程文件夹之外，IDE 不经由它写入").arg(path);
        case Refusal::NotRegular:
            return QStringLiteral("%1 不是普通文件").arg(path);
        case Refusal::Exists:
            return QStringLiteral("%1 已存在").arg(path);
        case Refusal::Foreign:
            return QStringLiteral("%1 属于其他用户").arg(path);
        // Failed falls through to the general "cannot open" line after the switch.
        case Refusal::Failed:
            break;
    }
    return QStringLiteral("%1 无法打开").arg(path);
}
