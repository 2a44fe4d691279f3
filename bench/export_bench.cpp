// Export of a project with 10 MB of scripts and 100 MB of resources. Each job of the worker is timed against a plain
// `cp -a` of the files it copies, and the whole `Trenvio /be`, `/bh` and `/bw` processes, less an empty project's in
// the same rounds, against staging and copying the same files with `cp -a` (for /be the scripts as 100 files, as one
// main.js, and as one main.js that names a scene's class, with `;` after its variables or with every top-level
// statement ending in `}`; for the others as one main.js), all in the same run; then packing (the writer) against
// unpacking (the reader) of the 10 MB script; last `/be` of 500 and 1,000 scenes, per scene. The scripts are written
// as games write them: functions, classes and variables. Usage: export_bench [rounds] [scenes]   (5 rounds by default;
// the jobs' figures are medians, the processes' min / median / max; "scenes" runs only the figures of projects with
// many scenes)
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_size.h"
#include "formats/packed_script.h"
#include "formats/packed_script_writer.h"
#include "ide/export/Daochugongcheng.h"
#include "ide/projects/top_level_names.h"
#include "ide/scene/scene_compiler.h"
#include "quickjs.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/trenvio_sandbox.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// 10 MB of scripts; 100 resource files of 1 MB.
const size_t kScriptBytes = benchSize<size_t>(10'000'000, 200'000);
const int kResourceFiles = benchSize(100, 10);
const size_t kResourceFileBytes = benchSize<size_t>(1 << 20, 16 << 10);

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// "min / median / max" of the samples.
std::string spread(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    char text[96];
    std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f s", samples.front(), samples[samples.size() / 2],
                  samples.back());
    return text;
}

// How a script's top-level statements end: variables with `;` between the functions and classes, or only functions
// and classes, every top-level statement ending in `}`.
enum class Style { Semicolons, Braces };

// Script as games hold it: functions, classes with a few methods, and top-level variables (or, in the `}` style, more
// functions), in turn (few enough classes that QuickJS, which allows 65,535 of a script's own lexical names, compiles
// 10 MB of it).
std::string scriptText(size_t bytes, size_t file, Style style = Style::Semicolons) {
    std::string text;
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string id = std::to_string(file) + "_" + std::to_string(i);
        const std::string k = std::to_string(i % 97);
        switch (i % 10) {
            case 0:
                text += "class Unit" + id + " extends Node {\n    constructor() {\n        super();\n        this.speed = " +
                        k + ";\n    }\n    update(dt) {\n        this.x += this.speed * dt;\n    }\n    onClick() {\n" +
                        "        this.speed = -this.speed;\n    }\n}\n";
                break;
            case 1:
            case 4:
            case 7:
                text += "function f" + id + "(dt) {\n    node.setPosition(x + dt * " + k + ", y);\n}\n";
                break;
            default:
                if (style == Style::Braces)
                    text += "function g" + id + "() {\n    return node.getPosition(" + k + ")\n}\n";
                else
                    text += "var v" + id + " = node.getPosition(" + k + ");\n";
                break;
        }
    }
    return text;
}

// About `bytes` of script listed in the project file `folder`/<name>.gmp: in files of 100 KB beside a one-line
// main.js, or all of it in main.js. The IDE takes a project's folder and name from its file's path, so the file is
// named after its folder.
// With namesScene, the project has the scene "s0" and main.js's first statement names its class (as `typeof S0UI`; in
// the `}` style inside a function), so the scene check has to read that script.
void writeProject(const fs::path& folder, size_t bytes, bool oneScript = false, bool namesScene = false,
                  Style style = Style::Semicolons) {
    const std::string name = folder.filename().string();
    std::string names = "\"main.js\"";
    const size_t files = oneScript ? 0 : bytes / 100000;
    for (size_t f = 0; f < files; ++f) {
        testsupport::writeFile(folder / ("s" + std::to_string(f) + ".js"), scriptText(100000, f));
        names += ",\"s" + std::to_string(f) + ".js\"";
    }
    const std::string names0 =
        style == Style::Braces ? "function scenes() {\n    return typeof S0UI\n}\n" : "var scenes = typeof S0UI;\n";
    const std::string first = namesScene ? names0 + "log('main');\n" : "log('main');\n";
    testsupport::writeFile(folder / "main.js", oneScript ? first + scriptText(bytes, 0, style) : first);
    if (namesScene)
        testsupport::writeFile(folder / "scene/s0.scene",
                               "<UI><element type=\"Scene\" name=\"scene\"><element type=\"Label\" name=\"t\">"
                               "<attribute name=\"Text\" value=\"0\"/></element></element></UI>");
    testsupport::writeFile(folder / (name + ".gmp"), "{\"proName\":\"" + name + "\",\"file\":{\"n\":[" + names +
                                                         "],\"c\":{}},\"scene\":{\"name\":[" +
                                                         (namesScene ? "\"s0.scene\"" : "") + "]}}");
}

// Fails the bench unless text compiles as a plain script.
void requireCompiles(const std::string& text, const std::string& what) {
    JSRuntime* runtime = JS_NewRuntime();
    JSContext* context = JS_NewContext(runtime);
    JSValue result =
        JS_Eval(context, text.c_str(), text.size(), "main.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
    const bool compiled = !JS_IsException(result);
    JS_FreeValue(context, compiled ? result : JS_GetException(context));
    JS_FreeContext(context);
    JS_FreeRuntime(runtime);
    if (!compiled) {
        std::fprintf(stderr, "export_bench: %s does not compile\n", what.c_str());
        std::exit(1);
    }
}

// Fails the bench unless the projects are what the figures say: the project's main.js compiles and holds the script
// (naming the scene's class in its first line when it should, the scene there to compile), its resources are all
// there, and the empty project holds its project file and a one-line main.js, nothing else.
void checkProjects(const fs::path& project, const fs::path& empty, bool oneScript, bool namesScene) {
    const std::string main = testsupport::readFile(project / "main.js");
    requireCompiles(main, (project / "main.js").string());
    size_t scriptBytes = main.size();
    for (const auto& entry : fs::directory_iterator(project))
        if (entry.path().extension() == ".js" && entry.path().filename() != "main.js")
            scriptBytes += fs::file_size(entry.path());
    const bool namesFirst = main.compare(0, main.find('\n'), "var scenes = typeof S0UI;") == 0 ||
                            main.compare(0, main.find('\n'), "function scenes() {") == 0;
    size_t resources = 0, resourceBytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(project / "resource"))
        if (entry.is_regular_file()) ++resources, resourceBytes += entry.file_size();
    std::vector<std::string> emptyFiles;
    for (const auto& entry : fs::recursive_directory_iterator(empty))
        emptyFiles.push_back(fs::relative(entry.path(), empty).string());
    std::sort(emptyFiles.begin(), emptyFiles.end());
    const std::string emptyMain = testsupport::readFile(empty / "main.js");
    const char* wrong = nullptr;
    if (scriptBytes < kScriptBytes || (oneScript && main.size() < kScriptBytes))
        wrong = "the project holds less script than the figures say";
    else if (namesScene != namesFirst || namesScene != fs::exists(project / "scene/s0.scene"))
        wrong = "the project's first line does not name the scene's class as the figures say";
    else if (resources != size_t(kResourceFiles) || resourceBytes != kResourceFiles * kResourceFileBytes)
        wrong = "the project's resources are not all there";
    else if (emptyFiles != std::vector<std::string>{"empty.gmp", "main.js"} || emptyMain != "log('main');\n")
        wrong = "the empty project is not empty";
    if (wrong) {
        std::fprintf(stderr, "export_bench: %s\n", wrong);
        std::exit(1);
    }
}

// Resource files that do not compress, like images and sounds.
void writeResources(const fs::path& data) {
    std::mt19937_64 random(1);
    std::string block(kResourceFileBytes, '\0');
    for (int f = 0; f < kResourceFiles; ++f) {
        for (size_t i = 0; i + 8 <= block.size(); i += 8) {
            const uint64_t v = random();
            block.replace(i, 8, reinterpret_cast<const char*>(&v), 8);
        }
        testsupport::writeFile(data / ("img" + std::to_string(f / 10)) / ("r" + std::to_string(f) + ".png"), block);
    }
}

// `cp -a` of each source into the destination folder (made first); the time it took.
double copyAll(const std::vector<fs::path>& sources, const fs::path& destination) {
    fs::remove_all(destination);
    fs::create_directories(destination);
    std::vector<std::string> argv{"cp", "-a"};
    for (const fs::path& source : sources) argv.push_back(source.string());
    argv.push_back(destination.string());
    const auto start = Clock::now();
    const testsupport::ProcessResult result = testsupport::runProcess(argv);
    const double seconds = secondsSince(start);
    if (result.exitCode != 0) {
        std::fprintf(stderr, "export_bench: cp failed: %s\n", result.err.c_str());
        std::exit(1);
    }
    return seconds;
}

void printRatio(const char* what, double seconds, const char* reference, double referenceSeconds) {
    std::printf("  %-26s %7.3f s   %-34s %7.3f s   ratio %5.2f\n", what, seconds, reference, referenceSeconds,
                seconds / referenceSeconds);
}

// The worker's three jobs, each against `cp -a` of its template, the staged resources and the scripts.
void benchJobs(int rounds) {
    testsupport::TempDir dir;
    writeProject(dir.path() / "game", kScriptBytes);
    const fs::path apps = dir.path() / "apps";
    writeResources(apps / "Data");
    for (const char* templ : {"CreateExe", "CreateHtml", "CreateWeixin"})
        fs::copy(fs::path(EXPORT_TEMPLATES_DIR) / templ, apps / templ, fs::copy_options::recursive);

    struct Job {
        const char* name;
        void (Daochugongcheng::*slot)();
        const char* suffix;
        const char* templ;
    } jobs[] = {{"program (run)", &Daochugongcheng::run, "_exe", "CreateExe"},
                {"web page (runWeb)", &Daochugongcheng::runWeb, "_html", "CreateHtml"},
                {"WeChat (runWeixin)", &Daochugongcheng::runWeixin, "_wx", "CreateWeixin"}};
    std::printf("export jobs, %g MB of scripts and %g MB of resources (median of %d)\n", kScriptBytes / 1e6,
                kResourceFiles * double(kResourceFileBytes) / (1 << 20), rounds);
    for (const Job& job : jobs) {
        std::vector<double> exported, copied;
        for (int round = 0; round < rounds; ++round) {
            Daochugongcheng worker;
            worker.setAppFolder(QString::fromStdString(apps.string()));
            worker.setPaths(QString::fromStdString((dir.path() / "game/game.gmp").string()),
                            QString::fromStdString((dir.path() / "out" / ("game" + std::string(job.suffix))).string()));
            bool ok = false;
            QObject::connect(&worker, &Daochugongcheng::runend, [&](bool result) { ok = result; });
            // Both copy into an empty folder: removing the last export is not part of the comparison.
            fs::remove_all(dir.path() / "out");
            const auto start = Clock::now();
            (worker.*job.slot)();
            exported.push_back(secondsSince(start));
            if (!ok) std::printf("  %s failed\n", job.name);
            copied.push_back(copyAll({apps / job.templ, apps / "Data", dir.path() / "game"}, dir.path() / "copy"));
        }
        printRatio(job.name, median(exported), "cp -a template, Data, scripts", median(copied));
    }

    // Packing against reading the same script.
    const std::string jsdata = (dir.path() / "out/game_exe/jsdata").string();
    std::string plain;
    for (const auto& entry : fs::directory_iterator(dir.path() / "game"))
        if (entry.path().extension() == ".js") plain += testsupport::readFile(entry.path());
    double pack = 0, read = 0;
    for (int i = 0; i < rounds; ++i) {
        testsupport::writeFile(jsdata, plain);
        auto start = Clock::now();
        if (!packJsData(jsdata)) std::exit(1);
        pack += secondsSince(start);
        start = Clock::now();
        if (readPackedScript(jsdata).empty()) std::exit(1);
        read += secondsSince(start);
    }
    const double mb = plain.size() / 1e6;
    std::printf("packing %.1f MB: writer %.0f MB/s, reader %.0f MB/s, writer/reader %.2f\n", mb, mb * rounds / pack,
                mb * rounds / read, (mb * rounds / pack) / (mb * rounds / read));
}

// An export command of the IDE: its flag, the template it copies, the suffix of its output folder and the script file
// it writes there.
struct ExportCommand {
    const char* flag;
    const char* templ;
    const char* suffix;
    const char* scriptFile;
};

// The whole `Trenvio` process of an export command (start, project, staging, export, exit) against staging and
// exporting by hand: `cp -a` of the resources into "Data", then of the template, "Data" and the scripts into the
// export folder. The scripts are 100 files, or one main.js (which a job must not lay out in an editor). A project
// with a one-line main.js and nothing else, exported in the same rounds, gives the fixed cost of a job (the IDE's
// start and end); what the files add above it is set against the copy (goal: at most 1.5x for /be, 2x for /bh and
// /bw).
void benchProcess(int rounds, bool oneScript, const ExportCommand& command, bool namesScene = false,
                  Style style = Style::Semicolons) {
    testsupport::TrenvioSandbox sandbox({"projects/game", "projects/empty"});
    const fs::path project = sandbox.root() / "projects/game";
    const fs::path empty = sandbox.root() / "projects/empty";
    writeProject(project, kScriptBytes, oneScript, namesScene, style);
    writeResources(project / "resource");
    writeProject(empty, 0);
    checkProjects(project, empty, oneScript, namesScene);
    fs::copy(fs::path(EXPORT_TEMPLATES_DIR) / command.templ, sandbox.bin() / command.templ,
             fs::copy_options::recursive);
    const fs::path exports = sandbox.root() / "exports";
    const fs::path manual = sandbox.root() / "manual";
    // The time of one export; its script file must hold the project's script (at least `least` bytes) and, for the
    // empty project, nothing more than a few lines.
    const auto exportJob = [&](const fs::path& folder, size_t least, size_t most) {
        // Neither side removes what an earlier round left.
        fs::remove_all(exports);
        fs::remove_all(sandbox.bin() / "Data");
        const std::string name = folder.filename().string();
        const auto start = Clock::now();
        const testsupport::ProcessResult result =
            sandbox.runAlone({command.flag, (folder / (name + ".gmp")).string(), exports.string()},
                             sandbox.options(std::chrono::seconds(120)));
        const double seconds = secondsSince(start);
        if (result.exitCode != 0) {
            std::fprintf(stderr, "export_bench: Trenvio %s failed (%d): %s\n", command.flag, result.exitCode,
                         result.err.c_str());
            std::exit(1);
        }
        const fs::path script = exports / (name + command.suffix) / command.scriptFile;
        std::error_code error;
        const auto size = fs::file_size(script, error);
        if (error || size < least || size > most) {
            std::fprintf(stderr, "export_bench: %s holds %llu bytes, not the %s project's script\n",
                         script.string().c_str(), error ? 0ULL : static_cast<unsigned long long>(size), name.c_str());
            std::exit(1);
        }
        return seconds;
    };

    std::vector<double> process, emptyProcess, staging;
    for (int round = 0; round < rounds; ++round) {
        // Packed, the script shrinks about tenfold.
        process.push_back(exportJob(project, kScriptBytes / 50, SIZE_MAX));
        emptyProcess.push_back(exportJob(empty, 1, 4096));
        fs::remove_all(manual);
        fs::create_directories(manual / "Data");
        std::vector<std::string> stage{"cp", "-a"};
        for (const auto& entry : fs::directory_iterator(project / "resource")) stage.push_back(entry.path().string());
        stage.push_back((manual / "Data").string());
        const auto copyStart = Clock::now();
        if (testsupport::runProcess(stage).exitCode != 0) std::exit(1);
        const double staged = secondsSince(copyStart);
        std::vector<fs::path> sources;
        for (const auto& entry : fs::directory_iterator(sandbox.bin() / command.templ)) sources.push_back(entry.path());
        sources.push_back(manual / "Data");
        for (const auto& entry : fs::directory_iterator(project))
            if (entry.path().extension() == ".js") sources.push_back(entry.path());
        staging.push_back(staged + copyAll(sources, manual / "game_export"));
    }
    std::printf("whole process, Trenvio %s, %s (%d rounds: min / median / max)\n", command.flag,
                namesScene
                    ? (style == Style::Braces ? "one main.js of `}` statements, a scene class named in a function"
                                              : "one main.js whose first line names a scene class")
                : oneScript ? (style == Style::Braces ? "one main.js of `}` statements" : "one main.js")
                            : "100 scripts",
                rounds);
    std::vector<double> above, ratios;
    for (int round = 0; round < rounds; ++round) {
        above.push_back(process[round] - emptyProcess[round]);
        ratios.push_back(above.back() / staging[round]);
    }
    std::printf("  %-28s %s\n", "whole job", spread(process).c_str());
    std::printf("  %-28s %s\n", "empty project's job", spread(emptyProcess).c_str());
    std::printf("  %-28s %s\n", "above an empty project", spread(above).c_str());
    std::printf("  %-28s %s\n", "staging + copy (cp -a, twice)", spread(staging).c_str());
    std::sort(ratios.begin(), ratios.end());
    std::printf("  Trenvio %s above empty / staging + copy: ratio %.2f / %.2f / %.2f\n", command.flag, ratios.front(),
                ratios[ratios.size() / 2], ratios.back());
}

// The scene check's reading of a 10 MB main.js as games hold it (functions, classes and variables, or in the `}` style
// only functions and classes) whose first line declares a scene class, against one plain QuickJS compile of the same
// text; each round's text differs by a comment, so none is answered from memory. Fails when the check does not find
// the class the text declares.
void benchNamesParse(int rounds, Style style) {
    const size_t bytes = kScriptBytes;
    const std::string text = "class Level0UI {}\n" + scriptText(bytes, 0, style);
    std::vector<double> parse, compile;
    for (int round = 0; round < rounds; ++round) {
        const std::string own = text + "// round " + std::to_string(round) + "\n";
        const QString unicode = QString::fromStdString(own);
        auto start = Clock::now();
        const QStringList found = declaredAtTopLevel(unicode, {"Level0", "Level0UI"});
        parse.push_back(secondsSince(start));
        if (found != QStringList{"Level0UI"}) {
            std::fprintf(stderr, "export_bench: the check found %s, not Level0UI\n", qPrintable(found.join(',')));
            std::exit(1);
        }
        start = Clock::now();
        JSRuntime* runtime = JS_NewRuntime();
        JSContext* context = JS_NewContext(runtime);
        JSValue result =
            JS_Eval(context, own.c_str(), own.size(), "main.js", JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY);
        const bool compiled = !JS_IsException(result);
        JS_FreeValue(context, compiled ? result : JS_GetException(context));
        JS_FreeContext(context);
        JS_FreeRuntime(runtime);
        compile.push_back(secondsSince(start));
        if (!compiled) {
            std::fprintf(stderr, "export_bench: the script does not compile\n");
            std::exit(1);
        }
    }
    std::printf("scene check's names of a %g MB main.js, %s (%d rounds: min / median / max)\n", bytes / 1e6,
                style == Style::Braces ? "statements ending in `}`" : "variables ending in `;` between them", rounds);
    std::printf("  %-28s %s\n", "names read by the check", spread(parse).c_str());
    std::printf("  %-28s %s\n", "one plain QuickJS compile", spread(compile).c_str());
    std::printf("  check / compile: ratio %.2f\n", median(parse) / median(compile));
}

// `Trenvio /be` of projects with 500 and 1,000 scenes against the same project with one scene, all with a one-line
// main.js, in interleaved rounds: what the scene check and the scenes' compile add, and that per scene, for both sizes
// (their ratio is 1 when the cost grows with the number of scenes alone). After the first round no compiled scene
// script may be written again (the bench fails when one's time changes).
void benchScenes(int rounds) {
    const std::vector<int> sizes = {benchSize(500, 10), benchSize(1000, 20)};
    const std::vector<std::string> folders = {"projects/many", "projects/more"};
    testsupport::TrenvioSandbox sandbox({"projects/many", "projects/more", "projects/one"});
    const auto writeScenes = [](const fs::path& folder, int count) {
        const std::string name = folder.filename().string();
        std::string names;
        for (int i = 0; i < count; ++i) {
            testsupport::writeFile(folder / "scene" / ("s" + std::to_string(i) + ".scene"),
                                   "<UI><element type=\"Scene\" name=\"scene\"><element type=\"Label\" name=\"t\">"
                                   "<attribute name=\"Text\" value=\"" +
                                       std::to_string(i) + "\"/></element></element></UI>");
            names += std::string(i ? "," : "") + "\"s" + std::to_string(i) + ".scene\"";
        }
        testsupport::writeFile(folder / "main.js", "log('main');\n");
        testsupport::writeFile(
            folder / (name + ".gmp"),
            "{\"proName\":\"" + name + "\",\"file\":{\"n\":[\"main.js\"]},\"scene\":{\"name\":[" + names + "]}}");
    };
    const fs::path oneScene = sandbox.root() / "projects/one";
    std::vector<fs::path> manyScenes;
    for (size_t k = 0; k < sizes.size(); ++k) {
        manyScenes.push_back(sandbox.root() / folders[k]);
        writeScenes(manyScenes[k], sizes[k]);
    }
    writeScenes(oneScene, 1);
    fs::copy(fs::path(EXPORT_TEMPLATES_DIR) / "CreateExe", sandbox.bin() / "CreateExe", fs::copy_options::recursive);
    const fs::path exports = sandbox.root() / "exports";
    const auto exportJob = [&](const fs::path& folder) {
        fs::remove_all(exports);
        const std::string name = folder.filename().string();
        const auto start = Clock::now();
        const testsupport::ProcessResult result = sandbox.runAlone(
            {"/be", (folder / (name + ".gmp")).string(), exports.string()}, sandbox.options(std::chrono::seconds(120)));
        const double seconds = secondsSince(start);
        if (result.exitCode != 0) {
            std::fprintf(stderr, "export_bench: Trenvio /be of %s failed (%d): %s\n", name.c_str(), result.exitCode,
                         result.err.c_str());
            std::exit(1);
        }
        return seconds;
    };
    const auto scriptOf = [&](size_t k, int i) { return manyScenes[k] / "scene" / ("s" + std::to_string(i) + ".js"); };
    std::vector<std::vector<double>> manyJob(sizes.size()), above(sizes.size());
    std::vector<double> oneJob;
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int round = 0; round < rounds + 1; ++round) {
        std::vector<double> many;
        for (const fs::path& folder : manyScenes) many.push_back(exportJob(folder));
        const double o = exportJob(oneScene);
        if (round == 0) {
            // The first export compiles every scene; the later ones find the scripts as they are.
            for (size_t k = 0; k < sizes.size(); ++k)
                for (int i = 0; i < sizes[k]; ++i) fs::last_write_time(scriptOf(k, i), old);
            continue;
        }
        oneJob.push_back(o);
        for (size_t k = 0; k < sizes.size(); ++k) {
            manyJob[k].push_back(many[k]);
            above[k].push_back(many[k] - o);
        }
    }
    for (size_t k = 0; k < sizes.size(); ++k)
        for (int i = 0; i < sizes[k]; ++i)
            if (fs::last_write_time(scriptOf(k, i)) != old) {
                std::fprintf(stderr, "export_bench: %s was written again with nothing changed\n",
                             scriptOf(k, i).string().c_str());
                std::exit(1);
            }
    std::printf("whole process, Trenvio /be, %s and %s scenes against one (%d rounds: min / median / max)\n",
                benchCount(sizes[0]).c_str(), benchCount(sizes[1]).c_str(), rounds);
    std::vector<double> perScene;
    for (size_t k = 0; k < sizes.size(); ++k) {
        const std::string label = "with " + benchCount(sizes[k]) + " scenes";
        std::printf("  %-28s %s\n", label.c_str(), spread(manyJob[k]).c_str());
        perScene.push_back(median(above[k]) / sizes[k]);
    }
    std::printf("  %-28s %s\n", "with one scene", spread(oneJob).c_str());
    for (size_t k = 0; k < sizes.size(); ++k) {
        const std::string label = "what the scenes add, " + benchCount(sizes[k]);
        std::printf("  %-28s %s\n", label.c_str(), spread(above[k]).c_str());
    }
    for (size_t k = 0; k < sizes.size(); ++k) {
        const std::string label = "per scene, " + benchCount(sizes[k]);
        std::printf("  %-28s %.3f ms\n", label.c_str(), perScene[k] * 1e3);
    }
    std::printf("  per scene, %s / %s: ratio %.2f\n", benchCount(sizes[1]).c_str(), benchCount(sizes[0]).c_str(),
                perScene[1] / perScene[0]);
}

// The scene compile of a run or an export in the IDE's own process, for 500 and 1,000 scenes whose scripts are already
// written: the check of every scene's classes and names and the compile that finds each script as it is, per scene
// (their ratio is 1 when the cost grows with the number of scenes alone). The whole `/be` above carries the process's
// start and the export job, whose times vary more than the scenes add on a busy machine.
void benchSceneCompile(int rounds) {
    const std::vector<int> sizes = {benchSize(500, 10), benchSize(1000, 20)};
    std::vector<double> perScene;
    std::printf("scene compile in the IDE's process, scripts already written (%d rounds: min / median / max)\n",
                rounds);
    for (const int size : sizes) {
        testsupport::TempDir dir;
        const QString folder = QString::fromStdString(dir.str());
        QJsonArray names;
        for (int i = 0; i < size; ++i) {
            dir.write("p/scene/s" + std::to_string(i) + ".scene",
                      "<UI><element type=\"Scene\" name=\"scene\"><element type=\"Label\" name=\"t\">"
                      "<attribute name=\"Text\" value=\"" +
                          std::to_string(i) + "\"/></element></element></UI>");
            names.append(QString("s%1.scene").arg(i));
        }
        dir.write("p/main.js", "log('main');\n");
        const QJsonObject proJson{{"file", QJsonObject{{"n", QJsonArray{"main.js"}}}},
                                  {"scene", QJsonObject{{"name", names}}}};
        const projectfile::Location location{"p", folder, "p"};
        const auto compile = [&] {
            SceneCompiler compiler;
            if (!compiler.compileProject(proJson, location)) {
                std::fprintf(stderr, "export_bench: the compile of %d scenes failed\n", size);
                std::exit(1);
            }
        };
        compile();  // writes the scripts
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            const auto start = Clock::now();
            compile();
            times.push_back(secondsSince(start));
        }
        const std::string label = benchCount(size) + " scenes";
        std::printf("  %-28s %s\n", label.c_str(), spread(times).c_str());
        perScene.push_back(median(times) / size);
    }
    for (size_t k = 0; k < sizes.size(); ++k) {
        const std::string label = "per scene, " + benchCount(sizes[k]);
        std::printf("  %-28s %.3f ms\n", label.c_str(), perScene[k] * 1e3);
    }
    std::printf("  per scene, %s / %s: ratio %.2f\n", benchCount(sizes[1]).c_str(), benchCount(sizes[0]).c_str(),
                perScene[1] / perScene[0]);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = std::max(1, argc > 1 ? std::atoi(argv[1]) : 5);
    if (argc > 2 && std::strcmp(argv[2], "scenes") == 0) {
        benchSceneCompile(rounds);
        benchScenes(rounds);
        return 0;
    }
    benchJobs(rounds);
    const ExportCommand program{"/be", "CreateExe", "_exe", "jsdata"};
    benchProcess(rounds, false, program);
    benchProcess(rounds, true, program);
    benchProcess(rounds, true, program, true);
    benchProcess(rounds, true, program, false, Style::Braces);
    benchProcess(rounds, true, program, true, Style::Braces);
    benchProcess(rounds, true, {"/bh", "CreateHtml", "_html", "runjs.js"});
    benchProcess(rounds, true, {"/bw", "CreateWeixin", "_wx", "rungame.js"});
    benchNamesParse(rounds, Style::Semicolons);
    benchNamesParse(rounds, Style::Braces);
    benchSceneCompile(rounds);
    benchScenes(rounds);
    return 0;
}
