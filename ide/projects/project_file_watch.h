#pragma once
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

#include "ide/projects/disk_poll.h"

class ProjectSession;

// Follows the open project's file on disk: a change made outside the IDE (a pull, another editor, a teammate on the
// other side of a network share) is taken in and the tree rebuilt, with a line in the output panel; the IDE's own
// writes are no such change.
class ProjectFileWatch : public QObject {
    Q_OBJECT

public:
    // reloadTree rebuilds the tree from the project file; log takes lines for the output panel.
    ProjectFileWatch(ProjectSession& session, std::function<void()> reloadTree,
                     std::function<void(const QString&)> log);

    // Watches the project file of the open project (nothing while none is open).
    void follow();
    // Takes in the project file as it is on disk now, as Run, Debug and the exports do before they read its lists.
    // False, after a red line, when it cannot be read or does not parse.
    bool takeDiskChanges();

private:
    void changedOnDisk();
    // sayKnownFault: a fault already reported is reported again (a command that stops on it).
    bool take(bool sayKnownFault);

    ProjectSession& session;
    std::function<void()> reloadTree;
    std::function<void(const QString&)> log;
    QFileSystemWatcher watcher;
    QTimer settle;  // gathers the signals of one outside write (a rename into place, several writes) into one look
    DiskPoll poll;  // where the project's file system sends no change notices
};
