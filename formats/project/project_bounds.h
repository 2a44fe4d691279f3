#pragma once
#include <QString>

// The folder a project may touch: every read or write of a project entry asks here first. Names from a project file
// must be single path components, and a symbolic link inside the folder can still lead out of it, so paths are
// checked after links are resolved. Links among the folder's own parents are the user's file system and are fine.
class ProjectBounds {
public:
    explicit ProjectBounds(const QString& folder);

    // True when path (inside the folder or not yet existing below it) resolves to the folder or below it. A dangling
    // link on the way counts as outside: writing through it would create its target. While the folder does not exist
    // nothing below it does either, and the path is compared as written. An empty folder (no project) holds nothing.
    bool contains(const QString& path) const;

    // The path of the entry `name` of `parentFolder` (the folder or a folder below it), or empty when name is not one
    // path component or the entry resolves outside. The path is joined as written, links left in it.
    QString entry(const QString& parentFolder, const QString& name) const;

    // True when the entry at path may be removed: the folder holding it is inside. A link there is removed itself,
    // never followed, so where it points does not matter.
    bool mayRemove(const QString& path) const;

    // True when path is itself a link, in a folder inside, to a regular file outside: the user's way of sharing a
    // file with other projects. Such a file may be read and shown, never written through the link.
    bool linksOut(const QString& path) const;

    const QString& folder() const { return folder_; }

private:
    QString folder_;  // as given, cleaned and absolute
    QString root_;    // canonical folder; empty when the folder does not exist
    bool empty_;      // made with an empty folder
};
