#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <vector>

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
    // The folder open at fd, which the handle owns from now on; named as the kernel names it.
    static ProjectRoot fromOpened(int fd);

    bool isOpen() const { return fd_ && *fd_ >= 0; }
    // The folder as given, cleaned and absolute.
    const QString& folder() const { return folder_; }
    // path below the folder (not the folder itself), as names separated by "/"; empty when it is not below it.
    QString relative(const QString& path) const;
    bool isBelow(const QString& path) const { return !relative(path).isEmpty(); }

    enum class Refusal { None, Missing, Outside, NotRegular, Failed, Exists, Foreign };
    // Opens the file at path below the folder with flags (O_RDONLY, O_WRONLY or O_RDWR; O_NONBLOCK, O_NOFOLLOW and
    // O_CLOEXEC are added), creating it with mode when create is set and it does not exist. Only a regular file is
    // returned. -1, with why set, when it cannot be opened so. resolved receives the path that was opened, links
    // inside the folder replaced by what they name; created is set when this call made the file.
    int openFile(const QString& path, int flags, bool create, Refusal* why = nullptr, QString* resolved = nullptr,
                 bool* created = nullptr) const;
    // Makes a new file at path below the folder and opens it with flags: never an entry that is there already, a link
    // included (Exists). The folders on the way are looked up as openFile looks them up.
    int createFile(const QString& path, int flags, Refusal* why = nullptr) const;
    // Copies the regular file open at in to a new file at path below the folder, as copyTreeTo copies a file: never
    // over an entry that is there (Exists).
    bool copyFileTo(int in, const QString& path, Refusal* why = nullptr) const;
    // Removes the file at path when it still is the file open at fd (one this process made and could not fill).
    bool removeCreated(const QString& path, int fd) const;

    // A line for the user: why path was not opened.
    static QString refusalText(const QString& path, Refusal why);

    // Removes the file or link at path below the folder; a link is removed itself, wherever it leads, and what it leads
    // to is never touched. A folder is not removed here (NotRegular). A missing entry counts as removed.
    bool remove(const QString& path, Refusal* why = nullptr) const;
    // Renames the entry at from to to, both below the folder, never replacing an entry that is there (Exists), also on
    // file systems that refuse RENAME_NOREPLACE. A link is renamed itself, wherever it leads.
    bool rename(const QString& from, const QString& to, Refusal* why = nullptr) const;
    // Makes the folder at path below the folder, with the missing folders on the way; an entry already at path is
    // refused (Exists) unless mayExist and it is a folder.
    bool makeFolder(const QString& path, Refusal* why = nullptr, bool mayExist = false) const;

    // Bounds of a walk through a folder: what lies deeper, or beyond the count or the bytes, is left out and named.
    static constexpr int kMaxTreeDepth = 128;
    static constexpr qint64 kMaxTreeEntries = 200000;
    static constexpr qint64 kMaxTreeBytes = qint64{16} << 30;

    // What a walk through a folder met. Each callback is optional.
    struct TreeReport {
        // An entry left out because it is a link out of the project, or back into a folder being walked.
        std::function<void(const QString& path)> refused;
        // An entry that could not be removed or copied.
        std::function<void(const QString& path)> failed;
        // The walk stopped at a bound; the line names it.
        std::function<void(const QString& line)> overLimit;
        // removeTree: every file removed (absolute path). The copies: every file and folder of the source copied or
        // already there, as its path inside the copied folder, parents before their entries.
        std::function<void(const QString& path, bool folder)> done;
        // A copy that keeps existing files: a file of the source (its path) whose name was taken in the destination.
        std::function<void(const QString& path)> kept;
    };

    // Removes the folder at path below the folder with everything in it, each folder walked by the descriptor that
    // listed it; links inside are removed themselves, never followed. A file or link at path goes as remove takes
    // it. A missing path counts as removed. False when anything stayed or was refused.
    bool removeTree(const QString& path, const TreeReport& report = {}, Refusal* why = nullptr) const;

    // How a folder is copied. Whatever the options, a link of the source is copied as what it names when that lies
    // inside the folder of this handle, and refused (TreeReport::refused) when it leads out of it or back into a
    // folder being copied; a file gets its bytes (holes kept) and its read, write and execute bits under the umask,
    // and is made exclusively, never through a link; the destination then holds no link.
    struct CopyOut {
        bool withHidden = true;     // names that begin with a dot
        bool keepExisting = false;  // an entry already at a file's name is kept and counts as copied, else it fails
        // A file of this user's with no bit beyond read, write and execute becomes a second name (a hard link) of the
        // source where the file system allows: for sources that are only ever replaced, never written in place.
        bool shareFiles = false;
        // The name an entry of the source (named as the user sees it) gets in the destination; empty leaves it out.
        std::function<QByteArray(const QByteArray& name, const QString& shown, bool folder)> rename;
        // Folders of the source that are or hold one of the folders open at these (or that are a folder being copied
        // into) are left out.
        std::vector<int> leaveOut;
    };
    // Copies the contents of the folder source (this folder itself, or one below it) into the folder open at
    // destination, merging into what is there. False when anything was refused or could not be copied.
    bool copyTreeTo(const QString& source, int destination, const CopyOut& how, const TreeReport& report = {},
                    Refusal* why = nullptr) const;

    // What a job's output folder holds of the job: the record that marks every folder made for it, and how an earlier
    // folder at its name is told to be the job's own.
    struct OutputFolder {
        QByteArray recordName;  // a name in the folder
        QByteArray record;      // the record's text
        // True when the earlier folder at the name, open at fd, is the job's own earlier output; unset, none is.
        std::function<bool(int fd)> isEarlier;
        bool keepContents = false;  // the job's earlier folder is opened as it is rather than made anew
    };
    // Makes the folder at path below this folder anew for a job's output and returns it open: made by this call,
    // empty when opened, and holding the job's record (written exclusively from its descriptor). -1 when refused or
    // failed. An earlier folder at that name is removed first (by the descriptor it was judged by, following no link)
    // only when output.isEarlier says it is the job's own; else it is refused (Exists) with nothing removed. A link
    // there (Outside), anything but a folder (NotRegular), or a folder shown with an owner that is neither this
    // user's nor the one the file system shows for this user's new entries (Foreign) is refused with nothing
    // written. With keepContents, the job's earlier folder is opened as it is (its record added when it had none).
    int makeFreshFolder(const QString& path, const OutputFolder& output, const TreeReport& report = {},
                        Refusal* why = nullptr) const;

    struct CopyIn {
        bool withHidden = false;  // names that begin with a dot
    };
    // Merges the contents of the folder source (outside the project: the user's choice, taken as named) into the
    // folder destination below this folder, made when missing, as copyTreeTo copies with source as its own handle:
    // a link inside source comes as what it names, one out of it is refused. Files already there are kept; an entry
    // that is a link in the destination is never merged into or written through; a folder of the source that is the
    // destination is left out. False when anything could not be copied or was refused.
    bool copyTreeIn(const QString& source, const QString& destination, CopyIn how, const TreeReport& report = {},
                    Refusal* why = nullptr) const;
    // copyTreeTo into the folder destination (outside: an existing folder of the caller's), names beginning with a
    // dot too; an existing file fails.
    bool copyTreeOut(const QString& source, const QString& destination, const TreeReport& report = {},
                     Refusal* why = nullptr) const;

private:
    // Opens what the link at relativeLink (names from the handle) names, inside the project: a folder (isFolder set)
    // or a regular file; resolved receives its names from the handle. -1 with refusal Outside when it leads out.
    int openLinkTarget(const QByteArray& relativeLink, bool& isFolder, QByteArray& resolved, Refusal& refusal) const;
    // The folder that holds path's last name, opened from the handle, and that name; -1 when there is none.
    int openParent(const QString& path, QByteArray& name, Refusal& refusal) const;
    // Walks names from the handle. With asFile, the last name is opened as openFile opens it; else every name is a
    // folder and the last one reached is returned, opened.
    int walk(const QByteArray& relativePath, bool asFile, int flags, bool create, Refusal& refusal, QString* resolved,
             bool* created, QByteArray* resolvedRelative = nullptr) const;

    QString folder_;
    QString canonical_;        // the folder with its links resolved, as an absolute link names it
    std::shared_ptr<int> fd_;  // closed with the last copy
};
