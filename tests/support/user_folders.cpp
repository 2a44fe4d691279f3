#include "tests/support/user_folders.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace testsupport {

std::string withoutJvmPerfData(const std::string& current) {
    static const std::string flag = "-XX:-UsePerfData";
    if (current.find(flag) != std::string::npos) return current;
    return current.empty() ? flag : current + " " + flag;
}

void usePrivateUserFolders(const std::string& home) {
    namespace fs = std::filesystem;
    const std::pair<const char*, std::string> places[] = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_STATE_HOME", home + "/.local/state"},
        {"XDG_RUNTIME_DIR", home + "/runtime"},
    };
    for (const auto& [name, folder] : places) {
        fs::create_directories(folder);
        ::setenv(name, folder.c_str(), 1);
    }
    // Programs refuse a runtime folder that others may enter.
    fs::permissions(home + "/runtime", fs::perms::owner_all, fs::perm_options::replace);
    const char* javaOptions = std::getenv("JAVA_TOOL_OPTIONS");
    ::setenv("JAVA_TOOL_OPTIONS", withoutJvmPerfData(javaOptions ? javaOptions : "").c_str(), 1);
}

}  // namespace testsupport
