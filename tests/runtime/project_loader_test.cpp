// Joining a project's scripts: order, separators and the failure rules, both
// on the loader's text and through a real Corvex run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "formats/project_loader.h"
#include "tests/support/corvex_runner.h"

using namespace testsupport;

namespace {

// One project to run: `json` is written as the project file, and each pair in `files` is written
// under the project directory, so "scene/A.js" lands in a `scene` sub-folder.
struct Layout {
    std::string json;
    std::vector<std::pair<std::string, std::string>> files;  // relative path, content
};

// Builds the fixture, writes every file, and then runs Corvex on the project path. When
// `projectOut` is given, it receives that path so the caller can strip the path line that opens
// the output. The fixture lives until the run has returned.
ProcessResult runLayout(const Layout& layout, std::string* projectOut = nullptr) {
    ProjectFixture project(layout.json);
    for (const auto& [path, content] : layout.files) project.file(path, content);
    if (projectOut) *projectOut = project.projectPath();
    return runCorvex({project.projectPath()});
}

// `rfind(firstLine, 0)` only matches at position 0, so it is a prefix test. `std::min` keeps
// `substr` from throwing when the output is shorter than the prefix: empty output with a
// 40-character prefix yields "" and a failed expectation, not `std::out_of_range`.
std::string logLines(const ProcessResult& r, const std::string& firstLine) {
    EXPECT_EQ(r.out.rfind(firstLine, 0), 0u) << r.out;
    return r.out.substr(std::min(r.out.size(), firstLine.size()));
}

}  // namespace

// Expected joins run the scenes in list order, each from `scene/<name less .scene>.js`, then the
// file tree depth-first, then the top-level main.js last. A name such as "title.scene.bak" loads
// `scene/title.bak.js`, while "x.js" and 5 are passed over.
TEST(ProjectLoader, JoinOrderAndFailuresThroughCorvex) {
    struct Case {
        const char* name;
        Layout layout;
        const char* logs;
        const char* err;
    } cases[] = {
        {"scenes, tree, then main",
         {R"({"scene":{"name":["A.scene","B.scene"]},"file":{"n":["main.js","util.js"],"c":{}}})",
          {{"scene/A.js", "log('A');"},
           {"scene/B.js", "log('B');"},
           {"util.js", "log('util');"},
           {"main.js", "log('main');"}}},
         " A\n B\n util\n main\n",
         ""},
        {"missing scene script ends the load",
         {R"({"scene":{"name":["A.scene","B.scene"]},"file":{"n":["util.js"]}})",
          {{"scene/B.js", "log('B');"}, {"util.js", "log('util');"}, {"main.js", "log('main');"}}},
         "",
         "Failed to open file!\n"},
        {"scene list entries that are no scene file names are skipped",
         {R"({"scene":{"name":["x.js",5,"title.scene.bak"]},"file":{"n":[]}})",
          {{"scene/title.bak.js", "log('title');"}, {"main.js", "log('main');"}}},
         " title\n main\n",
         ""},
        {"sub-folder stands where its name stands",
         {R"({"file":{"n":["lib","b.js","main.js"],"c":{"lib":{"n":["x.js"],"c":{}}}}})",
          {{"lib/x.js", "log('x');"}, {"b.js", "log('b');"}, {"main.js", "log('main');"}}},
         " x\n b\n main\n",
         ""},
        {"main.js at any level is skipped",
         {R"({"file":{"n":["lib"],"c":{"lib":{"n":["main.js","y.js"]}}}})",
          {{"lib/main.js", "log('nested main');"}, {"lib/y.js", "log('y');"}, {"main.js", "log('main');"}}},
         " y\n main\n",
         ""},
        {"missing tree entry ends its folder level only",
         {R"({"file":{"n":["lib","c.js"],"c":{"lib":{"n":["gone.js","b.js"]}}}})",
          {{"lib/b.js", "log('b');"}, {"c.js", "log('c');"}, {"main.js", "log('main');"}}},
         " c\n main\n",
         "Failed to open file!\n"},
        {"missing main.js", {R"({"file":{"n":["a.js"]}})", {{"a.js", "log('a');"}}}, " a\n", "Failed to open file!\n"},
        {"a folder listed as a file is a file that cannot be opened",
         {R"({"file":{"n":["dir","a.js"]}})",
          {{"dir/inner.js", "log('inner');"}, {"a.js", "log('a');"}, {"main.js", "log('main');"}}},
         " main\n",
         "Failed to open file!\n"},
        {"malformed members are ignored",
         {R"({"scene":{"name":"A.scene"},"file":{"n":{"a":1},"c":[]}})", {{"main.js", "log('main');"}}},
         " main\n",
         ""},
        {"wrong types inside the tree",
         {R"({"scene":[],"file":{"n":[1,null,"a.js"],"c":{"a.js":5}}})",
          {{"a.js", "log('a');"}, {"main.js", "log('main');"}}},
         " a\n main\n",
         ""},
    };
    // Every case exits with code 1, even those that load everything and write nothing to stderr.
    for (const auto& c : cases) {
        std::string project;
        ProcessResult r = runLayout(c.layout, &project);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        // The run first prints the project path on its own line; after it, each `log` call shows
        // as one line with a leading space.
        EXPECT_EQ(logLines(r, project + "\n"), c.logs) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
    }
}

// None of these inputs parses as a usable project: empty text, truncated JSON, a non-object top
// level, bytes that are not UTF-8, and 100000 nested arrays. Each must end the run with "Invalid
// project file" before main.js runs, and without a crash.
TEST(ProjectLoader, BadProjectFilesNeverCrash) {
    const std::vector<std::string> files = {
        "", "{", "[]", "null", "{\"file\":", "\xff\xfe{}", std::string(100000, '[') + std::string(100000, ']')};
    for (const std::string& json : files) {
        ProjectFixture project(json);
        project.file("main.js", "log('main');");
        ProcessResult r = runCorvex({project.projectPath()});
        // Only the first 20 characters of the input go into a failure message, so the
        // 200000-character case stays readable.
        EXPECT_EQ(r.exitCode, 1) << json.substr(0, 20);
        EXPECT_EQ(r.out, project.projectPath() + "\n") << json.substr(0, 20);
        EXPECT_EQ(r.err, "Invalid project file\n") << json.substr(0, 20);
    }
}

// Opening a FIFO for reading blocks until a writer appears, so a loader that opened pipe.js would
// hang until the 20-second timeout. The expected output also shows that a.js, listed after the
// failed entry, is dropped with the rest of its level.
TEST(ProjectLoader, FifoListedAsAScriptIsNotOpened) {
    ProjectFixture project(R"({"file":{"n":["pipe.js","a.js"]}})");
    project.file("main.js", "log('main');");
    // The FIFO is created where the tree expects a script, with owner-only read and write
    // permissions.
    ASSERT_EQ(mkfifo((project.dir().path() / "pipe.js").c_str(), 0600), 0);
    ProcessOptions options;
    options.timeout = std::chrono::seconds(20);
    ProcessResult r = runCorvex({project.projectPath()}, options);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, project.projectPath() + "\n main\n");
    EXPECT_EQ(r.err, "Failed to open file!\n");
}

// Builds 5000 folder levels, each listing a sub-folder "d" whose own tree is the next level down.
// The loader must stop descending instead of exhausting the stack, and still run main.js; stderr
// is not checked.
TEST(ProjectLoader, DeeplyNestedTreeIsCutOffNotFatal) {
    std::string json = "{\"file\":";
    for (int i = 0; i < 5000; ++i) json += "{\"n\":[\"d\"],\"c\":{\"d\":";
    json += "{}";
    // Each level opened both its own object and its `c` object, so two braces close it. The last
    // brace then closes the outer object.
    for (int i = 0; i < 5000; ++i) json += "}}";
    json += "}";
    ProjectFixture project(json);
    project.file("main.js", "log('main');");
    ProcessResult r = runCorvex({project.projectPath()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, project.projectPath() + "\n main\n");
}

// Each file's text has every CR LF pair turned into LF, keeps any lone CR, and is followed by two
// LFs. Worked example: "a\r\r\n\r" becomes "a\r\n\r", plus "\n\n" gives "a\r\n\r\n\n"; "m\n" gives
// "m\n\n\n". The scene comes first, then a.js, then main.js.
TEST(ProjectLoader, TextJoinsFilesWithBlankLinesAndLineFeeds) {
    ProjectFixture project(R"({"scene":{"name":["S.scene"]},"file":{"n":["a.js","main.js"]}})");
    project.file("scene/S.js", "s1\r\ns2");
    project.file("a.js", "a\r\r\n\r");
    project.file("main.js", "m\n");
    EXPECT_EQ(loadProject(project.projectPath()), "s1\ns2\n\na\r\n\r\n\nm\n\n\n");
}

// With an empty tree, the joined text is just main.js plus its two LFs. The same file under the
// name "game.GMP", or the bare name "game", loads as an empty string, so the suffix check is
// case-sensitive.
TEST(ProjectLoader, PathMustEndInGmp) {
    ProjectFixture project(R"({"file":{"n":[]}})", "game");
    project.file("main.js", "m");
    EXPECT_EQ(loadProject(project.projectPath()), "m\n\n");
    // The copy has the same content, so only the file name differs from the project that loads.
    std::filesystem::copy_file(project.projectPath(), project.dir().path() / "game.GMP");
    EXPECT_EQ(loadProject((project.dir().path() / "game.GMP").string()), "");
    EXPECT_EQ(loadProject(project.dir().str() + "/game"), "");
}
