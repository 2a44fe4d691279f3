/*
 * Checks the file helpers behind the project explorer: `copyFile` into a `ProjectRoot`,
 * `copyFileData`, `ProjectRoot::copyTreeIn` and `copyTreeOut`, `removeDirectoryTree` and
 * `elideMenuText`. Each test builds a scratch tree inside a `testsupport::TempDir`, adds links
 * with `std::filesystem`, calls one helper, then inspects the disk. The shared rule is that a
 * refused entry makes the call return false while the other entries are still handled, and that no
 * link inside a tree is written through.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>
#include <filesystem>

#include "formats/project/project_root.h"
#include "ide/projects/file_operations.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Qt paths come from `path.string()`, which `fromStdString` reads as UTF-8; every name used here
// is ASCII.
QString q(const fs::path& path) {
    return QString::fromStdString(path.string());
}

TEST(FileOperations, CopyFileKeepsAnExistingTargetAndMakesMissingFolders) {
    testsupport::TempDir dir;
    const fs::path source = dir.write("src.txt", "new");
    const fs::path existing = dir.write("dst.txt", "old");
    const ProjectRoot root(q(dir.path()));
    // An existing target counts as failure and keeps its bytes; nothing is overwritten.
    EXPECT_FALSE(copyFile(q(source), q(existing), root));
    EXPECT_EQ(testsupport::readFile(existing), "old");

    const fs::path nested = dir.path() / "a/b/c.txt";
    // The folders a and b do not exist yet, so this passes only if `copyFile` creates the missing
    // parents.
    EXPECT_TRUE(copyFile(q(source), q(nested), root));
    EXPECT_EQ(testsupport::readFile(nested), "new");

    // A missing source must fail without leaving even an empty destination file.
    EXPECT_FALSE(copyFile(q(dir.path() / "missing.txt"), q(dir.path() / "x.txt"), root));
    EXPECT_FALSE(fs::exists(dir.path() / "x.txt"));
}

TEST(FileOperations, CopyFileIntoAProjectNeverLeavesTheFolderAsOpened) {
    testsupport::TempDir dir;
    const fs::path source = dir.write("outside/src.js", "imported");
    fs::create_directories(dir.path() / "project/lib");
    fs::create_directories(dir.path() / "other");
    const ProjectRoot root(q(dir.path() / "project"));
    // ASSERT, because the link checks below depend on lib having been a real folder when the root
    // was made.
    ASSERT_TRUE(copyFile(q(source), q(dir.path() / "project/lib/a.js"), root));
    EXPECT_EQ(testsupport::readFile(dir.path() / "project/lib/a.js"), "imported");

    // The folder swapped for a link out of the project after it opened: nothing is written there.
    fs::rename(dir.path() / "project/lib", dir.path() / "project/old");
    // The root was built before the swap, so the check has to happen at write time, not when the
    // root is constructed.
    fs::create_directory_symlink(dir.path() / "other", dir.path() / "project/lib");
    EXPECT_FALSE(copyFile(q(source), q(dir.path() / "project/lib/b.js"), root));
    EXPECT_FALSE(fs::exists(dir.path() / "other/b.js"));
    // A link where the new file must go is kept, not written through.
    fs::create_symlink(dir.path() / "other/c.js", dir.path() / "project/old/c.js");
    // c.js dangles, because other/c.js does not exist. If the link were followed, other/c.js would
    // appear.
    EXPECT_FALSE(copyFile(q(source), q(dir.path() / "project/old/c.js"), root));
    EXPECT_FALSE(fs::exists(dir.path() / "other/c.js"));
}

TEST(FileOperations, CopyFileDataCopiesBytesAndModeIntoANewFileOnly) {
    testsupport::TempDir dir;
    // Just over 300 KiB with an odd tail. The pattern i*31%251 holds zero bytes (at i=0) and
    // varies byte to byte (i=9 gives 279%251=28), so a truncated, padded or shifted copy would not
    // compare equal.
    std::string big(300 * 1024 + 7, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 31 % 251);
    const fs::path program = dir.write("program", big);
    // `replace` sets exactly 0750, so the equality below shows the mode was carried over, not
    // merely widened.
    fs::permissions(program, fs::perms(0750), fs::perm_options::replace);
    ASSERT_TRUE(copyFileData(q(program), q(dir.path() / "copy")));
    EXPECT_EQ(testsupport::readFile(dir.path() / "copy"), big);
    EXPECT_EQ(fs::status(dir.path() / "copy").permissions(), fs::perms(0750));
    // An empty source still has to produce a file, one of zero bytes.
    ASSERT_TRUE(copyFileData(q(dir.write("empty", "")), q(dir.path() / "empty copy")));
    EXPECT_EQ(fs::file_size(dir.path() / "empty copy"), 0u);

    // Refused, leaving the destination as it was.
    const fs::path existing = dir.write("existing", "old");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    fs::create_directories(dir.path() / "folder");
    // `SCOPED_TRACE` below tags any failure with the case name, because the same call repeats for
    // each case.
    struct Case {
        const char* name;
        fs::path source, destination;
    } cases[] = {{"an existing file", program, existing},
                 {"a dangling link", program, dir.path() / "dangling"},
                 {"a missing source", dir.path() / "missing", dir.path() / "from missing"},
                 {"a folder as source", dir.path() / "folder", dir.path() / "from folder"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(copyFileData(q(c.source), q(c.destination)));
    }
    EXPECT_EQ(testsupport::readFile(existing), "old");
    // The link is still a link and its target was never created, so nothing was written through
    // it.
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling"));
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
    // `symlink_status` makes even a broken link count as existing, so this proves nothing at all
    // was left.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "from missing")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "from folder")));
}

TEST(FileOperations, CopyDirMergesVisibleEntriesAndNeverFollowsFolderLinks) {
    testsupport::TempDir dir;
    dir.write("from/a", "new a");
    dir.write("from/b", "new b");
    dir.write("from/.hidden", "h");
    dir.write("from/sub/deep.txt", "deep");
    dir.write("outside/secret.txt", "secret");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "from/link");
    dir.write("to/a", "old a");
    // The root spans the whole temp folder, so outside lies inside the project; the link is still
    // refused.
    const ProjectRoot root(q(dir.path()));

    // The link out of the chosen folder is refused, so the copy reports that it is not whole.
    EXPECT_FALSE(root.copyTreeIn(q(dir.path() / "from"), q(dir.path() / "to"), {}));
    // The merge keeps the existing a, adds b and sub, and still copies these despite the refused
    // link and the false result. Names starting with a dot are skipped.
    EXPECT_EQ(testsupport::readFile(dir.path() / "to/a"), "old a");
    EXPECT_EQ(testsupport::readFile(dir.path() / "to/b"), "new b");
    EXPECT_EQ(testsupport::readFile(dir.path() / "to/sub/deep.txt"), "deep");
    EXPECT_FALSE(fs::exists(dir.path() / "to/.hidden"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "to/link")));

    // A destination that cannot be made (a file stands in its way) fails.
    dir.write("blocker", "file");
    // blocker is a file, so blocker/inner can never be created.
    EXPECT_FALSE(root.copyTreeIn(q(dir.path() / "from"), q(dir.path() / "blocker/inner"), {}));
}

TEST(FileOperations, CopyDirIntoItsOwnSubFolderCopiesEachEntryOnce) {
    testsupport::TempDir dir;
    dir.write("proj/main.js", "m");
    dir.write("proj/resource/x/old.png", "o");
    dir.write("proj/resource/y.png", "y");

    const ProjectRoot root(q(dir.path() / "proj"));
    // The second pass runs on the tree the first pass changed. Both destinations lie inside the
    // source, so the destination's own subtree has to be skipped where the walk meets it.
    for (const char* destination : {"proj/resource", "proj/resource/x"}) {
        SCOPED_TRACE(destination);
        EXPECT_TRUE(root.copyTreeIn(q(dir.path() / "proj"), q(dir.path() / destination), {}));
    }
    EXPECT_EQ(testsupport::readFile(dir.path() / "proj/resource/main.js"), "m");
    EXPECT_EQ(testsupport::readFile(dir.path() / "proj/resource/x/resource/y.png"), "y");
    EXPECT_EQ(testsupport::readFile(dir.path() / "proj/resource/x/resource/main.js"), "m");
    // First pass, proj into proj/resource: resource is the destination, so it is not copied into
    // itself and main.js lands once as resource/main.js.
    EXPECT_FALSE(fs::exists(dir.path() / "proj/resource/resource"));
    // Second pass, proj into proj/resource/x: resource is copied to x/resource, but x inside it is
    // the destination and is skipped.
    EXPECT_FALSE(fs::exists(dir.path() / "proj/resource/x/resource/x"));
    EXPECT_FALSE(fs::exists(dir.path() / "proj/resource/x/x"));
}

TEST(FileOperations, RemoveDirDeletesHiddenEntriesButNotWhatLinksPointTo) {
    testsupport::TempDir dir;
    dir.write("tree/.hidden", "h");
    dir.write("tree/sub/file.js", "x");
    dir.write("outside/keep.txt", "keep");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "tree/sub/link");
    fs::create_symlink(dir.path() / "outside/keep.txt", dir.path() / "tree/filelink");

    QStringList removed;
    // The callback collects the paths reported as removed; the check below looks only for the
    // nested script.
    EXPECT_TRUE(removeDirectoryTree(q(dir.path() / "tree"), [&removed](const QString& file) { removed << file; }));
    EXPECT_FALSE(fs::exists(dir.path() / "tree"));
    EXPECT_TRUE(removed.contains(q(dir.path() / "tree/sub/file.js"))) << removed.join(", ").toStdString();
    // Both links inside the tree went with it, while what they point to stays.
    EXPECT_EQ(testsupport::readFile(dir.path() / "outside/keep.txt"), "keep");

    // A link given as the folder is removed alone; a missing path is left alone.
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "alias");
    // The return value is not checked here, only that the link is gone and its target's contents
    // survive.
    removeDirectoryTree(q(dir.path() / "alias"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "alias")));
    EXPECT_TRUE(fs::exists(dir.path() / "outside/keep.txt"));
    // A path that does not exist counts as success.
    EXPECT_TRUE(removeDirectoryTree(q(dir.path() / "nothing")));
}

// A link among the parents of the folders named (a home folder that is a link) is the user's own: copying and
// removing work through it. Links inside the tree are still never followed.
TEST(FileOperations, LinkedParentFoldersWorkLinksInsideTheTreeAreNotFollowed) {
    testsupport::TempDir dir;
    dir.write("real/tree/sub/a.txt", "a");
    dir.write("outside/keep.txt", "keep");
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "real/tree/link");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "home");

    // False because of the link inside tree; the copy itself goes through the home link and lands
    // in real/copy.
    EXPECT_FALSE(
        ProjectRoot(q(dir.path() / "home")).copyTreeIn(q(dir.path() / "home/tree"), q(dir.path() / "home/copy"), {}));
    EXPECT_EQ(testsupport::readFile(dir.path() / "real/copy/sub/a.txt"), "a");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "real/copy/link")));

    // Removal through the linked parent deletes the real folder, not just the link.
    EXPECT_TRUE(removeDirectoryTree(q(dir.path() / "home/tree")));
    EXPECT_FALSE(fs::exists(dir.path() / "real/tree"));
    EXPECT_EQ(testsupport::readFile(dir.path() / "outside/keep.txt"), "keep");
}

// The copy for staging holds no link: what a link inside the project points to is copied, a link out of it (or one
// that dangles or loops back into the copy) is refused and named.
TEST(FileOperations, CopyDirectoryContentsCopiesLinkTargetsInsideAndRefusesTheRest) {
    testsupport::TempDir dir;
    dir.write("proj/resource/a.png", "a");
    dir.write("proj/lib/x.js", "x");
    dir.write("outside/secret.txt", "secret");
    const fs::path resource = dir.path() / "proj/resource";
    // Relative targets resolve from the link's folder: ../lib/x.js from proj/resource is
    // proj/lib/x.js, inside the project, so its bytes are copied. ../../outside escapes and is
    // refused.
    fs::create_symlink("../lib/x.js", resource / "in.js");
    fs::create_directory_symlink("../lib", resource / "indir");
    fs::create_symlink(dir.path() / "outside/secret.txt", resource / "abs.txt");
    fs::create_symlink("../../outside/secret.txt", resource / "leak.txt");
    fs::create_directory_symlink(dir.path() / "outside", resource / "outdir");
    // "." points back at resource itself, so following it would copy the tree into its own copy
    // again.
    fs::create_directory_symlink(".", resource / "loop");
    fs::create_symlink("gone.txt", resource / "dangling.txt");

    QStringList refused;
    fs::create_directories(dir.path() / "staged");
    ProjectRoot::TreeReport report;
    // Only the file name is kept, so the expected list does not depend on the temp path.
    report.refused = [&refused](const QString& link) { refused << QFileInfo(link).fileName(); };
    EXPECT_FALSE(ProjectRoot(q(dir.path() / "proj")).copyTreeOut(q(resource), q(dir.path() / "staged"), report));
    // Sorted, because the refusal order is not compared.
    refused.sort();
    EXPECT_EQ(refused, QStringList({"abs.txt", "dangling.txt", "leak.txt", "loop", "outdir"}));
    EXPECT_EQ(testsupport::readFile(dir.path() / "staged/a.png"), "a");
    EXPECT_EQ(testsupport::readFile(dir.path() / "staged/in.js"), "x");
    EXPECT_EQ(testsupport::readFile(dir.path() / "staged/indir/x.js"), "x");
    // No entry of the staged copy is a link; indir became a real folder holding x.js.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "staged"))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
    EXPECT_FALSE(fs::exists(dir.path() / "staged/abs.txt"));
}

TEST(FileOperations, CopyDirRefusesFileLinksOutAndReportsWhatFailed) {
    testsupport::TempDir dir;
    dir.write("outside/secret.txt", "secret");
    dir.write("from/a", "a");
    dir.write("from/sub/deep.txt", "deep");
    fs::create_symlink(dir.path() / "outside/secret.txt", dir.path() / "from/filelink");
    fs::create_symlink(dir.path() / "outside/gone.txt", dir.path() / "from/dangling");
    // A file stands where the sub-folder must go.
    dir.write("to/sub", "file");
    const ProjectRoot root(q(dir.path()));

    EXPECT_FALSE(root.copyTreeIn(q(dir.path() / "from"), q(dir.path() / "to"), {}));
    EXPECT_EQ(testsupport::readFile(dir.path() / "to/a"), "a");
    EXPECT_EQ(testsupport::readFile(dir.path() / "to/sub"), "file");
    // File links are refused whether or not their target exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "to/filelink")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "to/dangling")));

    // A destination folder that is a link is not merged into.
    dir.write("other/sub/deep.txt", "deep");
    fs::create_directories(dir.path() / "into");
    // into/sub links to outside; merging other/sub through it would create outside/deep.txt.
    fs::create_directory_symlink(dir.path() / "outside", dir.path() / "into/sub");
    EXPECT_FALSE(root.copyTreeIn(q(dir.path() / "other"), q(dir.path() / "into"), {}));
    EXPECT_FALSE(fs::exists(dir.path() / "outside/deep.txt"));
}

TEST(FileOperations, ElideMenuTextShortensOnlyLongPaths) {
    QWidget widget;
    const QString shortPath = "D:/game/demo.gmp";
    // A short path comes back unchanged.
    EXPECT_EQ(elideMenuText(&widget, shortPath), shortPath);
    // 11 + 20×22 + 7 = 458 characters, far wider than the 500 pixel limit checked below.
    const QString longPath = "/home/user/" + QString("very_long_folder_name/").repeated(20) + "end.gmp";
    const QString elided = elideMenuText(&widget, longPath);
    EXPECT_NE(elided, longPath);
    // U+2026 marks elision in the middle: both the start and the file name survive.
    EXPECT_TRUE(elided.contains(QChar(0x2026)));
    EXPECT_TRUE(elided.startsWith("/home/"));
    EXPECT_TRUE(elided.endsWith("end.gmp"));
    EXPECT_LE(QFontMetrics(widget.font()).horizontalAdvance(elided), 500);
}

}  // namespace
