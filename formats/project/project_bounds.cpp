/*
 * Checks paths against a project folder after links are resolved. contains climbs to the deepest
 * existing part and compares its canonical path with the canonical folder. entry, mayRemove and
 * linksOut all build on contains.
 */
#include "formats/project/project_bounds.h"

#include <QDir>
#include <QFileInfo>

#include "formats/project/project_file.h"

namespace {
// The added slash keeps a sibling out: "/a/bc" is not within "/a/b", while "/a/b/c" is.
bool isWithin(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}
}  // namespace

ProjectBounds::ProjectBounds(const QString& folder)
    : folder_(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())),
      root_(QFileInfo(folder).canonicalFilePath()),
      empty_(folder.isEmpty()) {}

bool ProjectBounds::contains(const QString& path) const {
    if (empty_) return false;
    QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (root_.isEmpty()) return !QFileInfo::exists(folder_) && !QFileInfo(folder_).isSymLink() && isWithin(at, folder_);
    // Missing trailing parts are plain names; the deepest part that exists decides.
    for (;;) {
        const QFileInfo info(at);
        if (info.exists()) break;
        if (info.isSymLink()) return false;
        const int slash = at.lastIndexOf(QLatin1Char('/'));
        // Climbing reached the root (slash at 0) or a path with no slash, and nothing existed, so
        // the path counts as outside.
        if (slash <= 0) return false;
        at.truncate(slash);
    }
    return isWithin(QFileInfo(at).canonicalFilePath(), root_);
}

QString ProjectBounds::entry(const QString& parentFolder, const QString& name) const {
    if (!projectfile::isPathComponent(name)) return QString();
    const QString path = parentFolder + QLatin1Char('/') + name;
    return contains(path) ? path : QString();
}

bool ProjectBounds::linksOut(const QString& path) const {
    const QFileInfo info(path);
    return info.isSymLink() && info.isFile() && mayRemove(path) && !contains(path);
}

bool ProjectBounds::mayRemove(const QString& path) const {
    const QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const int slash = at.lastIndexOf(QLatin1Char('/'));
    // The parent decides, e.g. "/p/x/a.txt" asks contains("/p/x"); a path directly under "/" has
    // slash 0 and is refused.
    return slash > 0 && contains(at.left(slash));
}
