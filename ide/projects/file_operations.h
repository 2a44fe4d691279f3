#pragma once
#include <QFont>
#include <QString>
#include <functional>

class QWidget;

// Copies one file; an existing destination is kept and the copy fails. Missing folders of the destination are made.
bool copyFile(const QString& source, const QString& destination);

// Merges the visible contents of `from` into `to`, keeping files that are already there. Symbolic links are copied as
// links and never followed; a destination inside `from` is left out, so copying a folder into one of its own
// sub-folders ends. Refused when either folder is reached through a link (it would be another folder than the one
// named). False when anything could not be copied; what could be is copied.
bool copyDirectoryTree(const QString& from, const QString& to);

// Deletes `path` with everything in it. Symbolic links are deleted themselves, never followed; a link given as `path`
// is removed alone. Refused when a part of `path` above its last one is a link. `fileRemoved` hears the absolute path
// of every file removed. False when something stayed; a missing path counts as removed.
bool removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved = {});

// The text, shortened in the middle when it is wider than `width` pixels in `font`.
QString elideText(const QFont& font, int width, const QString& text);

// elideText with the widget's font and 500 pixels: the width of a menu entry.
QString elideMenuText(QWidget* widget, const QString& text);
