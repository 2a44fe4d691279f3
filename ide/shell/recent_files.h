#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QWidget;

// The last projects and scripts used, newest first, kept in the user's settings ("recentProjectList",
// "recentFileList" under the organisation's folder). Nothing is held in memory.
namespace recentlists {

constexpr int kMaxEntries = 10;

// The list with path moved (or added) to the front, at most kMaxEntries long.
QStringList putFirst(QStringList list, const QString& path);

QStringList recentProjects();
QStringList recentFiles();
void addRecentProject(const QString& gmpPath);
void addRecentFile(const QString& path);

// Gives the first entries the stored projects ("&1 path", the full path as data), hides the rest, and shows the
// separator while any entry is shown. window: whose font the elided paths are measured in.
void fillProjectMenu(const QList<QAction*>& entries, QAction* separator, QWidget* window);

}  // namespace recentlists
