// The export worker's jobs, run on the test's thread against a private application folder (templates and "Data").
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QJsonObject>
#include <QString>
#include <filesystem>
#include <functional>

#include "formats/packed_script.h"
#include "ide/export/Daochugongcheng.h"
#include "ide/export/export_front_end.h"
#include "tests/ide/export/engine_stand_in.h"
#include "tests/ide/export/export_test_util.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

using exporttest::JobResult;
using exporttest::q;

std::string fixture(const std::string& relative) {
    return testsupport::fixturesDir() + "/export/" + relative;
}

// An application folder with its templates and staged "Data", and an export folder next to it.
class ExportJobs : public ::testing::Test {
public:
    fs::path apps() const { return root.path() / "apps"; }
    fs::path out() const { return root.path() / "out"; }
    void app(const std::string& relative, const std::string& content = "x") const {
        root.write("apps/" + relative, content);
    }
    void runtimeInTemplate(const std::string& relative) const {
        exporttest::executable(apps() / relative, "#!/bin/sh\n");
    }
    // With the engine's browser build in the templates, unless a test put something in its place.
    JobResult run(void (Daochugongcheng::*job)(), const std::string& project, const fs::path& folder) const {
        exporttest::standInBrowserEngine(apps());
        Daochugongcheng worker;
        worker.setAppFolder(q(apps()));
        worker.setPaths(QString::fromStdString(fixture(project)), q(folder));
        return exporttest::runJob(worker, job);
    }

    TempDir root;
};

TEST_F(ExportJobs, ProgramJobCopiesTheTemplateAndPacksTheScript) {
    runtimeInTemplate("CreateExe/Corvex");
    app("CreateExe/libnode.so.108");
    app("CreateExe/tool.exe");
    app("CreateExe/TOOL.EXE");
    runtimeInTemplate("CreateExe/extra/Corvex");
    app("CreateExe/Data/img/a.png", "from the template");
    app("Data/img/a.png", "staged");
    app("Data/readme.txt", "notes");
    const fs::path folder = out() / "exported_exe";
    // The last export, with a file left in it.
    ASSERT_TRUE(run(&Daochugongcheng::run, "exported/exported.gmp", folder).ok);
    root.write("out/exported_exe/stale.txt", "from the last export");

    const JobResult result = run(&Daochugongcheng::run, "exported/exported.gmp", folder);
    EXPECT_EQ(result.runends, 1);
    EXPECT_TRUE(result.ok);

    EXPECT_FALSE(fs::exists(folder / "stale.txt"));
    EXPECT_TRUE(fs::exists(folder / "run"));
    EXPECT_FALSE(fs::exists(folder / "Corvex"));
    EXPECT_TRUE(fs::exists(folder / "extra/run"));
    EXPECT_TRUE(fs::exists(folder / "libnode.so.108"));
    EXPECT_FALSE(fs::exists(folder / "tool.exe"));
    EXPECT_TRUE(fs::exists(folder / "TOOL.EXE"));
    EXPECT_EQ(readFile(folder / "Data/readme.txt"), "notes");
    // The template's copy came first; the staged one is a warning and the job still succeeds.
    EXPECT_EQ(readFile(folder / "Data/img/a.png"), "from the template");
    ASSERT_EQ(result.messages.size(), 1);
    EXPECT_TRUE(result.messages[0].startsWith("警告")) << result.messages[0].toStdString();
    EXPECT_TRUE(result.messages[0].contains("Data/img/a.png")) << result.messages[0].toStdString();

    // Stored with CR LF line ends; the reader gives back the joined script without the last one.
    EXPECT_EQ(readPackedScript((folder / "jsdata").string()),
              "function greet(who) {\r\n    return 'hello ' + who;\r\n}\r\n\r\n"
              "log(greet('export'));\r\nlog('game is ' + typeof game);\r\n");
}

TEST_F(ExportJobs, ProgramJobFailures) {
    struct Case {
        const char* name;
        std::function<void(const ExportJobs&)> setUp;
        const char* project;
    } cases[] = {
        {"no template: no runtime in the export", [](const ExportJobs&) {}, "exported/exported.gmp"},
        {"a folder where jsdata goes",
         [](const ExportJobs& t) {
             t.runtimeInTemplate("CreateExe/Corvex");
             t.app("CreateExe/jsdata/keep.txt");
         },
         "exported/exported.gmp"},
        {"no script to pack", [](const ExportJobs& t) { t.runtimeInTemplate("CreateExe/Corvex"); },
         "no/such/project.gmp"},
        // The export never holds a link that leads out of what was copied.
        {"a link out in the staged Data",
         [](const ExportJobs& t) {
             t.runtimeInTemplate("CreateExe/Corvex");
             t.root.write("outside/secret.txt", "secret");
             fs::create_directories(t.apps() / "Data");
             fs::create_symlink(t.root.path() / "outside/secret.txt", t.apps() / "Data/leak.txt");
         },
         "exported/exported.gmp"},
        // A file where the export folder goes cannot be emptied: the job fails instead of exporting over it.
        {"an export folder that cannot be emptied",
         [](const ExportJobs& t) {
             t.runtimeInTemplate("CreateExe/Corvex");
             t.root.write("out/x_exe", "a file where the export folder goes");
         },
         "exported/exported.gmp"},
        // Nothing is written through a link at the export folder's name, nor is the link removed.
        {"an export folder that is a link to another folder",
         [](const ExportJobs& t) {
             t.runtimeInTemplate("CreateExe/Corvex");
             t.root.write("victim/game/jsdata", "another game");
             fs::create_directories(t.out());
             fs::create_directory_symlink(t.root.path() / "victim/game", t.out() / "x_exe");
         },
         "exported/exported.gmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(apps());
        c.setUp(*this);
        const JobResult result = run(&Daochugongcheng::run, c.project, out() / "x_exe");
        EXPECT_EQ(result.runends, 1);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.messages.isEmpty());
        if (fs::exists(out() / "x_exe/Data") && !fs::is_symlink(out() / "x_exe")) {
            for (const auto& entry : fs::recursive_directory_iterator(out() / "x_exe"))
                EXPECT_FALSE(entry.is_symlink()) << entry.path();
        }
        if (fs::exists(root.path() / "victim")) {
            EXPECT_TRUE(fs::is_symlink(out() / "x_exe"));
            EXPECT_EQ(readFile(root.path() / "victim/game/jsdata"), "another game");
            EXPECT_EQ(std::distance(fs::directory_iterator(root.path() / "victim/game"), fs::directory_iterator()), 1);
        }
        fs::remove_all(out());
        fs::remove_all(root.path() / "victim");
    }
}

// Any file that does not arrive fails the job with an error line naming it; only a file the template already placed
// is a warning (above).
TEST_F(ExportJobs, FilesThatCannotBeCopiedFailTheJob) {
    struct Case {
        const char* name;
        std::function<void(const ExportJobs&)> setUp;
        const char* named;  // a part of the error line
    } cases[] = {
        {"a template whose engine file is missing",
         [](const ExportJobs& t) {
             fs::create_symlink("../../web/dist/corvex.wasm", t.apps() / "CreateHtml/corvex.wasm");
         },
         "CreateHtml/corvex.wasm"},
        {"a folder of the template where a staged file goes",
         [](const ExportJobs& t) { t.app("CreateHtml/Data/img/a.png/keep.txt"); }, "Data/img/a.png"},
        {"a staged name that is not UTF-8", [](const ExportJobs& t) { t.app("Data/img/bad\xff.png"); }, "Data/img/bad"},
        {"a named pipe in the template",
         [](const ExportJobs& t) { ASSERT_EQ(::mkfifo((t.apps() / "CreateHtml/pipe").c_str(), 0644), 0); },
         "CreateHtml/pipe"},
        // Each line of the page's asset list is one file: this name would add the line "../secret.txt".
        {"a staged folder name with a line end", [](const ExportJobs& t) { t.app("Data/a\n../secret.txt"); },
         "Data/a\\n.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(apps());
        app("CreateHtml/index.html", "<html></html>");
        app("Data/img/a.png");
        c.setUp(*this);
        const fs::path folder = out() / "webgame_html";
        const JobResult result = run(&Daochugongcheng::runWeb, "webgame/webgame.gmp", folder);
        EXPECT_EQ(result.runends, 1);
        EXPECT_FALSE(result.ok);
        bool named = false;
        for (const QString& line : result.messages)
            named = named || (line.startsWith("错误") && line.contains(QString::fromUtf8(c.named)));
        EXPECT_TRUE(named) << result.all();
        EXPECT_FALSE(fs::exists(folder / "assets.txt"));
        fs::remove_all(out());
    }
}

TEST_F(ExportJobs, WebJobWritesTheScriptAndTheAssetList) {
    app("CreateHtml/index.html", "<html></html>");
    app("Data/readme.txt", "notes");
    app("Data/img/a.png");
    app("Data/img/b.png");
    // The export folder's own path holds "/Data/": the list still names the export's files.
    const fs::path folder = out() / "Data" / "webgame_html";
    const JobResult result = run(&Daochugongcheng::runWeb, "webgame/webgame.gmp", folder);
    EXPECT_EQ(result.runends, 1);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(readFile(folder / "index.html"), "<html></html>");
    EXPECT_EQ(readFile(folder / "runjs.js"), readFile(fixture("runjs.js.expected")));
    EXPECT_EQ(readFile(folder / "assets.txt"), "Data/readme.txt\nData/img/a.png\nData/img/b.png\n");
}

TEST_F(ExportJobs, AnExportFolderInsideTheStagedDataIsNotCopiedIntoItself) {
    app("Data/img/a.png");
    const fs::path folder = apps() / "Data/exports/webgame_html";
    const JobResult result = run(&Daochugongcheng::runWeb, "webgame/webgame.gmp", folder);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(fs::exists(folder / "Data/img/a.png"));
    EXPECT_FALSE(fs::exists(folder / "Data/exports"));
}

TEST_F(ExportJobs, WebJobWithoutResourcesWritesNoAssetList) {
    const fs::path folder = out() / "webgame_html";
    const JobResult result = run(&Daochugongcheng::runWeb, "webgame/webgame.gmp", folder);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(fs::is_directory(folder / "Data"));
    EXPECT_TRUE(fs::exists(folder / "runjs.js"));
    EXPECT_FALSE(fs::exists(folder / "assets.txt"));
}

TEST_F(ExportJobs, WeixinJobPutsTheResourcesUnderResource) {
    app("CreateWeixin/game.js", "import './rungame.js';");
    app("CreateWeixin/project.config.json", "{\"appid\": \"template\"}");
    app("Data/img/a.png");
    const fs::path folder = out() / "webgame_wx";
    ASSERT_TRUE(run(&Daochugongcheng::runWeixin, "webgame/webgame.gmp", folder).ok);
    root.write("out/webgame_wx/game.json", "left by the last export");
    const JobResult result = run(&Daochugongcheng::runWeixin, "webgame/webgame.gmp", folder);
    EXPECT_EQ(result.runends, 1);
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(fs::exists(folder / "resource/img/a.png"));
    EXPECT_FALSE(fs::exists(folder / "Data"));
    EXPECT_FALSE(fs::exists(folder / "game.json"));
    EXPECT_EQ(readFile(folder / "rungame.js"), readFile(fixture("rungame.js.expected")));
    // The finishing step sets the id, here none.
    EXPECT_EQ(readFile(folder / "project.config.json"), "{\n    \"appid\": \"\"\n}\n");
}

TEST_F(ExportJobs, ScriptFilesThatCannotBeWrittenFailTheJobOnce) {
    const struct {
        const char* templ;
        void (Daochugongcheng::*job)();
        const char* script;
    } cases[] = {
        {"CreateHtml", &Daochugongcheng::runWeb, "runjs.js"},
        {"CreateWeixin", &Daochugongcheng::runWeixin, "rungame.js"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        app(std::string(c.templ) + "/" + c.script + "/keep.txt");
        app("Data/img/a.png");
        const fs::path folder = out() / c.templ;
        const JobResult result = run(c.job, "webgame/webgame.gmp", folder);
        EXPECT_EQ(result.runends, 1);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(fs::exists(folder / "assets.txt"));
    }
}

// The exported scripts, run by Node against recording stand-ins of the engine's browser build.
TEST(ExportedScripts, RunAgainstTheEngineModule) {
    const std::string loader = std::string(CORVEX_SOURCE_DIR) + "/tests/ide/export/load_exported.mjs";
    struct Case {
        const char* kind;
        const char* file;
        std::string expected;
    } cases[] = {
        {"web", "runjs.js.expected",
         "new Module.Game()\nnew Module.Scene()\nnew Module.Sprite(\"Data/player.png\")\n"
         "Module.Scene.addNode(<Module.Sprite>)\nnew Module.Audio(\"Data/music.ogg\")\nModule.Audio.play()\nnew "
         "Module.Http()\n"
         "Module.Http.get(\"http://127.0.0.1:1/score\")\nnew Module.SocketIO(\"ws://127.0.0.1:1\")\n"
         "log(\"ready: object\")\nModule.Game.pushScene(<Module.Scene>)\n"},
        {"wx", "rungame.js.expected",
         "new Module.Game()\nnew Module.Scene()\nnew Module.Sprite(\"Data/player.png\")\n"
         "Module.Scene.addNode(<Module.Sprite>)\nnew wx.Audio(\"Data/music.ogg\")\nwx.Audio.play()\nnew wx.Http()\n"
         "wx.Http.get(\"http://127.0.0.1:1/score\")\nnew wx.SocketIO(\"ws://127.0.0.1:1\")\n"
         "log(\"ready: object\")\nModule.Game.pushScene(<Module.Scene>)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const testsupport::ProcessResult r = testsupport::runProcess({"node", loader, c.kind, fixture(c.file)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
    }
}

// The page fetches only what its asset list names inside the export, whatever the list holds.
TEST(ExportedScripts, PageFetchesOnlyAssetsInsideTheExport) {
    TempDir dir;
    const fs::path list = dir.write("assets.txt",
                                    "Data/a.png\n../secret.txt\n/etc/passwd\nData//x\nData/./y\nData/img/..\n\n"
                                    "Data/b c.png\r\n");
    const testsupport::ProcessResult r = testsupport::runProcess(
        {"node", std::string(CORVEX_SOURCE_DIR) + "/tests/ide/export/page_asset_fetches.mjs",
         std::string(CORVEX_SOURCE_DIR) + "/ide/export/templates/CreateHtml/start.js", list.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "assets.txt\nData/a.png\nData/b%20c.png\n");
}

TEST(ExportedScripts, BindingLines) {
    const QByteArray web = Daochugongcheng::webScript("SCRIPT");
    const QByteArray wx = Daochugongcheng::weixinScript("SCRIPT");
    EXPECT_TRUE(web.startsWith("function runJS()\n{\nlet Game = Module.Game;\n"));
    EXPECT_TRUE(web.endsWith("let BulletSlider = Module.BulletSlider;\nvar game = new Game();\nSCRIPT}\n"));
    EXPECT_EQ(web.count(" = Module."), 18);
    EXPECT_TRUE(wx.startsWith("export function runGame(Module,canvas, Audio, Http, SocketIO)\n{\n"));
    EXPECT_TRUE(wx.endsWith("let BulletSlider = Module.BulletSlider;\nvar game = new Game();\nSCRIPT}\n"));
    EXPECT_EQ(wx.count(" = Module."), 15);
    for (const char* own : {"Audio", "Http", "SocketIO"}) EXPECT_FALSE(wx.contains(QByteArray("let ") + own + " =")) << own;
    // With the line map, the page's script says where each file's lines are in it (21 lines come before them).
    // Scene scripts, keyed "/scene/<name>.js", are named with one slash, as the runtime names them.
    const QByteArray mapped = Daochugongcheng::webScript(
        "s();\na();\nb();\nc();\n",
        QJsonObject{{"/scene/level.js", "1,2"}, {"util.js", "2,3"}, {"main.js", "3,5"}}, "Demo");
    EXPECT_TRUE(
        mapped.endsWith("c();\n}\nrunJS.lines = [[22,23,\"Demo/scene/level.js\"],[23,24,\"Demo/util.js\"],"
                        "[24,26,\"Demo/main.js\"]];\n"))
        << mapped.toStdString();
}

TEST(WeixinFinishing, UpdateAppId) {
    TempDir dir;
    const fs::path file = dir.path() / "project.config.json";
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        const char* appid;
        const char* after;  // nullptr: the same as before, and the update fails naming the file
    } cases[] = {
        {"sets the id as typed, sorted and indented", "{\"setting\":{\"es6\":true},\"appid\":\"old\",\"b\":1}",
         " wx123 ",
         "{\n    \"appid\": \" wx123 \",\n    \"b\": 1,\n    \"setting\": {\n        \"es6\": true\n    }\n}\n"},
        {"an empty id", "{}", "", "{\n    \"appid\": \"\"\n}\n"},
        {"not JSON", "{\"appid\": ", "x", nullptr},
        {"not an object", "[1, 2]", "x", nullptr},
        {"no file", nullptr, "x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file);
        if (c.before) testsupport::writeFile(file, c.before);
        QString error;
        EXPECT_EQ(ExportFrontEnd::updateAppId(QString::fromUtf8(c.appid), q(file), &error), c.after != nullptr);
        EXPECT_EQ(error.contains("project.config.json"), c.after == nullptr) << error.toStdString();
        if (!c.before) {
            EXPECT_FALSE(fs::exists(file));
            continue;
        }
        EXPECT_EQ(readFile(file), c.after ? c.after : c.before);
    }
}

TEST(WeixinFinishing, LandscapeGameJson) {
    EXPECT_EQ(Daochugongcheng::landscapeGameJson().toStdString(),
              "{\r\n\t\"deviceOrientation\": \"landscape\",\r\n\t\"renderer\": \"webgl2\"\r\n}\r\n");
}

}  // namespace
