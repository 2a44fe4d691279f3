// Removing, renaming, making and copying entries below a project through its folder handle: nothing is ever done
// through a link that leads out of the project, and a walk through a folder keeps to its bounds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "formats/project/project_root.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/other_user.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;
using testsupport::readFile;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

using Refusal = ProjectRoot::Refusal;

// Every entry below folder, as "path" for files and "path/" for folders, and "path -> target" for links.
std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        const std::string at = it->path().lexically_relative(folder).string();
        if (it->is_symlink())
            found.push_back(at + " -> " + fs::read_symlink(it->path()).string());
        else
            found.push_back(at + (it->is_directory() ? "/" : ""));
    }
    std::sort(found.begin(), found.end());
    return found;
}

struct Lines {
    QStringList refused, failed, limits;
    ProjectRoot::TreeReport report() {
        ProjectRoot::TreeReport r;
        r.refused = [this](const QString& path) { refused << path; };
        r.failed = [this](const QString& path) { failed << path; };
        r.overLimit = [this](const QString& line) { limits << line; };
        return r;
    }
};

using testsupport::kFusePassthrough;

}  // namespace

// Another user keeps swapping a folder of a project everyone may write to for a link to the owner's other project
// while the owner removes it: the other project keeps every file, a removal that meets the link removes the link
// itself, and one that meets the folder removes the folder.
TEST(FolderOperations, AFolderSwappedForALinkWhileItIsRemovedNeverCostsAnotherFolderItsFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    TempDir dir;
    dir.write("Other/Other.gmp", "{}");
    dir.write("Other/main.js", "main();\n");
    dir.write("Other/lib/a.js", "a();\n");
    fs::permissions(dir.path() / "Other", fs::perms::owner_all);
    const std::vector<std::string> theirs = entries(dir.path() / "Other");
    int removed = 0, linksRemoved = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; (round < 40 || removed < 5 || linksRemoved < 5) && std::chrono::steady_clock::now() < until;
         ++round) {
        const std::string demo = "Demo" + std::to_string(round);
        dir.write(demo + "/sub/main.js", "mine();\n");
        dir.write(demo + "/sub/lib/b.js", "b();\n");
        fs::permissions(dir.path() / demo, fs::perms::all);
        const ProjectRoot root(qs(dir.str() + "/" + demo));
        testsupport::OtherUserSwapper other(dir.path() / demo, "sub", ".swap", dir.path() / "Other",
                                            std::chrono::microseconds(200));
        const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (other.exchanges() == 0 && std::chrono::steady_clock::now() < started) continue;
        ASSERT_TRUE(other.running());
        // Until the real folder is gone: it may sit at either name when the swapper stops.
        for (int i = 0; i < 200 && (fs::is_directory(fs::symlink_status(dir.path() / demo / "sub")) ||
                                    fs::is_directory(fs::symlink_status(dir.path() / demo / ".swap")));
             ++i) {
            const QString sub = qs(dir.str() + "/" + demo + "/sub");
            // The name itself reported as gone: it stood for a link (the folder's files are reported instead).
            bool linkGone = false;
            ProjectRoot::TreeReport report;
            report.done = [&](const QString& path, bool) { linkGone = linkGone || path == sub; };
            Refusal why = Refusal::None;
            if (root.removeTree(sub, report, &why)) {
                if (linkGone)
                    ++linksRemoved;
                else
                    ++removed;
            }
            EXPECT_NE(why, Refusal::Outside);
        }
        ASSERT_EQ(entries(dir.path() / "Other"), theirs) << "round " << round;
    }
    EXPECT_GE(removed, 5);
    EXPECT_GE(linksRemoved, 5);
}

// The single-name operations: a link is removed or renamed itself wherever it leads, and what it leads to stays; a
// rename never replaces, a folder is made with its parents but never over an entry, and nothing goes through a folder
// that is a link out.
TEST(FolderOperations, NamesAreRemovedRenamedAndMadeOnlyInsideTheProject) {
    TempDir dir;
    dir.write("Demo/a.js", "a();\n");
    dir.write("Demo/b.js", "b();\n");
    dir.write("Demo/sub/c.js", "c();\n");
    dir.write("Other/x.js", "x();\n");
    fs::create_symlink("sub/c.js", dir.path() / "Demo/in.js");
    fs::create_symlink(dir.path() / "Other/x.js", dir.path() / "Demo/out.js");
    fs::create_symlink(dir.path() / "Other", dir.path() / "Demo/outside");
    fs::create_symlink(dir.path() / "Other", dir.path() / "Demo/away");
    fs::create_symlink(dir.path() / "Other/x.js", dir.path() / "Demo/out2.js");
    const ProjectRoot root(qs(dir.str() + "/Demo"));
    const auto at = [&](const char* name) { return qs(dir.str() + "/Demo/" + name); };

    const struct {
        const char* what;
        bool done;
        Refusal why;
    } removals[] = {
        {"in.js", true, Refusal::None},
        {"out.js", true, Refusal::None},  // a link out of the project goes itself
        {"away", true, Refusal::None},    // so does one to a folder out of it
        {"sub", false, Refusal::NotRegular},
        {"missing.js", true, Refusal::Missing},
        {"outside/x.js", false, Refusal::Outside},
    };
    for (const auto& c : removals) {
        Refusal why = Refusal::None;
        EXPECT_EQ(root.remove(at(c.what), &why), c.done) << c.what;
        EXPECT_EQ(why, c.why) << c.what;
    }
    EXPECT_EQ(readFile(dir.path() / "Demo/sub/c.js"), "c();\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/out.js")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/away")));
    EXPECT_EQ(readFile(dir.path() / "Other/x.js"), "x();\n");

    Refusal why = Refusal::None;
    EXPECT_FALSE(root.rename(at("a.js"), at("b.js"), &why));
    EXPECT_EQ(why, Refusal::Exists);
    EXPECT_EQ(readFile(dir.path() / "Demo/b.js"), "b();\n");
    EXPECT_TRUE(root.rename(at("out2.js"), at("kept.js"), &why));
    EXPECT_EQ(fs::read_symlink(dir.path() / "Demo/kept.js"), dir.path() / "Other/x.js");
    EXPECT_TRUE(root.rename(at("outside"), at("elsewhere"), &why));
    EXPECT_EQ(fs::read_symlink(dir.path() / "Demo/elsewhere"), dir.path() / "Other");
    EXPECT_EQ(readFile(dir.path() / "Other/x.js"), "x();\n");
    EXPECT_FALSE(root.rename(at("a.js"), at("elsewhere/a.js"), &why));
    EXPECT_EQ(why, Refusal::Outside);
    EXPECT_TRUE(root.rename(at("sub"), at("lib"), &why));
    EXPECT_EQ(readFile(dir.path() / "Demo/lib/c.js"), "c();\n");

    EXPECT_TRUE(root.makeFolder(at("new/deep/er"), &why));
    EXPECT_TRUE(fs::is_directory(dir.path() / "Demo/new/deep/er"));
    EXPECT_FALSE(root.makeFolder(at("new/deep"), &why));
    EXPECT_EQ(why, Refusal::Exists);
    EXPECT_TRUE(root.makeFolder(at("new/deep"), &why, true));
    EXPECT_FALSE(root.makeFolder(at("a.js"), &why, true));
    EXPECT_FALSE(root.makeFolder(at("elsewhere/made"), &why));
    EXPECT_EQ(why, Refusal::Outside);
    EXPECT_FALSE(fs::exists(dir.path() / "Other/made"));
}

// A folder is removed with everything in it; a link inside goes itself, and what it leads to stays. A folder nested
// deeper than the bound is not walked and says so.
TEST(FolderOperations, RemovingATreeRemovesLinksItselfAndKeepsToItsDepth) {
    TempDir dir;
    dir.write("Demo/tree/a.js", "a();\n");
    dir.write("Demo/tree/.hidden/b", "b");
    dir.write("Other/keep/x.js", "x();\n");
    fs::create_symlink(dir.path() / "Other/keep", dir.path() / "Demo/tree/linked");
    fs::create_symlink(dir.path() / "Other/keep/x.js", dir.path() / "Demo/tree/x.js");
    const ProjectRoot root(qs(dir.str() + "/Demo"));
    QStringList removed;
    ProjectRoot::TreeReport report;
    report.done = [&](const QString& path, bool) { removed << path; };
    EXPECT_TRUE(root.removeTree(qs(dir.str() + "/Demo/tree"), report));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/tree")));
    EXPECT_EQ(readFile(dir.path() / "Other/keep/x.js"), "x();\n");
    removed.sort();
    EXPECT_EQ(removed, QStringList({qs(dir.str() + "/Demo/tree/.hidden/b"), qs(dir.str() + "/Demo/tree/a.js"),
                                    qs(dir.str() + "/Demo/tree/linked"), qs(dir.str() + "/Demo/tree/x.js")}));

    std::string deep = "Demo/deep";
    for (int i = 0; i < ProjectRoot::kMaxTreeDepth + 2; ++i) deep += "/d";
    dir.write(deep + "/f", "f");
    Lines lines;
    EXPECT_FALSE(root.removeTree(qs(dir.str() + "/Demo/deep"), lines.report()));
    ASSERT_EQ(lines.limits.size(), 1);
    EXPECT_TRUE(lines.limits.first().contains(QString::number(ProjectRoot::kMaxTreeDepth)))
        << lines.limits.first().toStdString();
    EXPECT_TRUE(fs::exists(dir.path() / deep / "f"));
}

// A copy out (the staged resources) holds no link: one inside the project brings what it names, one out of it or
// back into a folder being copied is refused; a link planted in the destination is never written through.
TEST(FolderOperations, ACopyOutBringsWhatLinksInsideNameAndRefusesTheRest) {
    TempDir dir;
    dir.write("Demo/resource/img/a.png", "a");
    dir.write("Demo/resource/.hidden", "h");
    dir.write("Demo/shared/s.png", "s");
    dir.write("Other/id_rsa", "key");
    fs::create_symlink("../../shared", dir.path() / "Demo/resource/img/shared");
    fs::create_symlink("../shared/s.png", dir.path() / "Demo/resource/s.png");
    fs::create_symlink(dir.path() / "Other", dir.path() / "Demo/resource/ssh");
    fs::create_symlink(dir.path() / "Other/id_rsa", dir.path() / "Demo/resource/key");
    fs::create_symlink("..", dir.path() / "Demo/resource/img/up");
    fs::create_directories(dir.path() / "Data");
    fs::create_symlink(dir.path() / "Other/planted", dir.path() / "Data/.hidden");
    const ProjectRoot root(qs(dir.str() + "/Demo"));
    Lines lines;
    EXPECT_FALSE(root.copyTreeOut(qs(dir.str() + "/Demo/resource"), qs(dir.str() + "/Data"), lines.report()));
    EXPECT_EQ(entries(dir.path() / "Data"),
              (std::vector<std::string>{".hidden -> " + (dir.path() / "Other/planted").string(), "img/", "img/a.png",
                                        "img/shared/", "img/shared/s.png", "s.png"}));
    EXPECT_EQ(readFile(dir.path() / "Data/s.png"), "s");
    lines.refused.sort();
    const QString resource = qs(dir.str() + "/Demo/resource/");
    EXPECT_EQ(lines.refused, QStringList({resource + "img/up", resource + "key", resource + "ssh"}));
    EXPECT_EQ(lines.failed, QStringList{resource + ".hidden"});
    EXPECT_FALSE(fs::exists(dir.path() / "Other/planted"));

    // The folder itself leading out is refused whole.
    fs::create_symlink(dir.path() / "Other", dir.path() / "Demo/elsewhere");
    Refusal why = Refusal::None;
    EXPECT_FALSE(root.copyTreeOut(qs(dir.str() + "/Demo/elsewhere"), qs(dir.str() + "/Data"), {}, &why));
    EXPECT_EQ(why, Refusal::Outside);
}

// A copy in (an import) merges into the project: a link inside the chosen folder comes as what it names, one that
// leads out of it is refused and reported as done for nothing; files already there kept, a destination inside the
// source left out, a link in the destination never merged into.
TEST(FolderOperations, ACopyInMergesBringsLinksInsideAndRefusesLinksOut) {
    TempDir dir;
    dir.write("art/pic.png", "new");
    dir.write("art/sub/deep.png", "d");
    dir.write("art/.hidden", "h");
    dir.write("art/stuck/x.png", "x");
    dir.write("tool.js", "tool();\n");
    dir.write("Other/id_rsa", "key");
    fs::create_symlink("sub/deep.png", dir.path() / "art/inside.png");
    fs::create_symlink("sub", dir.path() / "art/also");
    fs::create_symlink("../tool.js", dir.path() / "art/tool.js");
    fs::create_symlink(dir.path() / "Other/id_rsa", dir.path() / "art/helpers.js");
    fs::create_symlink(dir.path() / "Other", dir.path() / "art/ssh");
    dir.write("Demo/resource/pic.png", "old");
    dir.write("Other/keep", "k");
    fs::create_symlink(dir.path() / "Other", dir.path() / "Demo/resource/stuck");
    const ProjectRoot root(qs(dir.str() + "/Demo"));
    const QString art = qs(dir.str() + "/art/");

    QStringList done;
    Lines lines;
    ProjectRoot::TreeReport report = lines.report();
    report.done = [&](const QString& path, bool folder) { done << path + (folder ? "/" : ""); };
    EXPECT_FALSE(root.copyTreeIn(qs(dir.str() + "/art"), qs(dir.str() + "/Demo/resource"), {false}, report));
    EXPECT_EQ(entries(dir.path() / "Demo/resource"),
              (std::vector<std::string>{"also/", "also/deep.png", "inside.png", "pic.png",
                                        "stuck -> " + (dir.path() / "Other").string(), "sub/", "sub/deep.png"}));
    EXPECT_EQ(readFile(dir.path() / "Demo/resource/pic.png"), "old");
    EXPECT_EQ(readFile(dir.path() / "Demo/resource/inside.png"), "d");
    EXPECT_EQ(lines.failed, QStringList{art + "stuck"});
    lines.refused.sort();
    EXPECT_EQ(lines.refused, QStringList({art + "helpers.js", art + "ssh", art + "tool.js"}));
    EXPECT_EQ(entries(dir.path() / "Other"), (std::vector<std::string>{"id_rsa", "keep"}));

    // As scripts: hidden names too; what leads out is neither copied nor reported done, so nothing registers it.
    done.clear();
    lines = Lines();
    report = lines.report();
    report.done = [&](const QString& path, bool folder) { done << path + (folder ? "/" : ""); };
    fs::remove(dir.path() / "art/stuck/x.png");
    EXPECT_FALSE(root.copyTreeIn(qs(dir.str() + "/art"), qs(dir.str() + "/Demo/lib"), {true}, report));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/lib/helpers.js")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/lib/tool.js")));
    EXPECT_EQ(lines.refused.size(), 3);
    done.sort();
    EXPECT_EQ(done, QStringList({".hidden", "also/", "also/deep.png", "inside.png", "pic.png", "stuck/", "sub/",
                                 "sub/deep.png"}));

    const ProjectRoot artRoot(qs(dir.str() + "/art"));
    for (const char* out : {"tool.js", "helpers.js", "ssh"}) fs::remove(dir.path() / "art" / out);
    EXPECT_TRUE(artRoot.copyTreeIn(qs(dir.str() + "/art"), qs(dir.str() + "/art/sub/copy"), {false}));
    EXPECT_TRUE(fs::exists(dir.path() / "art/sub/copy/pic.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "art/sub/copy/sub/copy"));
}

// A project on a file system that refuses RENAME_NOREPLACE (FUSE, as NFS, 9p and vboxsf do), with hard links and
// without: a file, a folder and a link are renamed all the same, a taken name is never replaced, and a link that
// leads out of the project is renamed itself.
TEST(FolderOperations, RenamesWorkAndNeverReplaceWhereTheFileSystemRefusesNoReplace) {
    for (const bool noLinks : {false, true}) {
        SCOPED_TRACE(noLinks ? "hard links refused" : "hard links allowed");
        TempDir dir;
        dir.write("disk/Demo/a.js", "a();\n");
        dir.write("disk/Demo/b.js", "b();\n");
        dir.write("disk/Demo/sub/c.js", "c();\n");
        dir.write("disk/Demo/full/d.js", "d();\n");
        fs::create_directories(dir.path() / "disk/Demo/empty");
        dir.write("Other/x.js", "x();\n");
        fs::create_symlink(dir.path() / "Other/x.js", dir.path() / "disk/Demo/out.js");
        fs::create_symlink("gone.js", dir.path() / "disk/Demo/dangling.js");
        fs::create_directories(dir.path() / "mnt");
        testsupport::FuseMount mount(kFusePassthrough, dir.str() + "/disk", dir.str() + "/mnt", noLinks);
        if (!mount.mounted()) GTEST_SKIP() << mount.skipReason();
        // The mount really refuses the flag, so what follows takes the way round it.
        ASSERT_NE(::syscall(SYS_renameat2, AT_FDCWD, (dir.str() + "/mnt/Demo/a.js").c_str(), AT_FDCWD,
                            (dir.str() + "/mnt/Demo/z.js").c_str(), 1 /* RENAME_NOREPLACE */),
                  0);
        ASSERT_EQ(errno, EINVAL);

        const ProjectRoot root(qs(dir.str() + "/mnt/Demo"));
        const auto at = [&](const char* name) { return qs(dir.str() + "/mnt/Demo/" + name); };
        const struct {
            const char* from;
            const char* to;
            Refusal why;
        } renames[] = {
            {"a.js", "start.js", Refusal::None},       // a file
            {"sub", "lib", Refusal::None},             // a folder
            {"out.js", "away.js", Refusal::None},      // a link out of the project, itself
            {"b.js", "start.js", Refusal::Exists},     // onto a file
            {"b.js", "lib", Refusal::Exists},          // onto a folder
            {"b.js", "dangling.js", Refusal::Exists},  // onto a link that leads nowhere
            {"lib", "empty", Refusal::Exists},         // a folder onto an empty one
            {"full", "start.js", Refusal::Exists},     // a folder onto a file
            {"missing.js", "new.js", Refusal::Missing},
        };
        for (const auto& c : renames) {
            SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
            Refusal why = Refusal::Failed;
            EXPECT_EQ(root.rename(at(c.from), at(c.to), &why), c.why == Refusal::None);
            EXPECT_EQ(why, c.why);
        }
        EXPECT_EQ(entries(dir.path() / "disk/Demo"),
                  std::vector<std::string>({"away.js -> " + (dir.path() / "Other/x.js").string(), "b.js",
                                            "dangling.js -> gone.js", "empty/", "full/", "full/d.js", "lib/",
                                            "lib/c.js", "start.js"}));
        EXPECT_EQ(readFile(dir.path() / "disk/Demo/start.js"), "a();\n");
        EXPECT_EQ(readFile(dir.path() / "disk/Demo/b.js"), "b();\n");
        EXPECT_EQ(readFile(dir.path() / "Other/x.js"), "x();\n");
        EXPECT_EQ(fs::hard_link_count(dir.path() / "disk/Demo/start.js"), 1u);
    }
}
// Where the file system refuses RENAME_NOREPLACE and hard links, another member keeps making the new name (a file,
// then an empty folder) beside the mount and taking it away again while a file and a folder are renamed to it: each
// rename takes the free name or says it is taken, and never replaces what the other member made.
TEST(FolderOperations, ARenameNeverReplacesAnEntryAnotherMemberMakesMeanwhile) {
    TempDir dir;
    dir.write("disk/Demo/a.js", "a();\n");
    dir.write("disk/Demo/sub/c.js", "c();\n");
    fs::create_directories(dir.path() / "mnt");
    testsupport::FuseMount mount(kFusePassthrough, dir.str() + "/disk", dir.str() + "/mnt", true);
    if (!mount.mounted()) GTEST_SKIP() << mount.skipReason();
    const ProjectRoot root(qs(dir.str() + "/mnt/Demo"));
    const auto at = [&](const char* name) { return qs(dir.str() + "/mnt/Demo/" + name); };
    const int beside = ::open((dir.str() + "/disk/Demo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(beside, 0);
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        const char* from = folder ? "sub" : "a.js";
        std::atomic<bool> stop{false};
        std::atomic<int> made{0}, replaced{0};
        std::thread member([&] {
            std::minstd_rand pace(7);
            const auto hold = [&pace] {
                const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(pace() % 120);
                while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
            };
            while (!stop) {
                const bool madeIt = folder ? ::mkdirat(beside, "to", 0755) == 0
                                           : [&] {
                                                 const int fd = ::openat(beside, "to", O_WRONLY | O_CREAT | O_EXCL, 0644);
                                                 return fd >= 0 && ::close(fd) == 0;
                                             }();
                struct stat mine {};
                if (madeIt && ::fstatat(beside, "to", &mine, AT_SYMLINK_NOFOLLOW) == 0) {
                    ++made;
                    hold();
                    // Only the other member takes its entry away: when it is gone, it was replaced.
                    struct stat now {};
                    if (::fstatat(beside, "to", &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == mine.st_ino)
                        ::unlinkat(beside, "to", folder ? AT_REMOVEDIR : 0);
                    else
                        ++replaced;
                }
                hold();
            }
        });
        int renamed = 0, taken = 0;
        for (int i = 0; i < 600 && (i < 200 || renamed == 0 || taken == 0); ++i) {
            Refusal why = Refusal::None;
            if (!root.rename(at(from), at("to"), &why)) {
                EXPECT_EQ(why, Refusal::Exists);
                ++taken;
                continue;
            }
            ++renamed;
            // Back again: the other member never touches this name.
            if (!root.rename(at("to"), at(from), &why)) {
                ADD_FAILURE() << "the renamed entry could not be renamed back";
                break;
            }
        }
        stop = true;
        member.join();
        EXPECT_EQ(replaced.load(), 0) << "of " << made.load() << " entries the other member made";
        EXPECT_GT(renamed, 0);
        EXPECT_GT(taken, 0);
        EXPECT_EQ(readFile(dir.path() / "disk/Demo" / (folder ? "sub/c.js" : "a.js")), folder ? "c();\n" : "a();\n");
        EXPECT_FALSE(fs::exists(dir.path() / "disk/Demo/to"));
    }
    ::close(beside);
}

// Every copy (into the project, out to "Data", one file in) gives the new file the bytes and only the read, write
// and execute bits, under the umask: another user's set-user-id program becomes a plain file of the owner's. A
// sparse file stays sparse.
TEST(FolderOperations, ACopyCarriesBytesAndPermissionBitsAndKeepsHoles) {
    TempDir dir;
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // Another user's program with every bit beyond rwx, a script of the owner's and a sparse file of 4 GB.
    const auto plant = [&dir](const std::string& folder) {
        const fs::path evil = dir.write(folder + "/evil.png", "#!/bin/sh\nid\n");
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(evil.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
        }
        ASSERT_EQ(::chmod(evil.c_str(), 07777), 0);
        fs::permissions(dir.write(folder + "/tool.sh", "#!/bin/sh\n"), fs::perms(0750));
        const fs::path sparse = dir.write(folder + "/sparse.bin", "head");
        fs::resize_file(sparse, std::uintmax_t{4} << 30);
        std::fstream tail(sparse, std::ios::in | std::ios::out | std::ios::binary);
        tail.seekp((std::streamoff{4} << 30) - 4);
        tail << "tail";
    };
    plant("theirs");
    plant("Demo/resource");
    const fs::path evil = dir.path() / "theirs/evil.png";
    dir.write("Demo/Demo.gmp", "{}");
    fs::create_directories(dir.path() / "Data");
    const ProjectRoot root(qs(dir.str() + "/Demo"));

    ASSERT_TRUE(root.copyTreeIn(qs(dir.str() + "/theirs"), qs(dir.str() + "/Demo/imported"), {}));
    ASSERT_TRUE(root.copyTreeOut(qs(dir.str() + "/Demo/resource"), qs(dir.str() + "/Data")));
    const int in = ::open(evil.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    EXPECT_TRUE(root.copyFileTo(in, qs(dir.str() + "/Demo/one.png")));
    ::close(in);
    for (const fs::path& copy : {dir.path() / "Demo/imported/evil.png", dir.path() / "Data/evil.png",
                                 dir.path() / "Demo/one.png"}) {
        SCOPED_TRACE(copy.string());
        struct stat info {};
        ASSERT_EQ(::stat(copy.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0777 & ~mask);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(readFile(copy), "#!/bin/sh\nid\n");
    }
    for (const fs::path& folder : {dir.path() / "Demo/imported", dir.path() / "Data"}) {
        SCOPED_TRACE(folder.string());
        struct stat info {};
        ASSERT_EQ(::stat((folder / "tool.sh").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0750 & ~mask);
        ASSERT_EQ(::stat((folder / "sparse.bin").c_str(), &info), 0);
        EXPECT_EQ(info.st_size, off_t{4} << 30);
        EXPECT_LT(info.st_blocks * 512, off_t{64} << 20) << "the holes were written out";
        std::ifstream copy(folder / "sparse.bin", std::ios::binary);
        std::string head(4, '\0'), tail(4, '\0');
        copy.read(head.data(), 4);
        copy.seekg((std::streamoff{4} << 30) - 4);
        copy.read(tail.data(), 4);
        EXPECT_EQ(head + tail, "headtail");
    }
}

// A copy that may share files (the export of the staged "Data") shares only a plain file of the owner's: another
// user's file or one with a set-user-id bit is copied afresh, and a link is never shared as a link.
TEST(FolderOperations, ASharingCopySharesOnlyPlainFilesOfTheOwner) {
    TempDir dir;
    dir.write("Data/a.png", "pixels");
    fs::create_symlink("a.png", dir.path() / "Data/alias.png");
    const fs::path special = dir.write("Data/special.png", "special");
    ASSERT_EQ(::chmod(special.c_str(), 04755), 0);
    const fs::path theirs = dir.write("Data/theirs.png", "theirs");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(theirs.c_str(), testsupport::kOtherUser, testsupport::kOtherUser), 0);
    }
    fs::create_directories(dir.path() / "export");
    const int to = ::open((dir.path() / "export").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(to, 0);
    ProjectRoot::CopyOut how;
    how.shareFiles = true;
    const ProjectRoot data(qs(dir.str() + "/Data"));
    EXPECT_TRUE(data.copyTreeTo(data.folder(), to, how));
    ::close(to);
    EXPECT_TRUE(fs::equivalent(dir.path() / "Data/a.png", dir.path() / "export/a.png"));
    EXPECT_FALSE(fs::is_symlink(dir.path() / "export/alias.png"));
    EXPECT_EQ(readFile(dir.path() / "export/alias.png"), "pixels");
    EXPECT_FALSE(fs::equivalent(special, dir.path() / "export/special.png"));
    EXPECT_EQ(fs::status(dir.path() / "export/special.png").permissions() & fs::perms::set_uid, fs::perms::none);
    if (::geteuid() == 0) {
        EXPECT_FALSE(fs::equivalent(theirs, dir.path() / "export/theirs.png"));
    }
    EXPECT_EQ(readFile(dir.path() / "export/theirs.png"), "theirs");
}
