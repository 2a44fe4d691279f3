// Corvex's command line, exit codes and start-up output, on real processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

namespace {

// No browser can be found: PATH holds none of the browsers and CORVEX_CHROME is unset.
ProcessOptions withoutBrowser(const TempDir& emptyBin) {
    ProcessOptions options;
    options.unsetEnv = {"CORVEX_CHROME"};
    options.env["PATH"] = emptyBin.str();
    return options;
}

}  // namespace

TEST(Startup, ProjectModePrintsArgumentAndRunsScript) {
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, "log('hello'); log('a', 'b');\n");
    ProcessResult r = runCorvex({project});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, project + "\n hello\n a\n");
    EXPECT_EQ(r.err, "");
}

TEST(Startup, PercentEncodedProjectPathIsDecoded) {
    TempDir dir;
    dir.write("my game+/main.js", "log('found');");
    dir.write("my game+/g.gmp", mainOnlyProjectJson());
    dir.write("c++game/main.js", "log('plus');");
    dir.write("c++game/g.gmp", mainOnlyProjectJson());
    const std::pair<std::string, std::string> cases[] = {
        {dir.str() + "/my%20game%2b/g.gmp", " found\n"},
        {dir.str() + "/my%20game+/g.gmp", " found\n"},
        // A plus sign is a plus sign, not a blank.
        {dir.str() + "/c++game/g.gmp", " plus\n"},
    };
    for (const auto& [encoded, logs] : cases) {
        ProcessResult r = runCorvex({encoded});
        EXPECT_EQ(r.exitCode, 1) << encoded;
        EXPECT_EQ(r.out, encoded + "\n" + logs) << encoded;
        EXPECT_EQ(r.err, "") << encoded;
    }
}

TEST(Startup, SecondArgumentOtherThanDebugGivesPlainRun) {
    TempDir dir, emptyBin;
    std::string project = writeMainOnlyProject(dir, "log('ran');");
    for (const std::string second : {"Debug", "DEBUG", "x", ""}) {
        ProcessResult r = runCorvex({project, second, "ignored"}, withoutBrowser(emptyBin));
        EXPECT_EQ(r.exitCode, 1) << second;
        EXPECT_EQ(r.out, project + "\n" + second + "\n ran\n") << second;
    }
}

TEST(Startup, DebugWithoutBrowserShowsMessageAndExitsZero) {
    TempDir dir, emptyBin;
    // No main.js, and none listed: the load's line comes before the browser message.
    dir.write("game.gmp", R"({"proName":"game","file":{"n":[]}})");
    std::string project = dir.str() + "/game.gmp";
    ProcessResult r = runCorvex({project, "debug"}, withoutBrowser(emptyBin));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, project + "\n");
    EXPECT_EQ(r.err, dir.path().filename().string() + "/main.js: not there; left out\nchrome未找到\n");
}

TEST(Startup, DebugWithBrowserPathThatIsAFolderCountsAsMissing) {
    TempDir dir, emptyBin;
    std::string project = writeMainOnlyProject(dir, "log('x');");
    ProcessOptions options = withoutBrowser(emptyBin);
    options.unsetEnv.clear();
    options.env["CORVEX_CHROME"] = emptyBin.str();
    ProcessResult r = runCorvex({project, "debug"}, options);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "chrome未找到\n");
}

TEST(Startup, NoArgumentsAndNoPackedScriptExitsZeroSilently) {
    TempDir dir;
    std::string corvex = copyCorvexTo(dir);
    ProcessResult r = runProcess({corvex});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

// Anything but a project file's path ends the run with 2 and one line, before a window opens; so does a readable
// project file named as a folder ("Ms2/Ms.gmp/").
TEST(Startup, NonProjectPathEndsWithTwoAndALine) {
    TempDir dir;
    dir.write("Ms2/Ms.gmp", mainOnlyProjectJson());
    dir.write("Ms2/main.js", "log('ran');");
    for (const std::string& path : {dir.str() + "/Ms2/Ms.gmp/", dir.str() + "/Ms2/Ms.GMP", std::string("justaword")}) {
        ProcessResult r = runCorvex({path});
        EXPECT_EQ(r.exitCode, 2) << path;
        EXPECT_EQ(r.out, path + "\n") << path;
        EXPECT_EQ(r.err, "Not a project file (a path ending in .gmp): " + path + "\n") << path;
    }
}

TEST(Startup, ProjectThatCannotBeOpenedEndsWithTwoAndRunsNothing) {
    TempDir dir;
    dir.write("main.js", "log('ran');");
    dir.write("folder.gmp/x", "");
    dir.write("broken.gmp", "{\"file\":");

    // Larger than the IDE reads a project file (sparse): refused as there, after reading only that much.
    std::filesystem::resize_file(dir.write("huge.gmp", mainOnlyProjectJson()), std::uintmax_t{500} << 20);
    const struct {
        const char* file;
        const char* err;
    } cases[] = {
        {"missing.gmp", "Failed to open file! @DIR/missing.gmp: No such file or directory\n"},
        {"folder.gmp", "Failed to open file! @DIR/folder.gmp: Is a directory\n"},
        {"broken.gmp", "Invalid project file @DIR/broken.gmp: not a JSON object (line 1: Invalid value.)\n"},
        {"huge.gmp", "Failed to open file! @DIR/huge.gmp: larger than a project file may be (32 MB)\n"},
    };
    for (const auto& c : cases) {
        const std::string project = dir.str() + "/" + c.file;
        ProcessResult r = runCorvex({project});
        EXPECT_EQ(r.exitCode, 2) << c.file;
        EXPECT_EQ(r.out, project + "\n") << c.file;
        std::string err = c.err;
        if (err.find("@DIR") != std::string::npos) err.replace(err.find("@DIR"), 4, dir.str());
        EXPECT_EQ(r.err, err) << c.file;
    }
}

// The runtime reads "scene" and "file" alone: an object without them runs main.js, whatever else it holds.
TEST(Startup, ProjectFileWithoutTreeRunsMainScript) {
    TempDir dir;
    dir.write("main.js", "log('ran');");
    for (const char* json : {R"({"hello":"world"})", R"({"file":{"n":["main.js"]}})", R"({"proName":"P","file":5})"}) {
        SCOPED_TRACE(json);
        const std::string project = dir.write("P.gmp", json).string();
        ProcessResult r = runCorvex({project});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, project + "\n ran\n");
        EXPECT_EQ(r.err, "");
    }
}

// The project runs from the folder that holds its project file, given by a path relative to the working folder or
// by its bare name inside that folder; a folder named after the project beside it plays no part.
TEST(Startup, ProjectRunsFromTheFolderThatHoldsItsFile) {
    TempDir dir;
    for (const char* folder : {"Duo", "Dif"}) {
        dir.write(std::string(folder) + "/Duo.gmp", mainOnlyProjectJson());
        dir.write(std::string(folder) + "/main.js", std::string("log('") + folder + "');\nfoo(;\n");
    }
    // Duo/sub is a link to Dif/inner: Duo/sub/.. is Dif for the kernel, whatever the text says.
    std::filesystem::create_directories(dir.path() / "Dif/inner");
    std::filesystem::create_directory_symlink("../Dif/inner", dir.path() / "Duo/sub");
    const struct {
        const char* cwd;
        const char* project;
        const char* folder;
    } cases[] = {{"", "Dif/Duo.gmp", "Dif"},        {"Dif", "Duo.gmp", "Dif"},
                 {"Duo", "Duo.gmp", "Duo"},         {"Duo", "./Duo.gmp", "Duo"},
                 {"", "Duo/sub/../Duo.gmp", "Dif"}, {"Duo", "sub/../../Duo/sub/../Duo.gmp", "Dif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cwd) + " " + c.project);
        ProcessOptions options;
        options.cwd = (dir.path() / c.cwd).string();
        const ProcessResult r = runCorvex({c.project}, options);
        // Its own script, named as the IDE names it: the folder, then the file.
        EXPECT_EQ(r.exitCode, 2) << r.err;
        EXPECT_EQ(r.err.rfind(std::string(c.folder) + "/main.js:2: ", 0), 0u) << r.err;
    }
}

TEST(Startup, TopLevelFailuresReportAndExitWithScriptErrorCode) {
    struct Case {
        const char* script;
        std::vector<const char*> errParts;
    } cases[] = {
        // Positions are main.js's own lines, not the joined script's (which starts with the prelude line).
        {"log('before');\nfoo(;\n", {"SyntaxError", "foo(;", "/main.js:2: "}},
        {"function inner() { throw new Error('boom'); }\ninner();\n", {"Error: boom", "at inner", "/main.js:1: "}},
        {"throw 42;", {"42"}},
        {"log();", {"错误：需要字符串参数"}},
        // A project that declares the engine's Game again fails in the prelude's `new Game()`: the error names the
        // declaration.
        {"log('a');\nclass Game {}\n", {"/main.js:2: ", "Cannot access 'Game' before initialization"}},
        {"log('a');\n\nasync function Game() {}\n", {"/main.js:3: ", "Game is not a constructor"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        ProcessResult r = runCorvex({writeMainOnlyProject(dir, c.script)});
        EXPECT_EQ(r.exitCode, 2) << c.script;
        EXPECT_EQ(r.signal, 0) << c.script;
        for (const char* part : c.errParts) EXPECT_NE(r.err.find(part), std::string::npos) << c.script << "\n" << r.err;
        EXPECT_EQ(r.err.find("zvjs.js"), std::string::npos) << c.script << "\n" << r.err;  // the hidden lines
    }
}

TEST(Startup, RunawayRecursionIsAScriptError) {
    TempDir dir;
    ProcessResult r = runCorvex({writeMainOnlyProject(dir, "function f() { return f(); }\nf();")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("RangeError"), std::string::npos) << r.err;
}

// A game that never opens its window shows nothing: it says so in one line that names what opens one. A script that
// only logs is no game without a window and says nothing.
TEST(Startup, AGameWithoutAWindowSaysHowToOpenOne) {
    const std::string said =
        "Corvex: the game has no window: call game.init() or game.initSize(width, height) before game.run()\n";
    const struct {
        const char* script;
        bool says;
    } cases[] = {
        {"log('before');\ngame.run();\ngame.run();\n", true},
        {"var s = new Scene();\ngame.pushScene(s);\n", true},
        {"game.run();\nvar s = new Scene();\ngame.pushScene(s);\n", true},
        {"log('only a line');\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        TempDir dir;
        const ProcessResult r = runCorvex({writeMainOnlyProject(dir, c.script)});
        EXPECT_EQ(r.err, c.says ? said : "");
    }
}
