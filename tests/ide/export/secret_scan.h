#pragma once
// Where a secret was left on disk: the files below a folder that hold it.
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace exporttest {

// The regular files below `folder` (links not followed) whose bytes contain `secret`, one path a line.
inline std::string filesHolding(const std::filesystem::path& folder, const std::string& secret) {
    std::string found;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_symlink() || !it->is_regular_file()) continue;
        if (testsupport::readFile(it->path()).find(secret) != std::string::npos) found += it->path().string() + "\n";
    }
    return found;
}

}  // namespace exporttest
