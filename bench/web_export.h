#pragma once
// The page the IDE's exporter makes from a project whose main.js is the given script, with files copied into the
// data folder beside the exporter. Used by the benches that play a game in the browser. Needs CORVEX_BIN_DIR.
#include <QObject>
#include <QString>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ide/export/Daochugongcheng.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/temp_dir.h"

namespace benchweb {

// Each data entry is (file to copy, its name in Data/). The folder of the page, or empty (with a line naming bench)
// when the export failed.
inline std::filesystem::path exportPage(const testsupport::TempDir& dir, const std::string& script,
                                        const std::vector<std::pair<std::filesystem::path, std::string>>& data,
                                        const char* bench) {
    namespace fs = std::filesystem;
    dir.write("game/main.js", script);
    dir.write("game/game.gmp", testsupport::mainOnlyProjectJson());
    const fs::path apps = dir.path() / "apps";
    fs::create_directories(apps / "Data");
    for (const auto& [from, name] : data) fs::copy_file(from, apps / "Data" / name);
    fs::copy(fs::path(CORVEX_BIN_DIR) / "CreateHtml", apps / "CreateHtml", fs::copy_options::recursive);
    const fs::path out = dir.path() / "out/game_html";
    Daochugongcheng worker;
    worker.setAppFolder(QString::fromStdString(apps.string()));
    worker.setPaths(QString::fromStdString((dir.path() / "game/game.gmp").string()),
                    QString::fromStdString(out.string()));
    bool exported = false;
    QObject::connect(&worker, &Daochugongcheng::runend, [&](bool result) { exported = result; });
    worker.runWeb();
    if (!exported) std::fprintf(stderr, "%s: the web export failed\n", bench);
    return exported ? out : fs::path();
}

}  // namespace benchweb
