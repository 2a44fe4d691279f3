#pragma once
#include <QFont>
#include <QString>
#include <functional>

class QWidget;

// Copies one file; an existing destination is kept and the copy fails. Missing folders of the destination are made.
bool copyFile(const QString& source, const QString& destination);

// Merges the visible contents of `from` into `to`, keeping files that are already there. False when a folder cannot
// be made. A symbolic link to a folder is copied as a link and never followed; a destination inside `from` is left
// out, so copying a folder into one of its own sub-folders ends.
bool copyDirectoryTree(const QString& from, const QString& to);

// Deletes `path` with everything in it. Symbolic links are deleted themselves, never followed; a link given as `path`
// is removed alone. `fileRemoved` hears the absolute path of every file removed.
void removeDirectoryTree(const QString& path, const std::function<void(const QString&)>& fileRemoved = {});

// The text, shortened in the middle when it is wider than `width` pixels in `font`.
QString elideText(const QFont& font, int width, const QString& text);

// elideText with the widget's font and 500 pixels: the width of a menu entry.
QString elideMenuText(QWidget* widget, const QString& text);
