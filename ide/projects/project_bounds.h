#pragma once
#include <QString>

// The folder a project may touch. Names from a project file are single path components, but a symbolic link inside
// the folder can still lead out of it; paths are checked here after links are resolved.
class ProjectBounds {
public:
    explicit ProjectBounds(const QString& folder);

    // True when path (inside the folder or not yet existing below it) resolves to the folder or below it. A dangling
    // link on the way counts as outside: writing through it would create its target. While the folder does not exist
    // nothing below it does either, and the path is compared as written.
    bool contains(const QString& path) const;

private:
    QString folder;  // as given, cleaned and absolute
    QString root;    // canonical folder; empty when the folder does not exist
};
