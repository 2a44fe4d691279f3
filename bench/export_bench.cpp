// Export of a project with 10 MB of scripts and 100 MB of resources: the program, web page and WeChat jobs each
// timed once, then packing (the writer) against unpacking (the reader) of the 10 MB script.
#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "formats/packed_script.h"
#include "formats/packed_script_writer.h"
#include "ide/export/Daochugongcheng.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// About `bytes` of script in files of 100 KB, listed in the project file.
void writeProject(const testsupport::TempDir& dir, size_t bytes) {
    std::string names = "\"main.js\"";
    const size_t files = bytes / 100000;
    for (size_t f = 0; f < files; ++f) {
        std::string text;
        for (int i = 0; text.size() < 100000; ++i)
            text += "function f" + std::to_string(f) + "_" + std::to_string(i) + "(dt) { node.setPosition(x + dt * " +
                    std::to_string(i % 97) + ", y); }\n";
        dir.write("game/s" + std::to_string(f) + ".js", text);
        names += ",\"s" + std::to_string(f) + ".js\"";
    }
    dir.write("game/main.js", "log('main');\n");
    dir.write("game/game.gmp",
              "{\"proName\":\"game\",\"file\":{\"n\":[" + names + "],\"c\":{}},\"scene\":{\"name\":[]}}");
}

// 100 files of 1 MB that do not compress, like images and sounds.
void writeResources(const fs::path& data) {
    std::mt19937_64 random(1);
    std::string block(1 << 20, '\0');
    for (int f = 0; f < 100; ++f) {
        for (size_t i = 0; i + 8 <= block.size(); i += 8) {
            const uint64_t v = random();
            block.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
        }
        testsupport::writeFile(data / ("img" + std::to_string(f / 10)) / ("r" + std::to_string(f) + ".png"), block);
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testsupport::TempDir dir;
    writeProject(dir, 10'000'000);
    const fs::path apps = dir.path() / "apps";
    writeResources(apps / "Data");
    for (const char* templ : {"CreateExe", "CreateHtml", "CreateWeixin"})
        fs::copy(fs::path(EXPORT_TEMPLATES_DIR) / templ, apps / templ, fs::copy_options::recursive);

    struct Job {
        const char* name;
        void (Daochugongcheng::*slot)();
        const char* suffix;
    } jobs[] = {{"program (run)", &Daochugongcheng::run, "_exe"},
                {"web page (runWeb)", &Daochugongcheng::runWeb, "_html"},
                {"WeChat (runWeixin)", &Daochugongcheng::runWeixin, "_wx"}};
    std::printf("export of 10 MB of scripts and 100 MB of resources\n");
    for (const Job& job : jobs) {
        Daochugongcheng worker;
        worker.setAppFolder(QString::fromStdString(apps.string()));
        worker.setPaths(QString::fromStdString((dir.path() / "game/game.gmp").string()),
                        QString::fromStdString((dir.path() / "out" / ("game" + std::string(job.suffix))).string()));
        bool ok = false;
        QObject::connect(&worker, &Daochugongcheng::runend, [&](bool result) { ok = result; });
        const auto start = Clock::now();
        (worker.*job.slot)();
        std::printf("  %-20s %7.3f s %s\n", job.name, secondsSince(start), ok ? "" : "(failed)");
    }

    // Packing against reading the same script.
    const std::string jsdata = (dir.path() / "out/game_exe/jsdata").string();
    std::string plain;
    for (const auto& entry : fs::directory_iterator(dir.path() / "game"))
        if (entry.path().extension() == ".js") plain += testsupport::readFile(entry.path());
    const int rounds = 5;
    double pack = 0, read = 0;
    for (int i = 0; i < rounds; ++i) {
        testsupport::writeFile(jsdata, plain);
        auto start = Clock::now();
        if (!packJsData(jsdata)) return 1;
        pack += secondsSince(start);
        start = Clock::now();
        if (readPackedScript(jsdata).empty()) return 1;
        read += secondsSince(start);
    }
    const double mb = plain.size() / 1e6;
    std::printf("packing %.1f MB: writer %.0f MB/s, reader %.0f MB/s, writer/reader %.2f\n", mb, mb * rounds / pack,
                mb * rounds / read, (mb * rounds / pack) / (mb * rounds / read));
    return 0;
}
