#pragma once
#include <QString>

// Folders a download or an unpack fills while it runs: "Trenvio-XXXXXX" in the temporary folder and
// ".<package>-staging-XXXXXX" beside the IDE. The job holds a lock on the folder's owner file for as long as it runs,
// so the folder of a killed IDE can be told from one that a live IDE still fills.
class JobFolderClaim {
public:
    JobFolderClaim() = default;
    // Makes the owner file in `folder` and locks it; held() is false when that failed.
    explicit JobFolderClaim(const QString& folder);
    ~JobFolderClaim();
    JobFolderClaim(const JobFolderClaim&) = delete;
    JobFolderClaim& operator=(const JobFolderClaim&) = delete;

    bool held() const { return fd >= 0; }
    // Gives the lock up and removes the owner file; the folder stays.
    void release();

private:
    int fd = -1;
    QString ownerPath;
};

namespace jobfolders {

// The temporary folder of one download; its name starts with this.
QString downloadFolderTemplate();
// Removes the download folders in `tempFolder` and the staging folders in `appFolder` that no live IDE holds; returns
// how many went. Only this user's folders with the names above and, for downloads, only the updater's files go.
int removeAbandoned(const QString& appFolder, const QString& tempFolder);

}  // namespace jobfolders
