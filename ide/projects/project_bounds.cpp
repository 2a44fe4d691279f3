/*
 * Decides whether a path stays inside a project folder once symbolic links are resolved. The
 * folder is kept both cleaned as written and canonical. contains walks up to the deepest part of
 * the path that exists and compares that part's canonical path with the canonical folder.
 */
#include "ide/projects/project_bounds.h"

#include <QDir>
#include <QFileInfo>

namespace {
bool isWithin(const QString& path, const QString& folder) {
    // The added slash keeps a sibling such as /p/ab from matching the folder /p/a. A folder that
    // already ends in a slash is used as it is.
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}
}  // namespace

ProjectBounds::ProjectBounds(const QString& folder)
    : folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())), root(QFileInfo(folder).canonicalFilePath()) {}

bool ProjectBounds::contains(const QString& path) const {
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (root.isEmpty()) return !QFileInfo::exists(folder) && !QFileInfo(folder).isSymLink() && isWithin(at, folder);
    // Missing trailing parts are plain names; the deepest part that exists decides.
    for (;;) {
        const QFileInfo info(at);
        if (info.exists()) break;
        if (info.isSymLink()) return false;
        const int slash = at.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) return false;
        at.truncate(slash);
    }
    return isWithin(QFileInfo(at).canonicalFilePath(), root);
}
