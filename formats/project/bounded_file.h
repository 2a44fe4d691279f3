#pragma once
#include <QByteArray>
#include <QString>

// Every reader of a project's scripts keeps to one size limit, the editor's: a larger file is refused before anything
// is read, so that a script of gigabytes never fills the IDE's memory, and the reader names the file it left out.
namespace boundedfile {

// The largest script the editor opens.
constexpr qint64 kMaxScriptBytes = qint64{32} << 20;

enum class Read { Ok, Unreadable, TooLarge };

// Opens a regular file for reading without blocking and checks what it opened: -1 for a folder, FIFO or device.
int openRegular(const QString& path);

// Reads the regular file open at fd whole when it holds at most maxBytes; size as for read.
Read readOpened(int fd, QByteArray& bytes, qint64* size = nullptr, qint64 maxBytes = kMaxScriptBytes);

// Reads a regular file whole (folders, FIFOs and devices are refused) when it holds at most maxBytes. size, when
// given, receives the file's size: for a file that grew while it was read, the bytes read (more than maxBytes).
Read read(const QString& path, QByteArray& bytes, qint64* size = nullptr, qint64 maxBytes = kMaxScriptBytes);

// Whether the file open at fd lies on a network or FUSE file system (NFS, SMB, sshfs, 9p, ...): its client caches
// attributes and pages for a while, unaware of changes made elsewhere, and such file systems often refuse what local
// ones allow (local sockets, some flags).
bool cachesRemoteFiles(int fd);

// As read, past the caches of a network or FUSE mount: the file's attributes are asked of the server anew (a mount that
// serves a size it cached would cut the read short), and there the bytes are read around the page cache.
Read readFresh(const QString& path, QByteArray& bytes, qint64* size = nullptr, qint64 maxBytes = kMaxScriptBytes);

// "<path> 有 <n> MB，超过编辑器能打开的 32 MB": names a file refused for its size; each reader adds what it left
// undone.
QString tooLargeText(const QString& path, qint64 size);

// The bytes of the regular file open at in, whole, into the empty file open at out: a shared extent where the file
// system clones, else copied in the kernel, else through a buffer. Holes stay holes where the file system can tell
// them (SEEK_DATA, SEEK_HOLE).
bool copyBytes(int in, int out);

enum class Copied { Done, Exists, Failed };
// Makes the new entry name in the folder open at folder and copies the regular file open at in into it, as `cp`
// without -p does: the bytes (holes kept) and in's read, write and execute bits under the umask, never set-user-id,
// set-group-id or sticky. An entry already at name, a link included, is kept (Exists); a copy that fails leaves
// nothing behind.
Copied copyInto(int in, int folder, const QByteArray& name);

}  // namespace boundedfile
