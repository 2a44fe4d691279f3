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

}  // namespace platform
