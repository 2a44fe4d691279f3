#pragma once
#include <QString>
#include <memory>

// The project's folder, opened once when the project opens. Files below it are reached from that handle one name at a
// time, each opened without following a link; a link met on the way is followed only when its target lies below the
// folder too. So a folder or file that someone swaps for a link out of the project while the IDE works is never
// written through, and the folder itself stays the one that was opened even when its path changes meaning later.
class ProjectRoot {
public:
    // No folder: nothing is below it.
    ProjectRoot() = default;
    // Opens folder (links among its parents are the user's own file system and are followed once, here).
    explicit ProjectRoot(const QString& folder);

    bool isOpen() const { return fd_ && *fd_ >= 0; }
    // The folder as given, cleaned and absolute.
    const QString& folder() const { return folder_; }
    // path below the folder (not the folder itself), as names separated by "/"; empty when it is not below it.
    QString relative(const QString& path) const;
    bool isBelow(const QString& path) const { return !relative(path).isEmpty(); }

    enum class Refusal { None, Missing, Outside, NotRegular, Failed, Exists };
    // Opens the file at path below the folder with flags (O_RDONLY, O_WRONLY or O_RDWR; O_NONBLOCK, O_NOFOLLOW and
    // O_CLOEXEC are added), creating it with mode when create is set and it does not exist. Only a regular file is
    // returned. -1, with why set, when it cannot be opened so. resolved receives the path that was opened, links
    // inside the folder replaced by what they name; created is set when this call made the file.
    int openFile(const QString& path, int flags, bool create, Refusal* why = nullptr, QString* resolved = nullptr,
                 bool* created = nullptr) const;
    // Makes a new file at path below the folder and opens it with flags: never an entry that is there already, a link
    // included (Exists). The folders on the way are looked up as openFile looks them up.
    int createFile(const QString& path, int flags, Refusal* why = nullptr) const;
    // Removes the file at path when it still is the file open at fd (one this process made and could not fill).
    bool removeCreated(const QString& path, int fd) const;

    // A line for the user: why path was not opened.
    static QString refusalText(const QString& path, Refusal why);

private:
    // The folder that holds path's last name, opened from the handle, and that name; -1 when there is none.
    int openParent(const QString& path, QByteArray& name, Refusal& refusal) const;
    // Walks names from the handle. With asFile, the last name is opened as openFile opens it; else every name is a
    // folder and the last one reached is returned, opened.
    int walk(const QByteArray& relativePath, bool asFile, int flags, bool create, Refusal& refusal, QString* resolved,
             bool* created) const;

    QString folder_;
    QString canonical_;        // the folder with its links resolved, as an absolute link names it
    std::shared_ptr<int> fd_;  // closed with the last copy
};
