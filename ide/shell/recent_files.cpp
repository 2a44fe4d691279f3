/*
 * Keeps two newest-first path lists, one for projects and one for files, in QSettings and reads
 * them afresh on each call instead of caching them. Each add reads the stored list, passes it
 * through putFirst and writes the result back. fillProjectMenu reads the project list at the
 * moment it is called.
 */
#include "ide/shell/recent_files.h"

#include <QAction>
#include <QFileInfo>
#include <QSettings>
#include <QWidget>

#include "ide/projects/file_operations.h"

namespace recentlists {

namespace {

const char* const kProjectKey = "recentProjectList";
const char* const kFileKey = "recentFileList";

QStringList readList(const char* key) {
    return QSettings().value(QLatin1String(key)).toStringList();
}

void putFirstIn(const char* key, const QString& path) {
    QSettings settings;
    settings.setValue(QLatin1String(key), putFirst(settings.value(QLatin1String(key)).toStringList(), path));
}

}  // namespace

QStringList putFirst(QStringList list, const QString& path) {
    // Removing every copy first keeps entries unique. For example, [a,b,c] with b gives [b,a,c],
    // and a new path added to a full list drops the oldest.
    list.removeAll(path);
    list.prepend(path);
    while (list.size() > kMaxEntries) list.removeLast();
    return list;
}

QStringList recentProjects() {
    return readList(kProjectKey);
}

QStringList recentFiles() {
    return readList(kFileKey);
}

void addRecentProject(const QString& gmpPath) {
    putFirstIn(kProjectKey, gmpPath);
}

void addRecentFile(const QString& path) {
    putFirstIn(kFileKey, path);
}

void fillProjectMenu(const QList<QAction*>& entries, QAction* separator, QWidget* window) {
    const QStringList projects = recentProjects();
    // Entries beyond this count are hidden, so a menu with fewer actions than stored projects
    // shows only the newest ones.
    const int shown = qMin(qMin(projects.size(), kMaxEntries), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        QAction* entry = entries.at(i);
        if (i < shown) {
            entry->setText(QObject::tr("&%1 %2").arg(i + 1).arg(elideMenuText(window, projects.at(i))));
            entry->setData(projects.at(i));
            entry->setVisible(true);
        } else {
            entry->setVisible(false);
        }
    }
    if (separator) separator->setVisible(shown > 0);
}

}  // namespace recentlists
