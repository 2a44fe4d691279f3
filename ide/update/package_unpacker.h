#pragma once
#include <QString>

// Unpacks a downloaded zip whose entries all live in one top folder (`topFolder`, e.g. "example") into
// `targetParent`/`topFolder`. The archive goes into a staging folder beside the target first; the old folder is
// replaced only once every entry was written. Entries outside the top folder, absolute paths, "..", links that point
// outside the folder and special files make the whole package fail, so nothing else beside the IDE is ever written.
// Runs on any thread; touches only the file system.
bool unpackPackage(const QString& zipPath, const QString& targetParent, const QString& topFolder, QString* error);
