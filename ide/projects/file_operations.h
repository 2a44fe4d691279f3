#pragma once
#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class ProjectRoot;
class QWidget;

// The entries of `folder` whose names are not in the file-name encoding (UTF-8): Qt's listings leave them out. Each
// as the folder's path joined with the name decoded with replacement characters; names that begin with a dot only
// `withHidden`.
QStringList undecodableEntries(const QString& folder, bool withHidden);

// Copies one file into a new file below root's folder, looked up from root's handle; an existing destination, a link
// included, is kept and the copy fails. Missing folders of the destination are made.
bool copyFile(const QString& source, const QString& destination, const ProjectRoot& root);

// Copies one file into a new file as `cp` without -p does (bytes, holes kept, and read, write and execute bits under
// the umask); an existing destination, a link included, is kept and the copy fails, leaving nothing behind. Nothing is synced: a caller that needs the data on disk syncs once at
// its end, rather than each file paying for a sync.
bool copyFileData(const QString& source, const QString& destination);

// True when both paths name the same file on disk (the same device and inode), however they were reached.
bool isSameFile(const QString& a, const QString& b);

// Writes a copy of source over destination below root's folder, looked up from root's handle and never through a link
// out of it: on any failure the old file stays as it was. source is read without blocking.
bool replaceFile(const QString& source, const QString& destination, const ProjectRoot& root);

// Deletes `path` with everything in it. Symbolic links inside are deleted themselves, never followed; a link given as
// `path` is removed alone. Links among the parents of `path` are the caller's choice. `fileRemoved` hears the
// absolute path of every file removed. False when something stayed; a missing path counts as removed.
bool removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved = {});

// The text, shortened in the middle when it is wider than `width` pixels in `font`.
QString elideText(const QFont& font, int width, const QString& text);

// elideText with the widget's font and 500 pixels: the width of a menu entry.
QString elideMenuText(QWidget* widget, const QString& text);
