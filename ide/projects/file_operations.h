#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class ProjectRoot;

class ProjectBounds;
class QWidget;

// The entries of `folder` whose names are not in the file-name encoding (UTF-8): Qt's listings leave them out. Each
// as the folder's path joined with the name decoded with replacement characters; names that begin with a dot only
// `withHidden`.
QStringList undecodableEntries(const QString& folder, bool withHidden);

// Copies one file into a new file; an existing destination, a link included, is kept and the copy fails. Missing
// folders of the destination are made. Below root's folder the destination is looked up from root's handle.
bool copyFile(const QString& source, const QString& destination, const ProjectRoot* root = nullptr);

// Copies one file's bytes and permission bits into a new file; an existing destination, a link included, is kept
// and the copy fails, leaving nothing behind. Nothing is synced: a caller that needs the data on disk syncs once at
// its end, rather than each file paying for a sync.
bool copyFileData(const QString& source, const QString& destination);

// copyFileData for a file that is only ever replaced, never written in place (the staged resources): on one file
// system the destination becomes a second name of the same file (a hard link, not a symbolic one), else a copy.
bool shareOrCopyFile(const QString& source, const QString& destination);

// True when both paths name the same file on disk (the same device and inode), however they were reached.
bool isSameFile(const QString& a, const QString& b);

// Writes a copy of source over destination, never through a link at the destination and, below root's folder, looked
// up from root's handle: on any failure the old file stays as it was. source is read without blocking.
bool replaceFile(const QString& source, const QString& destination, const ProjectRoot* root = nullptr);

// Merges the visible contents of `from` into `to`, keeping files that are already there. Symbolic links inside the
// tree are copied as links and never followed, and a link in `to` is never merged into; a destination inside `from`
// is left out, so copying a folder into one of its own sub-folders ends. The two folders are taken as named, links
// among their parents included: those are the caller's choice. False when anything could not be copied; what could
// be is copied.
bool copyDirectoryTree(const QString& from, const QString& to);

// copyDirectoryTree whose copy holds no symbolic link: a link inside the tree whose target lies inside `bounds` is
// replaced by a copy of that file or folder; a link that leads outside, dangles or loops back into a folder being
// copied is left out and handed to `refused`. An entry that could not be copied (a name that is not valid UTF-8
// among them) is handed to `failed`. Names that begin with a dot are copied too. False when anything was refused or
// could not be copied.
bool copyDirectoryContents(const QString& from, const QString& to, const ProjectBounds& bounds,
                           const std::function<void(const QString&)>& refused,
                           const std::function<void(const QString&)>& failed = {});

// Deletes `path` with everything in it. Symbolic links inside are deleted themselves, never followed; a link given as
// `path` is removed alone. Links among the parents of `path` are the caller's choice. `fileRemoved` hears the
// absolute path of every file removed. False when something stayed; a missing path counts as removed.
bool removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved = {});

// The text, shortened in the middle when it is wider than `width` pixels in `font`.
QString elideText(const QFont& font, int width, const QString& text);

// elideText with the widget's font and 500 pixels: the width of a menu entry.
QString elideMenuText(QWidget* widget, const QString& text);
