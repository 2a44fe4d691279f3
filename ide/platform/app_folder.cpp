/*
 * Resolves the folder holding the IDE's companions. A mutex-guarded override is used when set,
 * else the application's own directory; the data folder and runtime program are fixed children of
 * it.
 */
#include "ide/platform/app_folder.h"

#include <QCoreApplication>
#include <mutex>

namespace appfolder {

namespace {
std::mutex folderLock;
QString overrideFolder;  // guarded by folderLock
}  // namespace

QString path() {
    {
        std::lock_guard<std::mutex> guard(folderLock);
        // The lock is released before asking the application for its directory.
        if (!overrideFolder.isEmpty()) return overrideFolder;
    }
    return QCoreApplication::applicationDirPath();
}

void setPath(const QString& folder) {
    std::lock_guard<std::mutex> guard(folderLock);
    overrideFolder = folder;
    while (overrideFolder.size() > 1 && overrideFolder.endsWith('/')) overrideFolder.chop(1);
}

QString dataFolder() {
    return path() + QStringLiteral("/Data");
}

QString runtimeProgram() {
    return path() + QStringLiteral("/Corvex");
}

}  // namespace appfolder
