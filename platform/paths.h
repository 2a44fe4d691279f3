#pragma once
#include <string>

namespace platform {

// Full path of the running executable (symbolic links resolved); empty when it can't be read.
std::string executablePath();

// executablePath() cut before its last "/"; the whole text when it has none; empty when unreadable.
std::string executableDir();

// The resource folder beside the executable: executableDir() followed by "/Data/".
std::string dataFolder();

// Scripts may write resource paths with either separator; the file system wants "/".
std::string normaliseSeparators(std::string path);

// The absolute form of path that names what the kernel opens for it: relative paths count from the working folder,
// empty and "." parts go, and each ".." leaves the folder that the path before it resolves to (symbolic links
// followed), never the name written before it. A ".." after something that is no folder stays, so that opening the
// result fails as opening path would; so does a trailing "/" (a folder is meant). Other links stay as named.
std::string kernelAbsolutePath(const std::string& path);

}  // namespace platform
