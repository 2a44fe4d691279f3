// Joining a project's scripts: order, separators and the failure rules, both
// on the loader's text and through a real Corvex run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "formats/project_loader.h"
#include "runtime/script_line_map.h"
#include "tests/support/corvex_runner.h"

using namespace testsupport;

namespace {

// A project for one run: the project file's JSON text and the scripts to write beside it, each
// given as a path relative to the project's folder with its content.
struct Layout {
    std::string json;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
};

// Writes the project and its files through ProjectFixture, hands the project file's path back
// through projectOut when one is given, and runs Corvex with that path as its only argument;
// callers need the path to strip the first output line and to fill in the expected error text.
ProcessResult runLayout(const Layout& layout, std::string* projectOut = nullptr) {
    ProjectFixture project(layout.json);
    for (const auto& [path, content] : layout.files) project.file(path, content);
    if (projectOut) *projectOut = project.projectPath();
    return runCorvex({project.projectPath()});
}

// The expected error text with "@DIR" standing for the project's folder and "@NAME" for its name.
std::string inFolder(std::string text, const std::string& folder) {
    // Each "@DIR" is replaced before the folder's last component is worked out, so with folder
    // "/t/game" the text "@DIR/lost.js" becomes "/t/game/lost.js" and "@NAME/main.js" becomes
    // "game/main.js".
    for (size_t at; (at = text.find("@DIR")) != std::string::npos;) text.replace(at, 4, folder);
    const std::string name = std::filesystem::path(folder).filename().string();
    for (size_t at; (at = text.find("@NAME")) != std::string::npos;) text.replace(at, 5, name);
    return text;
}

// Expects standard output to begin with firstLine (rfind from position 0 can only match a prefix)
// and returns the rest, the lines the scripts logged: for output "/t/g.gmp\n a\n" it returns "
// a\n". std::min keeps substr from throwing when the output is shorter than that line, so a failed
// run shows as a mismatch and the test goes on.
std::string logLines(const ProcessResult& r, const std::string& firstLine) {
    EXPECT_EQ(r.out.rfind(firstLine, 0), 0u) << r.out;
    return r.out.substr(std::min(r.out.size(), firstLine.size()));
}

}  // namespace

// Each case writes a layout, runs Corvex and compares the exit code, the logged lines and standard
// error; the logged lines show which scripts were joined and in what order.
TEST(ProjectLoader, JoinOrderAndFailuresThroughCorvex) {
    struct Case {
        const char* name;
        Layout layout;
        const char* logs;
        const char* err;
        int exitCode = 1;  // 2: the project is refused
    } cases[] = {
        {"scenes, tree, then main",
         {R"({"proName":"game","scene":{"name":["A.scene","B.scene"]},"file":{"n":["main.js","util.js"],"c":{}}})",
          {{"scene/A.js", "log('A');"},
           {"scene/B.js", "log('B');"},
           {"util.js", "log('util');"},
           {"main.js", "log('main');"}}},
         " A\n B\n util\n main\n",
         ""},
        {"a scene not compiled yet is left out, said once",
         {R"({"proName":"game","scene":{"name":["A.scene","B.scene"]},"file":{"n":["util.js"]}})",
          {{"scene/B.js", "log('B');"}, {"util.js", "log('util');"}, {"main.js", "log('main');"}}},
         " B\n util\n main\n",
         "@NAME/scene/A.js: the scene is not compiled yet; left out\n"},
        {"scene list entries that are no scene file names are skipped",
         {R"({"proName":"game","scene":{"name":["x.js",5,"title.scene.bak"]},"file":{"n":[]}})",
          {{"scene/title.bak.js", "log('title');"}, {"main.js", "log('main');"}}},
         " title\n main\n",
         ""},
        {"sub-folder stands where its name stands",
         {R"({"proName":"game","file":{"n":["lib","b.js","main.js"],"c":{"lib":{"n":["x.js"],"c":{}}}}})",
          {{"lib/x.js", "log('x');"}, {"b.js", "log('b');"}, {"main.js", "log('main');"}}},
         " x\n b\n main\n",
         ""},
        {"main.js at any level is skipped",
         {R"({"proName":"game","file":{"n":["lib"],"c":{"lib":{"n":["main.js","y.js"]}}}})",
          {{"lib/main.js", "log('nested main');"}, {"lib/y.js", "log('y');"}, {"main.js", "log('main');"}}},
         " y\n main\n",
         ""},
        {"a listed script that is gone refuses the project, each named",
         {R"({"proName":"game","file":{"n":["lib","c.js","lost.js"],"c":{"lib":{"n":["gone.js","b.js"]}}}})",
          {{"lib/b.js", "log('b');"}, {"c.js", "log('c');"}, {"main.js", "log('main');"}}},
         "",
         "Failed to open file! @DIR/lib/gone.js: No such file or directory\n"
         "Failed to open file! @DIR/lost.js: No such file or directory\n",
         2},
        {"main.js not listed and not there",
         {R"({"proName":"game","file":{"n":["a.js"]}})", {{"a.js", "log('a');"}}},
         " a\n",
         "@NAME/main.js: not there; left out\n"},
        {"main.js listed and not there",
         {R"({"proName":"game","file":{"n":["a.js","main.js"]}})", {{"a.js", "log('a');"}}},
         "",
         "Failed to open file! @DIR/main.js: No such file or directory\n",
         2},
        {"a folder listed without a node adds nothing",
         {R"({"proName":"game","file":{"n":["dir","a.js"]}})",
          {{"dir/inner.js", "log('inner');"}, {"a.js", "log('a');"}, {"main.js", "log('main');"}}},
         " a\n main\n",
         ""},
        {"malformed members are ignored",
         {R"({"proName":"game","scene":{"name":"A.scene"},"file":{"n":{"a":1},"c":[]}})",
          {{"main.js", "log('main');"}}},
         " main\n",
         ""},
        {"wrong types inside the tree",
         {R"({"proName":"game","scene":[],"file":{"n":[1,null,"a.js"],"c":{"a.js":5}}})",
          {{"a.js", "log('a');"}, {"main.js", "log('main');"}}},
         " a\n main\n",
         ""},
    };
    // No SCOPED_TRACE is used here, so every expectation carries the case name itself.
    for (const auto& c : cases) {
        std::string project;
        // project receives the project file's path; it strips the first output line and gives the
        // folder for the expected error text.
        ProcessResult r = runLayout(c.layout, &project);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(logLines(r, project + "\n"), c.logs) << c.name;
        // "@DIR" becomes the folder holding the project file and "@NAME" that folder's last
        // component, so "@NAME/scene/A.js" turns into "<folder name>/scene/A.js".
        EXPECT_EQ(r.err, inFolder(c.err, std::filesystem::path(project).parent_path().string())) << c.name;
    }
}

// Relative names and symbolic links that lead from the project's folder into another TempDir: each
// is either left out with a notice or refuses the project, and no case expects "SECRET" in the
// logged lines.
TEST(ProjectLoader, EntriesLeadingOutOfTheProjectAreMissingFiles) {
    // Another folder beside the project's, holding what a hostile project wants to read.
    TempDir outside;
    outside.write("secret.js", "log('SECRET');");
    // out, the outside folder's full path, is what the links point to.
    const std::string out = outside.str();
    // up is "../" plus the outside folder's name; it reaches secret.js from the project folder
    // only if both TempDirs share a parent, yet the name is refused for its form whatever it
    // resolves to.
    const std::string up = "../" + outside.path().filename().string();
    // Replaces every "@UP" in a JSON text or expected message with up, so "@UP/secret.js" becomes
    // "../<outside name>/secret.js".
    auto fill = [&](std::string text) {
        for (size_t at; (at = text.find("@UP")) != std::string::npos;) text.replace(at, 3, up);
        return text;
    };

    // Like Layout with links added; the default exit code here is 2, not 1, because most cases
    // refuse the project.
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::pair<std::string, std::string>> files;  // relative path, content
        std::vector<std::pair<std::string, std::string>> links;  // relative path, target
        const char* logs;
        const char* err;
        int exitCode = 2;  // 1: the game ran
    } cases[] = {
        {"a relative name is left out",
         R"({"proName":"game","file":{"n":["a.js","@UP/secret.js","b.js"]}})",
         {{"a.js", "log('a');"}, {"b.js", "log('b');"}, {"main.js", "log('main');"}},
         {},
         " a\n b\n main\n",
         "@NAME/@UP/secret.js: not a single file name; left out\n",
         1},
        {"a link to a file outside",
         R"({"proName":"game","file":{"n":["a.js","link.js","b.js"]}})",
         {{"a.js", "log('a');"}, {"b.js", "log('b');"}, {"main.js", "log('main');"}},
         {{"link.js", out + "/secret.js"}},
         "",
         "Failed to open file! @DIR/link.js: a link out of the project folder\n"},
        {"a linked folder outside",
         R"({"proName":"game","file":{"n":["lib","b.js"],"c":{"lib":{"n":["secret.js"]}}}})",
         {{"b.js", "log('b');"}, {"main.js", "log('main');"}},
         {{"lib", out}},
         "",
         "Failed to open file! @DIR/lib/secret.js: a link out of the project folder\n"},
        {"a scene name leading out is left out",
         R"({"proName":"game","scene":{"name":["@UP/secret.scene"]},"file":{"n":["a.js"]}})",
         {{"a.js", "log('a');"}, {"main.js", "log('main');"}},
         {},
         " a\n main\n",
         "@NAME/scene/@UP/secret.js: not a single file name; left out\n",
         1},
        {"a scene script linked outside refuses the project",
         R"({"proName":"game","scene":{"name":["A.scene"]},"file":{"n":["a.js"]}})",
         {{"a.js", "log('a');"}, {"main.js", "log('main');"}},
         {{"scene/A.js", out + "/secret.js"}},
         "",
         "Failed to open file! @DIR/scene/A.js: a link out of the project folder\n"},
        {"a scene folder linked outside refuses the project",
         R"({"proName":"game","scene":{"name":["secret.scene"]},"file":{"n":["a.js"]}})",
         {{"a.js", "log('a');"}, {"main.js", "log('main');"}},
         {{"scene", out}},
         "",
         "Failed to open file! @DIR/scene/secret.js: a link out of the project folder\n"},
        {"main.js linked outside",
         R"({"proName":"game","file":{"n":["a.js"]}})",
         {{"a.js", "log('a');"}},
         {{"main.js", out + "/secret.js"}},
         "",
         "Failed to open file! @DIR/main.js: a link out of the project folder\n"},
        {"a backslash or NUL in a name",
         R"({"proName":"game","file":{"n":["x.js","a\\b.js","y.js"]}})",
         {{"x.js", "log('x');"}, {"a\\b.js", "log('backslash');"}, {"y.js", "log('y');"}, {"main.js", "log('main');"}},
         {},
         " x\n y\n main\n",
         "@NAME/a\\b.js: not a single file name; left out\n",
         1},
        {"a NUL cannot shorten a name",
         R"({"proName":"game","file":{"n":["x.js\u0000.txt"]}})",
         {{"x.js", "log('x');"}, {"main.js", "log('main');"}},
         {},
         " main\n",
         "@NAME/x.js\\0.txt: not a single file name; left out\n",
         1},
        {"links that stay inside are followed",
         R"({"proName":"game","file":{"n":["alias.js","dir"],"c":{"dir":{"n":["real.js"]}}}})",
         {{"real/real.js", "log('real');"}, {"main.js", "log('main');"}},
         {{"alias.js", "real/real.js"}, {"dir", "real"}},
         " real\n real\n main\n",
         "",
         1},
    };
    // In the last case alias.js and dir/real.js both resolve to real/real.js, which is why " real"
    // is logged twice: a link that stays inside is followed whatever its own name.
    for (const auto& c : cases) {
        ProjectFixture project(fill(c.json));
        for (const auto& [path, content] : c.files) project.file(path, content);
        // Links are made after the files; create_directories builds any missing parent, so
        // "scene/A.js" can be made a link where no file put a scene folder. A relative target such
        // as "real/real.js" resolves from the folder holding the link.
        for (const auto& [path, target] : c.links) {
            std::filesystem::create_directories((project.dir().path() / path).parent_path());
            std::filesystem::create_symlink(target, project.dir().path() / path);
        }
        ProcessResult r = runCorvex({project.projectPath()});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name;
        // On refusal only the project path line is expected, since no script runs.
        EXPECT_EQ(logLines(r, project.projectPath() + "\n"), c.logs) << c.name;
        // inFolder runs first and fill second; some expected notices need both, as in
        // "@NAME/@UP/secret.js".
        EXPECT_EQ(r.err, fill(inFolder(c.err, project.dir().str()))) << c.name;
    }
}

// Calls loadProjectScripts directly with an explicit limit instead of running the Corvex binary.
TEST(ProjectLoader, JoiningStopsAtTheSizeLimit) {
    ProjectFixture project(R"({"proName":"game","file":{"n":["big.js","big.js","big.js"]}})");
    // 100 bytes on disk, 99 once CR LF is read as LF; 101 with the blank line behind it.
    project.file("big.js", std::string(98, 'x') + "\r\n");
    project.file("main.js", "m");
    // Each file joins as its text plus two line feeds (see
    // TextJoinsFilesWithBlankLinesAndLineFeeds): each copy of big.js gives 99 + 2 = 101, main.js
    // "m" gives 1 + 2 = 3, so whole is 306.
    const size_t whole = 3 * 101 + 3;
    // A limit of exactly whole joins; one byte less refuses rather than returning 305 bytes; 150
    // is passed by the second copy of big.js (202 bytes); 0 is passed by the first.
    const struct {
        size_t limit;
        ProjectLoadStatus status;
        size_t size;
    } cases[] = {
        {whole, ProjectLoadStatus::Joined, whole},
        {whole - 1, ProjectLoadStatus::TooLarge, 0},
        {150, ProjectLoadStatus::TooLarge, 0},
        {0, ProjectLoadStatus::TooLarge, 0},
    };
    for (const auto& c : cases) {
        const ProjectLoadResult result = loadProjectScripts(project.projectPath(), c.limit);
        EXPECT_EQ(result.status, c.status) << c.limit;
        // Only the size is compared, so every TooLarge result must come back with an empty text.
        EXPECT_EQ(result.text.size(), c.size) << c.limit;
    }
}

// One 1 MiB script listed 4096 times would join to 4 GiB. The joining must stop at the engine's string limit (half a
// GiB), well inside a 3 GiB data limit, and end like a script that failed.
TEST(ProjectLoader, ScriptListedThousandsOfTimesIsTooLarge) {
    // The same "big.js" is listed 4096 times, every entry after the first led by a comma.
    std::string json = R"({"proName":"game","file":{"n":[)";
    for (int i = 0; i < 4096; ++i) json += i ? ",\"big.js\"" : "\"big.js\"";
    json += "]}}";
    ProjectFixture project(json);
    // "//" followed by 1 MiB (1 << 20) of 'x' is a single comment line; 4096 copies come to more
    // than 4 GiB.
    project.file("big.js", "//" + std::string(1 << 20, 'x'));
    project.file("main.js", "log('ran');");
    // ulimit -d counts in KiB, so 3145728 sets a 3 GiB data limit; after the -c script,
    // corvexBinary() and the project path become $0 and $1, and exec puts Corvex in the shell's
    // place so the exit code seen is Corvex's own.
    ProcessResult r =
        runProcess({"/bin/sh", "-c", "ulimit -d 3145728 && exec \"$0\" \"$1\"", corvexBinary(), project.projectPath()});
    EXPECT_EQ(r.exitCode, 2);
    // Standard output holds only the project path line, so neither main.js nor any copy of big.js
    // ran.
    EXPECT_EQ(r.out, project.projectPath() + "\n");
    EXPECT_EQ(r.err, "Script too large\n");
}

// None of these texts is a JSON object: empty, unterminated, an array, null, a member cut off
// before its value, bytes 0xFF 0xFE (never valid in UTF-8) before "{}", and 100000 nested arrays,
// far beyond the nesting bound tested below.
TEST(ProjectLoader, BadProjectFilesNeverCrash) {
    const std::vector<std::string> files = {
        "", "{", "[]", "null", "{\"file\":", "\xff\xfe{}", std::string(100000, '[') + std::string(100000, ']')};
    for (const std::string& json : files) {
        ProjectFixture project(json);
        project.file("main.js", "log('main');");
        ProcessResult r = runCorvex({project.projectPath()});
        // Only the first 20 bytes of the text label a failure, which keeps the 200000-byte case
        // readable.
        EXPECT_EQ(r.exitCode, 2) << json.substr(0, 20);
        EXPECT_EQ(r.out, project.projectPath() + "\n") << json.substr(0, 20);
        // The reason in brackets, as the IDE gives it.
        const std::string refused = "Invalid project file " + project.projectPath() + ": not a JSON object (";
        EXPECT_EQ(r.err.substr(0, refused.size()), refused) << json.substr(0, 20);
        EXPECT_EQ(r.err.substr(r.err.size() - 2), ")\n") << r.err;
    }
}

// The project file's text ends at a NUL byte, as the IDE and the export read it: a raw NUL inside a string leaves no
// JSON object and is named with its line; one after the object leaves the project whole.
TEST(ProjectLoader, ProjectFileTextEndsAtANulByte) {
    {
        ProjectFixture project(std::string("{\"proName\":\"game\",\n\"file\":{\"n\":[\"a\0.js\"]}}", 42));
        project.file("main.js", "log('main');");
        ProcessResult r = runCorvex({project.projectPath()});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err, "Invalid project file " + project.projectPath() +
                             ": not a JSON object (line 2: the text ends at a NUL byte)\n");
    }
    {
        // The length 39 covers the 34-byte object, the NUL and "junk"; the object before the NUL
        // is whole, so the project runs.
        ProjectFixture project(std::string("{\"proName\":\"game\",\"file\":{\"n\":[]}}\0junk", 39));
        project.file("main.js", "log('main');");
        ProcessResult r = runCorvex({project.projectPath()});
        EXPECT_EQ(r.exitCode, 1) << r.err;
        EXPECT_EQ(r.out, project.projectPath() + "\n main\n");
    }
}

// The runtime runs a listed script of any size its engine compiles; the editor's bound (32 MB) is the editor's and
// the export's.
TEST(ProjectLoader, AScriptLargerThanTheEditorOpensRuns) {
    ProjectFixture project(R"({"proName":"game","file":{"n":["big.js"]}})");
    // 33 << 20 is 33 MiB of 'x' after "//", one comment line above the editor's 32 MB bound,
    // followed by a line that logs.
    project.file("big.js", "//" + std::string((33u << 20), 'x') + "\nlog('big');");
    project.file("main.js", "log('main');");
    ProcessResult r = runCorvex({project.projectPath()});
    // Only the first 500 bytes of standard error go into a failure message.
    EXPECT_EQ(r.exitCode, 1) << r.err.substr(0, 500);
    EXPECT_EQ(r.out, project.projectPath() + "\n big\n main\n");
    // An empty standard error means no notice or refusal about the script's size.
    EXPECT_EQ(r.err, "");
}

// A FIFO is refused without an open that would wait for a writer.
TEST(ProjectLoader, FifoListedAsAScriptIsNotOpened) {
    ProjectFixture project(R"({"proName":"game","file":{"n":["pipe.js","a.js"]}})");
    project.file("main.js", "log('main');");
    // pipe.js becomes a FIFO with mode 0600; a.js is listed but never written, so the expected
    // errors show that the loader names each failure rather than stopping at the first.
    ASSERT_EQ(mkfifo((project.dir().path() / "pipe.js").c_str(), 0600), 0);
    ProcessOptions options;
    // With a timeout, an open that waits for a writer ends as timedOut instead of stalling the
    // suite.
    options.timeout = std::chrono::seconds(20);
    ProcessResult r = runCorvex({project.projectPath()}, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, project.projectPath() + "\n");
    EXPECT_EQ(r.err, "Failed to open file! " + project.dir().str() + "/pipe.js: not a regular file\n" +
                         "Failed to open file! " + project.dir().str() + "/a.js: No such file or directory\n");
}

TEST(ProjectLoader, DeeplyNestedTreeIsReadAsTheIdeReadsIt) {
    // Nested as deep as the IDE reads a project file (1,024 arrays and objects): every folder's script runs, as the
    // export joins them. One level deeper, the IDE refuses the file, and so does the runtime.
    for (const int folders : {510, 511, 5000}) {
        SCOPED_TRACE(folders);
        std::string json = "{\"proName\":\"game\",\"file\":";
        // Each step opens a folder node listing "d" and its "c" member holding the next node; the
        // loop below closes both.
        for (int i = 0; i < folders; ++i) json += "{\"n\":[\"d\"],\"c\":{\"d\":";
        json += "{\"n\":[\"deep.js\"]}";
        for (int i = 0; i < folders; ++i) json += "}}";
        json += "}";
        ProjectFixture project(json);
        std::string folder;
        // The folder path is built only for 510 folders, the run that must log "deep"; for 511 and
        // 5000 deep.js lands in the project folder, and those projects are refused either way.
        for (int i = 0; i < folders && folders == 510; ++i) folder += "d/";
        project.file(folder + "deep.js", "log('deep');");
        project.file("main.js", "log('main');");
        ProcessResult r = runCorvex({project.projectPath()});
        if (folders == 510) {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.out, project.projectPath() + "\n deep\n main\n");
        } else {
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_EQ(r.err, "Invalid project file " + project.projectPath() +
                                 ": not a JSON object (nested deeper than 1024 levels)\n");
        }
    }
}

// A repeated key counts by its last occurrence, as JSON.parse and the IDE take it, at every level; a project file
// whose last "file" is no object runs main.js alone, and one without a "proName" string runs all the same. A
// byte-order mark is no part of the JSON, and a raw control character inside a string is taken, as the IDE takes it.
TEST(ProjectLoader, RepeatedKeysCountByTheirLastOccurrence) {
    // Among the cases, a "c":{} given last replaces the first "c", leaving lib with no node, so
    // main.js joins alone; "file":null given last does the same; a trailing comma refuses the
    // whole file.
    const struct {
        const char* json;
        std::vector<std::string> parts;  // empty: refused
    } cases[] = {
        {R"({"proName":"game","file":{"n":["a.js"]},"file":{"n":["b.js"]}})", {"b.js", "main.js"}},
        {R"({"proName":"game","file":{"n":["a.js"],"n":["b.js"]}})", {"b.js", "main.js"}},
        {R"({"proName":"game","file":{"n":["lib"],"c":{"lib":{"n":["a.js"]},"lib":{"n":["b.js"]}}}})",
         {"lib/b.js", "main.js"}},
        {R"({"proName":"game","file":{"n":["lib"],"c":{"lib":{"n":["a.js"]}},"c":{}}})", {"main.js"}},
        {R"({"proName":"game","scene":{"name":["A.scene"]},"scene":{"name":["B.scene"]},"file":{"n":[]}})",
         {"scene/B.js", "main.js"}},
        {R"({"proName":5,"proName":"game","file":{"n":["a.js"]}})", {"a.js", "main.js"}},
        {R"({"proName":"game","proName":5,"file":{"n":["a.js"]}})", {"a.js", "main.js"}},
        {R"({"proName":"game","file":{"n":["a.js"]},"file":null})", {"main.js"}},
        {"\xEF\xBB\xBF{\"proName\":\"game\",\"file\":{\"n\":[\"a.js\"]}}", {"a.js", "main.js"}},
        {"{\"proName\":\"ga\tme\r\x01\",\"file\":{\"n\":[\"a.js\"]}}", {"a.js", "main.js"}},
        {R"({"proName":"game","file":{"n":["a.js"]},})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        ProjectFixture project(c.json);
        // Every name any case may list is written as "//", so which parts join depends only on the
        // JSON.
        for (const char* file : {"a.js", "b.js", "lib/a.js", "lib/b.js", "scene/A.js", "scene/B.js", "main.js"})
            project.file(file, "//");
        const ProjectLoadResult result = loadProjectScripts(project.projectPath());
        std::vector<std::string> parts;
        for (const ProjectScriptPart& part : result.parts) parts.push_back(part.path);
        // An empty expected list means OpenFailed, any other means Joined; main.js ends every list
        // that joins.
        EXPECT_EQ(result.status, c.parts.empty() ? ProjectLoadStatus::OpenFailed : ProjectLoadStatus::Joined);
        EXPECT_EQ(parts, c.parts);
    }
}

TEST(ProjectLoader, TextJoinsFilesWithBlankLinesAndLineFeeds) {
    // Traced: "s1\r\ns2" becomes "s1\ns2" plus two line feeds; in "a\r\r\n\r" only the CR LF turns
    // into LF and the lone CRs stay, giving "a\r\n\r" plus two line feeds; "m\n" gives "m\n\n\n".
    // main.js, though listed in the tree, is joined once and last.
    ProjectFixture project(R"({"proName":"game","scene":{"name":["S.scene"]},"file":{"n":["a.js","main.js"]}})");
    project.file("scene/S.js", "s1\r\ns2");
    project.file("a.js", "a\r\r\n\r");
    project.file("main.js", "m\n");
    EXPECT_EQ(loadProject(project.projectPath()), "s1\ns2\n\na\r\n\r\n\nm\n\n\n");
}

TEST(ProjectLoader, PathMustEndInGmp) {
    ProjectFixture project(R"({"proName":"game","file":{"n":[]}})", "game");
    project.file("main.js", "m");
    // With an empty list the text is main.js alone: "m" plus two line feeds.
    EXPECT_EQ(loadProject(project.projectPath()), "m\n\n");
    std::filesystem::copy_file(project.projectPath(), project.dir().path() / "game.GMP");
    // The suffix check is case-sensitive: the same content under "game.GMP" loads nothing, and
    // neither does a path without the suffix.
    EXPECT_EQ(loadProject((project.dir().path() / "game.GMP").string()), "");
    EXPECT_EQ(loadProject(project.dir().str() + "/game"), "");
}

// Every line of the joined script leads back to its file (scene script, sub-folder file, main.js) and the line in
// it, and a file's line leads to the joined line, whatever the files' line ends.
TEST(ProjectLoader, JoinedLinesMapBackToTheirFiles) {
    ProjectFixture project(
        R"({"proName":"game","scene":{"name":["A.scene"]},"file":{"n":["lib","main.js"],"c":{"lib":{"n":["x.js"]}}}})",
        "Demo");
    project.file("scene/A.js", "a1\na2");
    project.file("lib/x.js", "x1\r\nx2\r\nx3\r\n");
    project.file("main.js", "m1\nm2\n");
    const std::string prelude = "var game = new Game();\n";
    // loaded.parts holds each joined file's path, which the map uses to give each line its file.
    const ProjectLoadResult loaded = loadProjectScripts(project.projectPath());
    const std::string script = prelude + loaded.text;
    // name is the project folder's last component, the prefix every location's file carries, as in
    // "<name>/lib/x.js".
    const std::string name = std::filesystem::path(project.projectPath()).parent_path().filename().string();
    const ScriptLineMap map(script, prelude.size(), loaded.parts, name);

    struct Case {
        std::string path;
        int line;
        std::string text;
    } cases[] = {{"scene/A.js", 1, "a1"}, {"scene/A.js", 2, "a2"}, {"lib/x.js", 1, "x1"},
                 {"lib/x.js", 3, "x3"},   {"main.js", 1, "m1"},    {"main.js", 2, "m2"}};
    for (const Case& c : cases) {
        const int joined = map.joinedLine(c.path, c.line);
        ASSERT_GT(joined, 1) << c.path << ":" << c.line;
        EXPECT_EQ(map.lineText(joined), c.text) << c.path << ":" << c.line;
        ScriptLineMap::Location location;
        ASSERT_TRUE(map.locate(joined, location));
        EXPECT_EQ(location.file, name + "/" + c.path);
        EXPECT_EQ(location.line, c.line);
    }
    ScriptLineMap::Location prelude1;
    EXPECT_FALSE(map.locate(1, prelude1));
    // An unknown file gives 0, below every real joined line.
    EXPECT_EQ(map.joinedLine("gone.js", 1), 0);
}

// A lone CR, U+2028 and U+2029 end lines for JavaScript; counting the editor's lines, only LF does, both ways.
TEST(ProjectLoader, EditorLinesKeepLoneLineEndsInsideALine) {
    ProjectFixture project(R"({"proName":"game","file":{"n":["a.js","main.js"]}})", "Demo");
    project.file("a.js",
                 "a1\ra2\xE2\x80\xA8"
                 "a3\r\na4\xE2\x80\xA9"
                 "a5\n");
    project.file("main.js", "m1\rm2\nm3");
    const std::string prelude = "var game = new Game();\n";
    const ProjectLoadResult loaded = loadProjectScripts(project.projectPath());
    ScriptLineMap map(prelude + loaded.text, prelude.size(), loaded.parts, "Demo");
    const struct {
        std::string path;
        int jsLine, editorLine;
    } cases[] = {{"a.js", 1, 1},    {"a.js", 3, 1},    {"a.js", 4, 2},   {"a.js", 5, 2},
                 {"main.js", 1, 1}, {"main.js", 2, 1}, {"main.js", 3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + ":" + std::to_string(c.jsLine));
        // The map switches counting modes: joinedLine takes a JavaScript line here, and locate
        // reports the editor's line once editor counting is on, which is why map is not const.
        map.countEditorLines(false);
        const int joined = map.joinedLine(c.path, c.jsLine);
        ASSERT_GT(joined, 1);
        ScriptLineMap::Location location;
        map.countEditorLines(true);
        ASSERT_TRUE(map.locate(joined, location));
        EXPECT_EQ(location.file, "Demo/" + c.path);
        EXPECT_EQ(location.line, c.editorLine);
        // shownLine turns a file and JavaScript line straight into the editor's line.
        EXPECT_EQ(map.shownLine({"Demo/" + c.path, c.jsLine}), c.editorLine);
        // The editor's line starts on the first of its JavaScript lines.
        EXPECT_EQ(map.locate(map.joinedLine(c.path, c.editorLine), location) ? location.line : 0, c.editorLine);
    }
    map.countEditorLines(true);
    EXPECT_EQ(map.lineText(map.joinedLine("a.js", 2)), "a4");
    EXPECT_EQ(map.lineText(map.joinedLine("main.js", 2)), "m3");
    EXPECT_EQ(map.joinedLine("main.js", 3), 0);
}

// An exported program's line table maps the packed text (CR LF line ends) as the project's own parts map the joined
// script; an entry beyond the text is dropped with those after it.
TEST(ProjectLoader, LineTableOfAnExportMapsLikeTheProject) {
    ProjectFixture project(
        R"({"proName":"game","scene":{"name":["A.scene"]},"file":{"n":["lib","main.js"],"c":{"lib":{"n":["x.js"]}}}})",
        "Demo");
    project.file("scene/A.js", "a1\na2");
    project.file("lib/x.js", "x1\nx2\nx3\n");
    project.file("main.js", "m1\nm2");
    const std::string prelude = "var game = new Game();\n";
    const ProjectLoadResult loaded = loadProjectScripts(project.projectPath());
    const std::string name = std::filesystem::path(project.projectPath()).parent_path().filename().string();
    // fromParts, built from the loader's parts as in JoinedLinesMapBackToTheirFiles, is what the
    // table-built map must match.
    const ScriptLineMap fromParts(prelude + loaded.text, prelude.size(), loaded.parts, name);

    std::string packed;
    // Each LF becomes CR LF, as in an export's packed text; for the two maps to agree line for
    // line, CR LF must count as a single line end.
    for (char c : loaded.text) packed += c == '\n' ? std::string("\r\n") : std::string(1, c);
    const std::vector<PackedScriptFile> table = {
        {1, 4, name + "/scene/A.js"}, {4, 9, name + "/lib/x.js"}, {9, 12, name + "/main.js"}, {40, 41, "far"}};
    const ScriptLineMap fromTable(prelude + packed, prelude.size(), table);
    for (int line = 1; line <= 12; ++line) {
        ScriptLineMap::Location a, b;
        EXPECT_EQ(fromTable.locate(line, b), fromParts.locate(line, a)) << line;
        EXPECT_EQ(b.file, a.file) << line;
        EXPECT_EQ(b.line, a.line) << line;
        EXPECT_EQ(fromTable.lineText(line), fromParts.lineText(line)) << line;
    }
    ScriptLineMap::Location main2;
    ASSERT_TRUE(fromTable.locate(11, main2));
    EXPECT_EQ(main2.file, name + "/main.js");
    EXPECT_EQ(main2.line, 2);
}
