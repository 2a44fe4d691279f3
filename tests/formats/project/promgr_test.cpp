#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <utility>
#include <vector>

#include "formats/project/ProMgr.h"
#include "formats/project/project_file.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;
using namespace std::string_literals;

namespace {

const char* kExampleProject =
    R"({"proName":"Demo","file":{"n":["util.js","lib","main.js"],"c":{"lib":{"n":["a.js"]}}},)"
    R"("scene":{"name":["Menu.scene"]}})";

// The worked example: Menu.js one line without a line end, util.js two lines without, lib/a.js empty, main.js one
// line.
struct Example {
    explicit Example(const char* util = "u1\nu2") : project(kExampleProject) {
        project.file("scene/Menu.js", "class MenuUI {}");
        project.file("util.js", util);
        project.file("lib/a.js", "");
        project.file("main.js", "game.run();");
    }
    ProjectDir project;
};

std::string lineMapOf(const ProMgr& manager) {
    return compact(manager.getLineMap());
}

}  // namespace

TEST(ProMgr, WorkedExample) {
    Example example;
    ProMgr manager;
    manager.loadPro(example.project.gmp());
    EXPECT_EQ(manager.getScript().toStdString(), "class MenuUI {}\nu1\nu2\n\ngame.run();\n");
    EXPECT_EQ(lineMapOf(manager), R"({"/scene/Menu.js":"1,2","lib/a.js":"4,5","main.js":"5,6","util.js":"2,4"})");
    EXPECT_EQ(manager.getProName(), "Demo");

    EXPECT_EQ(manager.getScriptLine("util.js", 2), 3);
    EXPECT_EQ(manager.getScriptLine("nothing.js", 2), -1);
    EXPECT_EQ(manager.getFileLine(3), qMakePair(2, QString("Demo/util.js")));
    // A scene script's path holds two "/" in a row.
    EXPECT_EQ(manager.getFileLine(1), qMakePair(1, QString("Demo//scene/Menu.js")));
    EXPECT_TRUE(manager.getFileLine(6).second.isEmpty());
    EXPECT_TRUE(manager.getFileLine(0).second.isEmpty());
}

TEST(ProMgr, FileEndingInLineEndLeavesAnEmptyLine) {
    Example example("u1\r\nu2\r\n");
    ProMgr manager;
    manager.loadPro(example.project.gmp());
    EXPECT_EQ(manager.getScript().toStdString(), "class MenuUI {}\nu1\nu2\n\n\ngame.run();\n");
    EXPECT_EQ(lineMapOf(manager), R"({"/scene/Menu.js":"1,2","lib/a.js":"5,6","main.js":"6,7","util.js":"2,5"})");
}

TEST(ProMgr, MissingFilesAreLeftOutWithoutShiftingGaps) {
    Example example;
    std::filesystem::remove(example.project.folder() + "/scene/Menu.js");
    ProMgr manager;
    manager.loadPro(example.project.gmp());
    EXPECT_EQ(manager.getScript().toStdString(), "u1\nu2\n\ngame.run();\n");
    EXPECT_EQ(lineMapOf(manager), R"({"lib/a.js":"3,4","main.js":"4,5","util.js":"1,3"})");
}

TEST(ProMgr, MainScriptOnlyFromTheProjectFolderAndLast) {
    ProjectDir project(
        R"({"proName":"P","file":{"n":["ui"],"c":{"ui":{"n":["main.js","b.js"]}}},"scene":{"name":["A.scene","A.scene"]}})");
    project.file("ui/main.js", "nested main\n");
    project.file("ui/b.js", "b");
    project.file("main.js", "root main");
    project.file("scene/A.js", "a");
    ProMgr manager;
    manager.loadPro(project.gmp());
    EXPECT_EQ(manager.getScript().toStdString(), "a\na\nb\nroot main\n");
    // The scene listed twice is joined twice; the map keeps the second range.
    EXPECT_EQ(lineMapOf(manager), R"({"/scene/A.js":"2,3","main.js":"4,5","ui/b.js":"3,4"})");
}

TEST(ProMgr, RefusedAndBrokenProjects) {
    Example example;
    ProMgr manager;
    manager.loadPro(example.project.gmp());
    const QString joined = manager.getScript();

    // Capital extension: refused, nothing changes.
    const QString upper = example.project.gmp().chopped(4) + ".GMP";
    QFile::copy(example.project.gmp(), upper);
    manager.loadPro(upper);
    EXPECT_EQ(manager.getScript(), joined);

    // Missing project file: empty script.
    manager.loadPro(example.project.proPath() + "/none.gmp");
    EXPECT_TRUE(manager.getScript().isEmpty());
    EXPECT_TRUE(manager.getLineMap().isEmpty());

    // Not a JSON object, or an object that is no project's: refused, as the runtime refuses the one and the jobs
    // the other.
    for (const char* text : {"[\"not\", \"an object\"]", "{\"proName\":\"P\"}"}) {
        testsupport::writeFile(example.project.gmp().toStdString(), text);
        manager.loadPro(example.project.gmp());
        EXPECT_TRUE(manager.getScript().isEmpty()) << text;
        EXPECT_FALSE(manager.getFailure().isEmpty()) << text;
    }
}

// Names that are not one path component must not make the export read files outside the project.
TEST(ProMgr, CraftedNamesNeverLeaveTheProject) {
    ProjectDir project(R"({"proName":"P","file":{"n":["../secret.js","sub/../../secret.js","..","ok.js","/tmp"],)"
                       R"("c":{"..":{"n":["secret.js"]}}},"scene":{"name":["../../secret.scene","..\\x.scene"]}})");
    project.file("../secret.js", "SECRET");
    project.file("ok.js", "fine");
    project.file("main.js", "m");
    ProMgr manager;
    manager.loadPro(project.gmp());
    EXPECT_EQ(manager.getScript().toStdString(), "fine\nm\n");
    EXPECT_EQ(lineMapOf(manager), R"({"main.js":"2,3","ok.js":"1,2"})");
}

TEST(ProMgr, RemoveDirDeletesContentButNotThroughLinks) {
    testsupport::TempDir dir;
    dir.write("outside/keep.txt", "keep");
    dir.write("gone/a/b.txt", "x");
    dir.write("gone/c.txt", "x");
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "gone/link");
    ProMgr::removeDir(qs(dir.str() + "/gone"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "gone"));
    EXPECT_EQ(testsupport::readFile(dir.path() / "outside/keep.txt"), "keep");
}

TEST(ProMgr, InstanceIsOneObject) {
    EXPECT_EQ(ProMgr::instance(), ProMgr::instance());
}

namespace {

// The reasons the shared reading of a project file gives, as the runtime would print them.
class ReasonSink : public ProjectScriptSink {
public:
    bool script(ProjectScriptKind, const std::string&, std::string&) override { return true; }
    void issue(const ProjectIssue& issue) override {
        if (issue.kind == ProjectIssue::Kind::ProjectInvalid) why = issue.why, line = projectIssueLine(issue);
    }
    std::string why, line;
};

}  // namespace

// The bytes around a project file's JSON object are read alike by the IDE opening the project, by the export's
// joining and by the runtime, and a refusal gives the same reason in the same words in all three. A UTF-8 byte-order
// mark is the only lead taken; a stray byte of one is refused. The text ends at a NUL byte: a raw NUL inside a string
// leaves no JSON object, one after the object leaves it whole; an escaped "\u0000" is a character of its string.
TEST(ProMgr, TheBytesAroundTheProjectObjectAreReadAndRefusedAlikeByEveryProgram) {
    const std::string object = R"({"proName":"Demo","file":{"n":[]},"scene":{}})";
    const struct {
        const char* what;
        std::string json;
        const char* reason;  // nullptr: read
    } cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + object, nullptr},
        {"byte-order mark, CR LF", "\xEF\xBB\xBF{\"proName\":\"Demo\",\r\n\"file\":{\"n\":[]}}", nullptr},
        {"lone 0xEF", "\xEF" + object, "line 1: Invalid value. (byte 0xEF)"},
        {"0xEF 0xBB", "\xEF\xBB" + object, "line 1: Invalid value. (byte 0xEF)"},
        {"lone 0xBF", "\xBF" + object, "line 1: Invalid value. (byte 0xBF)"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + object, "line 1: Invalid value. (byte 0xEF)"},
        {"raw NUL inside a string", "{\"proName\":\"De\0mo\",\"file\":{\"n\":[]},\"scene\":{}}"s,
         "line 1: the text ends at a NUL byte"},
        {"raw NUL on line 2", "{\"proName\":\"Demo\",\n\"file\":{\"n\":[\0]}}"s, "line 2: the text ends at a NUL byte"},
        {"raw NUL after the object", object + "\0x"s, nullptr},
        {"escaped NUL inside a string", R"({"proName":"De\u0000mo","file":{"n":[]},"scene":{}})", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectDir project(c.json);
        project.file("main.js", "game.run();");
        QJsonObject opened;
        const bool ideOpens = projectfile::readProjectFile(project.gmp(), opened) == projectfile::ReadStatus::Ok;
        const QString ideReason = projectfile::openFailureReason(project.gmp());
        ProMgr manager;
        manager.loadPro(project.gmp());
        ReasonSink runtime;
        const bool runs = readProjectScripts(project.gmp().toStdString(), runtime) == ProjectLoadStatus::Joined;
        EXPECT_EQ(ideOpens, !c.reason);
        EXPECT_EQ(manager.getFailure().isEmpty(), !c.reason) << manager.getFailure().toStdString();
        EXPECT_EQ(runs, !c.reason);
        if (!c.reason) {
            EXPECT_EQ(manager.getScript(), "game.run();\n");
            EXPECT_TRUE(ideReason.isEmpty()) << ideReason.toStdString();
            continue;
        }
        EXPECT_EQ(runtime.why, c.reason);
        EXPECT_EQ(runtime.line, "Invalid project file " + project.gmp().toStdString() + ": not a JSON object (" +
                                    c.reason + ")");
        const QString inIde = "（" + QString::fromUtf8(c.reason) + "）";
        EXPECT_TRUE(ideReason.endsWith(inIde)) << ideReason.toStdString();
        EXPECT_EQ(manager.getFailure(), "错误：" + ideReason);
    }
}

// An export reads the scripts other than the scene scripts before its staging and the scene scripts after it: the two
// loads joined give what one load of all gives (script, line map, notices, failure, limit).
TEST(ProMgr, ScenesAddedToTheOtherScriptsJoinAsOneLoadOfAll) {
    const struct {
        const char* what;
        const char* gmp;
        std::vector<std::pair<std::string, std::string>> files;
        int limit;
    } cases[] = {
        {"the worked example", kExampleProject,
         {{"scene/Menu.js", "class MenuUI {}"}, {"util.js", "u1\r\nu2"}, {"lib/a.js", ""}, {"main.js", "game.run();"}},
         ProMgr::kMaxScriptLength},
        {"a scene not compiled, a script read as GBK",
         R"({"proName":"Demo","file":{"n":["g.js","main.js"]},"scene":{"name":["A.scene","B.scene"]}})",
         {{"scene/B.js", "class BUI {}\n"}, {"g.js", "var s = '\xC4\xE3';\n"}, {"main.js", "m"}},
         ProMgr::kMaxScriptLength},
        {"a gone script", R"({"proName":"Demo","file":{"n":["gone.js","main.js"]},"scene":{"name":["A.scene"]}})",
         {{"scene/A.js", "class AUI {}"}, {"main.js", "m"}}, ProMgr::kMaxScriptLength},
        {"a scene script with a NUL byte", R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{"name":["A.scene"]}})",
         {{"scene/A.js", "class AUI {}\n\0"s}, {"main.js", "m"}}, ProMgr::kMaxScriptLength},
        {"no project of the IDE's", R"({"scene":{"name":["A.scene"]}})",
         {{"scene/A.js", "class AUI {}"}, {"main.js", "m"}}, ProMgr::kMaxScriptLength},
        {"too long only together", R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{"name":["A.scene"]}})",
         {{"scene/A.js", "class AUI {}"}, {"main.js", "0123456789"}}, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectDir project(c.gmp);
        for (const auto& [path, text] : c.files) project.file(path, text);
        ProMgr all;
        all.setMaxScriptLength(c.limit);
        all.loadPro(project.gmp());
        ProMgr others, scenes;
        others.setMaxScriptLength(c.limit);
        scenes.setMaxScriptLength(c.limit);
        others.loadPro(project.gmp(), ProjectScriptSet::Others);
        scenes.loadPro(project.gmp(), ProjectScriptSet::Scenes);
        bool tooLarge = false;
        EXPECT_EQ(others.failureWith(scenes, tooLarge), all.getFailure());
        EXPECT_EQ(tooLarge, all.isTooLarge());
        others.addScenes(scenes);
        EXPECT_EQ(others.getScriptUtf8(), all.getScriptUtf8());
        EXPECT_EQ(lineMapOf(others), lineMapOf(all));
        EXPECT_EQ(others.getNotices(), all.getNotices());
        EXPECT_EQ(others.getFailure(), all.getFailure());
        EXPECT_EQ(others.isTooLarge(), all.isTooLarge());
    }
}
