#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <QJsonArray>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ide/projects/project_session.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/process.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;
namespace fs = std::filesystem;

namespace {

using testsupport::kFusePassthrough;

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

// A project on a mount that keeps a file's attributes for a minute, as sshfs and NFS keep them: a project file that a
// teammate rewrites behind the mount (longer, with a new script) is taken in whole, not refused as the text cut at the
// size the mount remembers, by an open (another window, a job) as by the open session; and this side's next change
// keeps the teammate's entries.
TEST(ProjectSession, AProjectFileRewrittenBehindACachingMountIsReadWhole) {
    testsupport::TempDir dir;
    fs::create_directories(dir.path() / "disk/Duo");
    fs::create_directories(dir.path() / "mnt");
    testsupport::FuseMount mount(kFusePassthrough, dir.str() + "/disk", dir.str() + "/mnt",
                                 std::vector<std::string>{"--attr-timeout=60"});
    if (!mount.mounted()) GTEST_SKIP() << mount.skipReason();
    const fs::path disk = dir.path() / "disk/Duo/Duo.gmp";
    const QString gmp = qs(dir.str() + "/mnt/Duo/Duo.gmp");
    testsupport::writeFile(disk, R"({"proName":"Duo","file":{"n":["main.js"]},"scene":{}})");
    ProjectSession session;
    session.setLocation(gmp);
    QString current;
    ASSERT_EQ(session.load(current, false).status, projecttree::LoadResult::Ok);
    // The teammate adds scripts; the mount still serves the size it last fetched (a read would be cut there).
    std::string names = R"("main.js")";
    const auto rewriteBehind = [&](const char* script) {
        const std::uintmax_t cached = fs::file_size(gmp.toStdString());
        names += std::string(R"(,")") + script + '"';
        const std::string theirs = R"({"proName":"Duo","file":{"n":[)" + names + R"(]},"scene":{}})";
        testsupport::writeFile(disk, theirs);
        EXPECT_EQ(fs::file_size(gmp.toStdString()), cached) << "the mount does not cache sizes";
        return theirs;
    };

    std::string theirs = rewriteBehind("ghost.js");
    EXPECT_EQ(ProjectSession::openRefusal(gmp), "");
    theirs = rewriteBehind("shade.js");
    ProjectSession other;
    other.setLocation(gmp);
    EXPECT_EQ(other.load(current, false).status, projecttree::LoadResult::Ok);
    EXPECT_EQ(compact(other.proJson), compact(json(theirs.c_str())));

    theirs = rewriteBehind("spirit.js");
    QString error;
    EXPECT_EQ(session.takeDiskFile(&error), ProjectSession::DiskFile::Reloaded) << error.toStdString();
    EXPECT_EQ(compact(session.proJson), compact(json(theirs.c_str())));
    EXPECT_TRUE(session.change(
        [](QJsonObject& project) {
            QJsonObject file = project.value("file").toObject();
            QJsonArray names = file.value("n").toArray();
            names.append("enemy.js");
            file.insert("n", names);
            project.insert("file", file);
            return true;
        },
        &error))
        << error.toStdString();
    EXPECT_EQ(testsupport::readFile(disk),
              R"({"proName":"Duo","file":{"n":["main.js","ghost.js","shade.js","spirit.js","enemy.js"]},"scene":{}})");
}

// A project file that does not parse: one that stays so is refused for its own fault; one that another program keeps
// rewriting is refused as being changed elsewhere, not called broken.
TEST(ProjectSession, AnUnparsableProjectFileIsRefusedForWhatReallyHappens) {
    ProjectDir project(R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})");
    ProjectSession session;
    session.setLocation(project.gmp());
    QString current;
    ASSERT_EQ(session.load(current, false).status, projecttree::LoadResult::Ok);
    const fs::path gmp = project.gmp().toStdString();

    testsupport::writeFile(gmp, R"({"proName":"Demo","file":)");
    QString error;
    EXPECT_EQ(session.takeDiskFile(&error), ProjectSession::DiskFile::Broken);
    EXPECT_TRUE(error.contains("无法解析")) << error.toStdString();
    EXPECT_FALSE(error.contains("正在被其他程序修改")) << error.toStdString();

    std::atomic<bool> stop{false};
    // Written in place, as editors that keep the file's inode write it: never empty, a new text every millisecond,
    // from a thread that the other work on the machine does not hold up (where the system lets it).
    std::thread writer([&] {
        const sched_param priority{1};
        (void)::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
        const int fd = ::open(gmp.c_str(), O_WRONLY | O_CLOEXEC);
        char text[64];
        for (long n = 0; fd >= 0 && !stop; ++n) {
            const int length = std::snprintf(text, sizeof text, R"({"proName":"Demo","file":%012ld)", n);
            (void)!::pwrite(fd, text, size_t(length), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (fd >= 0) ::close(fd);
    });
    EXPECT_TRUE(testsupport::waitUntil([&] { return testsupport::readFile(gmp).size() > 30; }));
    error.clear();
    const QString refusal = session.changeRefusal();
    stop = true;
    writer.join();
    EXPECT_EQ(refusal.toStdString(), ("错误：工程文件 " + project.gmp() +
                                      " 正在被其他程序修改（连续 5 次读到的内容都不同），IDE 不会写入它，请稍后再试")
                                         .toStdString());
}

}  // namespace
