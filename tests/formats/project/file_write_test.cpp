// Writing and reading the user's files: a write changes the text of the file that is there and nothing else about
// it, never leaves the project folder through a link, and no read blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "formats/project/bounded_file.h"
#include "formats/project/project_file.h"
#include "formats/project/project_root.h"
#include "formats/project/text_file.h"
#include "tests/support/full_disk.h"
#include "tests/support/other_user.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;
using testsupport::readFile;
using testsupport::TempDir;
namespace fs = std::filesystem;

namespace {

// An access ACL (as the kernel stores it) giving user 1001 read and write besides the owner and group.
std::vector<char> aclGivingUser1001() {
    const struct {
        uint16_t tag, perm;
        uint32_t id;
    } entries[] = {{0x01, 6, ~0u}, {0x02, 6, 1001}, {0x04, 6, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
    std::vector<char> bytes(4 + sizeof entries);
    const uint32_t version = 2;
    std::memcpy(bytes.data(), &version, 4);
    std::memcpy(bytes.data() + 4, entries, sizeof entries);
    return bytes;
}

std::vector<char> aclOf(const fs::path& file) {
    std::vector<char> bytes(256);
    const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

// A child process that runs `what` and ends with its result; false when it does not end within the time (then it is
// killed): a read that blocks shows so.
template <typename F>
bool endsInTime(F what, std::chrono::seconds limit) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(what() ? 0 : 1);
    const auto until = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A teammate's group-shared file with an ACL and a second hard link: after the write it is the same file, with the
// same owner, group, mode and ACL, and the other link shows the new text.
TEST(FileWrite, KeepsTheFileItsOwnerModeAclAndHardLinks) {
    TempDir dir;
    const fs::path file = dir.write("Demo/foe.js", "foe(1);\nfoe(2);\n");
    const fs::path other = dir.path() / "elsewhere/foe.js";
    fs::create_directories(other.parent_path());
    fs::create_hard_link(file, other);
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown(file.c_str(), 1000, 1000), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    const std::vector<char> acl = aclGivingUser1001();
    const bool hasAcl = ::setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const ProjectRoot root(qs((dir.path() / "Demo").string()));
    for (const ProjectRoot* through : {&root, static_cast<const ProjectRoot*>(nullptr)}) {
        SCOPED_TRACE(through ? "below the project folder" : "no project");
        const QByteArray text = through ? "mine();\n" : "a longer text than the file had before\n";
        QString why;
        ASSERT_TRUE(textfile::writeFile(qs(file.string()), text, through, &why)) << why.toStdString();
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_nlink, 2u);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        if (hasAcl) {
            EXPECT_EQ(aclOf(file), acl);
        }
        EXPECT_EQ(readFile(other), text.toStdString());
    }
}

// Below the project folder a link is followed only to what lies below it; nothing else is written or made.
TEST(FileWrite, LinksBelowTheProjectFolderAreFollowedOnlyInsideIt) {
    const struct {
        const char* path;    // written, below Demo
        const char* link;    // the first part of path is a link to this, when given ("@" stands for the temp folder)
        const char* target;  // the file that then holds the text (below the temp folder); null: nothing written
    } cases[] = {
        {"sub/main.js", nullptr, "Demo/sub/main.js"},
        {"in.js", "lib/real.js", "Demo/lib/real.js"},
        {"abs.js", "@/Demo/lib/real.js", "Demo/lib/real.js"},
        {"inlinked/real.js", "lib", "Demo/lib/real.js"},
        {"chain.js", "in.js", "Demo/lib/real.js"},
        {"up.js", "../outside/x.js", nullptr},
        {"absout.js", "@/outside/x.js", nullptr},
        {"around.js", "sub/../../outside/x.js", nullptr},
        {"linked/x.js", "@/outside", nullptr},
        {"linked/new.js", "@/outside", nullptr},
        {"loop.js", "loop.js", nullptr},
        {"missing/new.js", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TempDir dir;
        dir.write("Demo/sub/main.js", "main();\n");
        dir.write("Demo/lib/real.js", "real();\n");
        dir.write("outside/x.js", "x();\n");
        fs::create_symlink("lib/real.js", dir.path() / "Demo/in.js");
        const std::string first = std::string(c.path).substr(0, std::string(c.path).find('/'));
        if (c.link) {
            std::string to = c.link;
            if (to[0] == '@') to = dir.str() + to.substr(1);
            if (first != "in.js") fs::create_symlink(to, dir.path() / "Demo" / first);
        }
        const ProjectRoot root(qs(dir.str() + "/Demo"));
        QString why;
        const bool written = textfile::writeFile(qs(dir.str() + "/Demo/" + c.path), "new();\n", &root, &why);
        EXPECT_EQ(written, c.target != nullptr) << why.toStdString();
        if (c.target) {
            EXPECT_EQ(readFile(dir.path() / c.target), "new();\n");
        }
        if (!c.target) {
            EXPECT_TRUE(why.contains(qs(c.path))) << why.toStdString();
        }
        EXPECT_EQ(readFile(dir.path() / "outside/x.js"), "x();\n");
        EXPECT_FALSE(fs::exists(dir.path() / "outside/new.js"));
        EXPECT_FALSE(fs::exists(dir.path() / "Demo/missing"));
        if (c.link && first != "in.js") {
            EXPECT_TRUE(fs::is_symlink(dir.path() / "Demo" / first));
        }
    }
}

// Another user keeps swapping a folder of a project everyone may write to for a link to the owner's other project:
// no write ever reaches it, and the writes that meet the real folder still happen. The swapper holds each state a
// while, and the writes go on until both states have been met many times, so a busy machine cannot leave the race
// untried.
TEST(FileWrite, AFolderSwappedForALinkNeverLeadsAWriteOutOfTheProject) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    TempDir dir;
    dir.write("Demo/sub/main.js", "main();\n");
    dir.write("Demo/sub/.profile", "profile\n");
    dir.write("Other/main.js", "other();\n");
    dir.write("Other/.profile", "export PATH\n");
    fs::permissions(dir.path() / "Demo", fs::perms::all);
    fs::permissions(dir.path() / "Other", fs::perms(0700));
    const ProjectRoot root(qs(dir.str() + "/Demo"));
    int written = 0;
    int refused = 0;
    {
        testsupport::OtherUserSwapper other(dir.path() / "Demo", "sub", ".swap", dir.path() / "Other",
                                            std::chrono::microseconds(300));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((written < 50 || refused < 50 || other.exchanges() < 400) && std::chrono::steady_clock::now() < until)
            for (const char* name : {"main.js", ".profile"})
                (textfile::writeFile(qs(dir.str() + "/Demo/sub/" + name), "save();\n", &root) ? written : refused)++;
        ASSERT_TRUE(other.running());
        EXPECT_GE(other.exchanges(), 400);
    }
    EXPECT_GE(written, 50);
    EXPECT_GE(refused, 50);
    EXPECT_EQ(readFile(dir.path() / "Other/main.js"), "other();\n");
    EXPECT_EQ(readFile(dir.path() / "Other/.profile"), "export PATH\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "Other/.profile")));
}

// A new file is made only where nothing is: a file, a link inside the project and a dangling link all keep the name
// (and what they lead to), and the first free name is taken. Below the project folder and outside any.
TEST(FileWrite, ANewFileNeverTakesAnEntryThatIsThere) {
    for (const bool below : {true, false}) {
        SCOPED_TRACE(below ? "below the project folder" : "no project");
        TempDir dir;
        dir.write("Demo/main.js", "main();\n");
        dir.write("Demo/main.js.mine", "earlier copy\n");
        dir.write("Demo/lib/other.js", "other();\n");
        fs::create_symlink("lib/other.js", dir.path() / "Demo/main.js.mine.2");
        fs::create_symlink("gone.js", dir.path() / "Demo/main.js.mine.3");
        const ProjectRoot root(qs(dir.str() + "/Demo"));
        const ProjectRoot* through = below ? &root : nullptr;
        const QString base = qs(dir.str() + "/Demo/main.js.mine");
        for (const char* taken : {"", ".2", ".3"}) {
            bool existed = false;
            EXPECT_FALSE(textfile::createFile(base + taken, "mine();\n", through, nullptr, &existed)) << taken;
            EXPECT_TRUE(existed) << taken;
        }
        const QString made = textfile::createFirstFree(
            [&](int n) { return n == 0 ? base : base + QStringLiteral(".%1").arg(n + 1); }, "mine();\n", through);
        EXPECT_EQ(made, base + ".4");
        EXPECT_EQ(readFile(dir.path() / "Demo/main.js.mine.4"), "mine();\n");
        EXPECT_EQ(readFile(dir.path() / "Demo/main.js.mine"), "earlier copy\n");
        EXPECT_EQ(readFile(dir.path() / "Demo/lib/other.js"), "other();\n");
        EXPECT_FALSE(fs::exists(dir.path() / "Demo/gone.js"));
    }
}

// A new file whose write fails (the disk is full) is not left behind, empty or cut short; a file that was there
// keeps its bytes.
TEST(FileWrite, ANewFileWhoseWriteFailsIsRemoved) {
    for (const bool below : {true, false}) {
        SCOPED_TRACE(below ? "below the project folder" : "no project");
        TempDir dir;
        dir.write("Demo/old.js", "old();\n");
        dir.write("Demo/lib/keep.js", "");
        fs::create_symlink("lib/new.js", dir.path() / "Demo/in.js");  // a new file where the link leads
        const ProjectRoot root(qs(dir.str() + "/Demo"));
        const ProjectRoot* through = below ? &root : nullptr;
        const QByteArray text(4096, 'x');
        testsupport::onFullDisk([&] {
            EXPECT_FALSE(textfile::writeFile(qs(dir.str() + "/Demo/new.js"), text, through));
            EXPECT_FALSE(textfile::createFile(qs(dir.str() + "/Demo/made.js"), text, through));
            EXPECT_FALSE(textfile::writeFile(qs(dir.str() + "/Demo/old.js"), text, through));
            EXPECT_FALSE(textfile::writeFile(qs(dir.str() + "/Demo/in.js"), text, through));
        });
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/lib/new.js")));
        EXPECT_TRUE(fs::is_symlink(dir.path() / "Demo/in.js"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/new.js")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "Demo/made.js")));
        EXPECT_EQ(readFile(dir.path() / "Demo/old.js"), "old();\n");
    }
}

// A FIFO swapped in for a script or the project file between any look and the open never holds a reader.
TEST(FileRead, NoReadBlocksOnAFifoSwappedIn) {
    TempDir dir;
    const fs::path file = dir.write("Demo/Demo.gmp", R"({"proName":"Demo"})");
    ASSERT_EQ(::mkfifo((dir.path() / "Demo/.fifo").c_str(), 0600), 0);
    const QString path = qs(file.string());
    const pid_t swapper = ::fork();
    if (swapper == 0) {
        const int fd = ::open((dir.path() / "Demo").c_str(), O_RDONLY | O_DIRECTORY);
        for (;;) ::syscall(SYS_renameat2, fd, "Demo.gmp", fd, ".fifo", RENAME_EXCHANGE);
    }
    const bool ended = endsInTime(
        [&] {
            for (int i = 0; i < 3000; ++i) {
                QByteArray bytes;
                QJsonObject project;
                textfile::readRaw(path, bytes);
                textfile::readBytes(path, bytes);
                boundedfile::read(path, bytes);
                projectfile::readProjectFile(path, project);
            }
            return true;
        },
        std::chrono::seconds(60));
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);
    EXPECT_TRUE(ended) << "a read blocked on the FIFO";
    // Where a FIFO stays, it is refused.
    ASSERT_EQ(::mkfifo((dir.path() / "Demo/still.fifo").c_str(), 0600), 0);
    QByteArray bytes;
    EXPECT_FALSE(textfile::readRaw(qs(dir.str() + "/Demo/still.fifo"), bytes));
    const ProjectRoot root(qs(dir.str() + "/Demo"));
    ProjectRoot::Refusal why = ProjectRoot::Refusal::None;
    EXPECT_EQ(root.openFile(qs(dir.str() + "/Demo/still.fifo"), O_RDWR, false, &why), -1);
    EXPECT_EQ(why, ProjectRoot::Refusal::NotRegular);
}

// A project file of 500 MB is refused before anything of it is read, with a line that names it and the limit.
TEST(FileRead, AProjectFileOverTheLimitIsRefusedUnread) {
    TempDir dir;
    const fs::path file = dir.write("Demo/Demo.gmp", R"({"proName":"Demo","file":{"n":["main.js"]}})");
    fs::resize_file(file, std::uintmax_t{500} << 20);  // sparse
    const QString path = qs(file.string());
    QJsonObject project;
    EXPECT_EQ(projectfile::readProjectFile(path, project), projectfile::ReadStatus::OpenFailed);
    const QString reason = projectfile::openFailureReason(path);
    EXPECT_TRUE(reason.contains(path) && reason.contains("500.0 MB") && reason.contains("32 MB"))
        << reason.toStdString();
    QByteArray text;
    textfile::Form form;
    qint64 size = 0;
    EXPECT_FALSE(textfile::readWithForm(path, text, form, projectfile::kMaxProjectFileBytes, &size));
    EXPECT_EQ(size, qint64{500} << 20);
    EXPECT_TRUE(text.isEmpty());
}
