// A FUSE file system that passes every call through to a folder, the way network and user-space file systems
// behave where it matters to renames: it refuses rename flags (RENAME_NOREPLACE) with EINVAL, as the kernel's FUSE
// and NFS clients do, and with --no-links it refuses hard links too. --attr-timeout=SECONDS lets the kernel keep
// attributes (a file's size too) that long, as sshfs and NFS do, so changes made in SOURCE stay unseen for a while;
// --hide-removed keeps a removed file that is still open as a hidden ".fuse_hidden" entry until it is closed, as sshfs
// does.
//
// Usage: fuse_passthrough SOURCE MOUNTPOINT [--no-links] [--attr-timeout=SECONDS] [--hide-removed]
// (stays in the foreground until unmounted)
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int source = -1;
bool noLinks = false;
double attrTimeout = 0;
bool hideRemoved = false;

}  // namespace

// The calls, named as fuse_operations names them.
namespace pass {

const char* at(const char* path) {
    return path[0] == '/' && path[1] ? path + 1 : ".";
}

int result(int value) {
    return value < 0 ? -errno : value;
}

void* init(fuse_conn_info*, fuse_config* config) {
    // What the folder says, at once unless told otherwise: tests change it beside the mount.
    config->entry_timeout = attrTimeout;
    config->attr_timeout = attrTimeout;
    config->negative_timeout = 0;
    config->use_ino = 1;
    config->hard_remove = hideRemoved ? 0 : 1;
    return nullptr;
}

int getattr(const char* path, struct stat* info, fuse_file_info* file) {
    if (file) return result(::fstat(int(file->fh), info));
    return result(::fstatat(source, at(path), info, AT_SYMLINK_NOFOLLOW));
}

int readlink(const char* path, char* buffer, size_t size) {
    const ssize_t length = ::readlinkat(source, at(path), buffer, size - 1);
    if (length < 0) return -errno;
    buffer[length] = '\0';
    return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    const int fd = ::openat(source, at(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -errno;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return -error;
    }
    while (const dirent* entry = ::readdir(dir)) {
        struct stat info {};
        info.st_ino = entry->d_ino;
        info.st_mode = DTTOIF(entry->d_type);
        if (fill(buffer, entry->d_name, &info, 0, fuse_fill_dir_flags(0))) break;
    }
    ::closedir(dir);
    return 0;
}

int mkdir(const char* path, mode_t mode) {
    return result(::mkdirat(source, at(path), mode));
}

int unlink(const char* path) {
    return result(::unlinkat(source, at(path), 0));
}

int rmdir(const char* path) {
    return result(::unlinkat(source, at(path), AT_REMOVEDIR));
}

int symlink(const char* target, const char* path) {
    return result(::symlinkat(target, source, at(path)));
}

int rename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0) return -EINVAL;
    return result(::renameat(source, at(from), source, at(to)));
}

int link(const char* from, const char* to) {
    if (noLinks) return -EPERM;
    return result(::linkat(source, at(from), source, at(to), 0));
}

int chmod(const char* path, mode_t mode, fuse_file_info* file) {
    if (file) return result(::fchmod(int(file->fh), mode));
    return result(::fchmodat(source, at(path), mode, 0));
}

int chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* file) {
    if (file) return result(::fchown(int(file->fh), uid, gid));
    return result(::fchownat(source, at(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int truncate(const char* path, off_t size, fuse_file_info* file) {
    if (file) return result(::ftruncate(int(file->fh), size));
    const int fd = ::openat(source, at(path), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    const int done = result(::ftruncate(fd, size));
    ::close(fd);
    return done;
}

int utimens(const char* path, const timespec times[2], fuse_file_info* file) {
    if (file) return result(::futimens(int(file->fh), times));
    return result(::utimensat(source, at(path), times, AT_SYMLINK_NOFOLLOW));
}

int open(const char* path, fuse_file_info* file) {
    // A direct read comes through the kernel's cache, not through this one: the folder's own file system may want
    // aligned buffers.
    const int fd = ::openat(source, at(path), (file->flags & ~O_DIRECT) | O_CLOEXEC);
    if (fd < 0) return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int create(const char* path, mode_t mode, fuse_file_info* file) {
    const int fd = ::openat(source, at(path), file->flags | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return -errno;
    file->fh = uint64_t(fd);
    return 0;
}

int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    const ssize_t done = ::pread(int(file->fh), buffer, size, offset);
    return done < 0 ? -errno : int(done);
}

int write(const char*, const char* buffer, size_t size, off_t offset, fuse_file_info* file) {
    const ssize_t done = ::pwrite(int(file->fh), buffer, size, offset);
    return done < 0 ? -errno : int(done);
}

int release(const char*, fuse_file_info* file) {
    ::close(int(file->fh));
    return 0;
}

int fsync(const char*, int, fuse_file_info* file) {
    return result(::fsync(int(file->fh)));
}

int statfs(const char*, struct statvfs* info) {
    return result(::fstatvfs(source, info));
}

int access(const char* path, int mask) {
    return result(::faccessat(source, at(path), mask, 0));
}

}  // namespace pass

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s SOURCE MOUNTPOINT [--no-links] [--attr-timeout=SECONDS] [--hide-removed]\n",
                     argv[0]);
        return 2;
    }
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-links") == 0)
            noLinks = true;
        else if (std::strncmp(argv[i], "--attr-timeout=", 15) == 0)
            attrTimeout = std::atof(argv[i] + 15);
        else if (std::strcmp(argv[i], "--hide-removed") == 0)
            hideRemoved = true;
    }
    source = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source < 0) {
        std::perror(argv[1]);
        return 2;
    }
    fuse_operations operations{};
    operations.init = pass::init;
    operations.getattr = pass::getattr;
    operations.readlink = pass::readlink;
    operations.readdir = pass::readdir;
    operations.mkdir = pass::mkdir;
    operations.unlink = pass::unlink;
    operations.rmdir = pass::rmdir;
    operations.symlink = pass::symlink;
    operations.rename = pass::rename;
    operations.link = pass::link;
    operations.chmod = pass::chmod;
    operations.chown = pass::chown;
    operations.truncate = pass::truncate;
    operations.utimens = pass::utimens;
    operations.open = pass::open;
    operations.create = pass::create;
    operations.read = pass::read;
    operations.write = pass::write;
    operations.release = pass::release;
    operations.fsync = pass::fsync;
    operations.statfs = pass::statfs;
    operations.access = pass::access;
    // In the foreground, on one thread.
    std::vector<std::string> options = {argv[0], argv[2], "-f", "-s", "-o", "fsname=corvex-passthrough"};
    std::vector<char*> args;
    for (std::string& option : options) args.push_back(option.data());
    return fuse_main(int(args.size()), args.data(), &operations, nullptr);
}
