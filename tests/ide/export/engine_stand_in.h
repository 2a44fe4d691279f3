#pragma once
// Stand-ins for the engine's browser build in the templates of an application folder, for exports whose page is
// never started. Files already there (the real build, or what a test put there) are kept.
#include <filesystem>
#include <fstream>

namespace exporttest {

inline void standInBrowserEngine(const std::filesystem::path& apps) {
    namespace fs = std::filesystem;
    for (const char* file :
         {"CreateHtml/corvex.js", "CreateHtml/corvex.wasm", "CreateWeixin/corvex-wx.js", "CreateWeixin/corvex.wasm"}) {
        const fs::path path = apps / file;
        if (fs::exists(fs::symlink_status(path))) continue;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "// stand-in\n";
    }
}

}  // namespace exporttest
