#pragma once
#include <QString>
#include <atomic>

#include "ide/update/update_limits.h"

enum class UnpackMode {
    // The package's folder replaces the old one, once every entry was written.
    ReplaceFolder,
    // Each file of the package replaces its old version by one rename; the folder's other entries stay.
    MergeIntoFolder,
};

// Unpacks a downloaded zip whose entries all live in one top folder (`topFolder`, e.g. "example") into
// `targetParent`/`topFolder`. The archive goes into a staging folder beside the target first, and nothing reaches the
// target before every entry was written. Entries outside the top folder, absolute paths, "..", links that point
// outside the folder, special files, and more unpacked bytes than the limits allow make the whole package fail, so
// nothing else beside the IDE is ever written. Merging never writes through a link in the target: a link or file
// where the package has a folder (or a folder where it has a file) fails the package before anything is moved.
// Staging folders that a killed IDE left beside the target go first. Setting `cancel` stops the unpack before anything
// reaches the target; the staging folder goes with it. Runs on any thread; touches only the file system.
bool unpackPackage(const QString& zipPath, const QString& targetParent, const QString& topFolder, QString* error,
                   UnpackMode mode = UnpackMode::ReplaceFolder, const UpdateLimits& limits = UpdateLimits(),
                   const std::atomic<bool>* cancel = nullptr);
