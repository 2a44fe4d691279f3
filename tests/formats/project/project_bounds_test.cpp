#include <gtest/gtest.h>

#include <QString>
#include <filesystem>

#include "formats/project/project_bounds.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// The gate for every project entry, asked both through the project's real folder and through a link among its
// parent folders (a home folder that is a link): the parents are the user's own and change nothing.
TEST(ProjectBounds, EntriesResolveInsideTheProjectWhateverItsParentFoldersAre) {
    testsupport::TempDir dir;
    const fs::path real = dir.path() / "real/Demo";
    dir.write("real/Demo/main.js", "m");
    dir.write("real/Demo/lib/a.js", "a");
    dir.write("outside/secret.js", "s");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "home");
    fs::create_symlink(dir.path() / "outside/secret.js", real / "out.js");
    fs::create_symlink("../outside/secret.js", real / "rel.js");
    fs::create_symlink(real / "lib/a.js", real / "in.js");
    fs::create_symlink("lib/a.js", real / "relin.js");
    fs::create_symlink(dir.path() / "outside/gone.js", real / "dangling.js");
    fs::create_directory_symlink(dir.path() / "outside", real / "linkdir");

    const struct {
        const char* parent;  // below the project folder, "" for the folder itself
        const char* name;
        bool entry;      // entry() gives a path: it may be read or written
        bool removable;  // mayRemove(): the entry itself may be deleted
    } cases[] = {
        {"", "main.js", true, true},
        {"lib", "a.js", true, true},
        {"", "new.js", true, true},    // not there yet: may be created
        {"", "in.js", true, true},     // link inside, absolute
        {"", "relin.js", true, true},  // link inside, relative
        {"", "../outside/secret.js", false, false},
        {"", "..", false, false},
        {"", "out.js", false, true},  // link out: never followed, but the link itself may go
        {"", "rel.js", false, true},
        {"", "dangling.js", false, true},
        {"", "linkdir", false, true},
        {"linkdir", "secret.js", false, false},  // below a linked folder that leads out
        {"linkdir", "new.js", false, false},
    };
    for (const fs::path& folder : {real, dir.path() / "home/Demo"}) {
        const ProjectBounds bounds(q(folder));
        for (const auto& c : cases) {
            SCOPED_TRACE(folder.string() + " " + c.parent + " " + c.name);
            const QString parent = *c.parent ? q(folder / c.parent) : q(folder);
            const QString path = bounds.entry(parent, QString::fromUtf8(c.name));
            EXPECT_EQ(!path.isEmpty(), c.entry);
            if (c.entry) {
                EXPECT_EQ(path, parent + "/" + c.name);
            }
            EXPECT_EQ(bounds.mayRemove(parent + "/" + c.name), c.removable);
        }
        // An absolute name is no entry, and the absolute path is outside.
        EXPECT_TRUE(bounds.entry(q(folder), "/etc/passwd").isEmpty());
        EXPECT_FALSE(bounds.contains("/etc/passwd"));
        // The project folder itself is inside, its parent folder is not.
        EXPECT_TRUE(bounds.contains(q(folder)));
        EXPECT_FALSE(bounds.contains(q(folder.parent_path())));
        EXPECT_FALSE(bounds.mayRemove(q(folder)));
    }
    // A project folder that is itself a link (opened through it) has the link's target as its bounds.
    fs::create_directory_symlink(real, dir.path() / "alias");
    const ProjectBounds alias(q(dir.path() / "alias"));
    EXPECT_TRUE(alias.contains(q(dir.path() / "alias/main.js")));
    EXPECT_TRUE(alias.contains(q(real / "main.js")));
    EXPECT_FALSE(alias.contains(q(dir.path() / "alias/out.js")));
}

// No project: the bounds of an empty folder hold nothing, the file-system root and the working folder included.
TEST(ProjectBounds, AnEmptyFolderHoldsNothing) {
    const ProjectBounds none{QString()};
    for (const char* path : {"/debug", "/", "debug", "./bookmark", ""}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(none.contains(QString::fromUtf8(path)));
        EXPECT_FALSE(none.mayRemove(QString::fromUtf8(path)));
    }
    EXPECT_TRUE(none.entry(QStringLiteral("/"), QStringLiteral("debug")).isEmpty());
}

}  // namespace
