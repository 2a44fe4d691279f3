#include <gtest/gtest.h>

#include <filesystem>

#include "ide/projects/project_session.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;
namespace fs = std::filesystem;

namespace {

// Which tab paths name files of the project once links are resolved, and which paths saving may write.
TEST(ProjectSession, FilesOfTheProjectAreThoseThatResolveInsideIt) {
    ProjectDir project(R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})");
    project.file("main.js", "");
    project.root().write("outside/secret.js", "secret");
    const std::string folder = project.folder();
    fs::create_symlink(project.root().path() / "outside/secret.js", folder + "/out.js");
    fs::create_symlink(folder + "/main.js", folder + "/in.js");
    fs::create_symlink(project.root().path() / "outside/gone.js", folder + "/dangling.js");
    fs::create_directory_symlink(project.root().path() / "outside", folder + "/linkdir");

    ProjectSession session;
    session.setLocation(project.gmp());
    ASSERT_EQ(session.proName, "Demo");
    // inside: a file of the project; writable: saving may write the path (names are checked elsewhere; only where
    // the path resolves counts here).
    const struct {
        const char* tabPath;
        bool inside, writable;
    } cases[] = {
        {"Demo/main.js", true, true},
        {"Demo/in.js", true, true},
        {"Demo/new/folder/file.js", true, true},
        {"Demo/out.js", false, false},
        {"Demo/dangling.js", false, false},
        {"Demo/linkdir/secret.js", false, false},
        {"Demo/linkdir/new.js", false, false},
        {"Demo/../outside/x.js", false, true},
        {"Demo/a\\b.js", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabPath);
        const QString expected = c.inside ? project.proPath() + "/" + c.tabPath : QString();
        EXPECT_EQ(session.filePath(c.tabPath), expected);
        EXPECT_EQ(session.mayWrite(project.proPath() + "/" + c.tabPath), c.writable);
    }
    // A file elsewhere was chosen by the user, not named by the project.
    EXPECT_TRUE(session.mayWrite(qs(project.root().str() + "/outside/secret.js")));
}

}  // namespace
