// The project file as a team shares it, through the main window shown on a private X server: a project made with
// 新建工程 whose project file this user cannot write (a teammate's 644 file, or a disk that fills up) is changed by
// no tree command, each of which leaves the disk as it was and says the system's reason; and on a mount that keeps
// attributes for a while, as sshfs and NFS do, a teammate's rewrite of the project file is taken in whole.
#include <gtest/gtest.h>

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/explorer_commands.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/full_disk.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/project_fixture.h"
#include "tests/support/qt_wait.h"
#include "tests/support/without_file_override.h"
#include "tests/support/x11_window_test.h"

namespace fs = std::filesystem;

namespace {

using testsupport::kFusePassthrough;

class ProjectFileRefusals : public testsupport::X11WindowTest {
protected:
    void TearDown() override {
        dialogs::setOpenFileHandler({});
        dialogs::setFolderHandler({});
        X11WindowTest::TearDown();
        mount.reset();  // once the window holds nothing open there
    }
    void createProject(const QString& name, const QString& place) {
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText(name);
        form->findChild<QTextEdit*>("editPath")->setPlainText(place);
        form->findChild<QPushButton*>("btOk")->click();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return row(name).isValid(); }, 10000));
    }
    QModelIndex row(const QString& path) {
        return projecttest::treeRow(window->findChild<QTreeView*>("treeViewGc")->model(), path);
    }
    void select(const QString& path) {
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return row(path).isValid(); }, 10000)) << path.toStdString();
        window->explorerCommands().currentTreeIndex = row(path);
    }
    QStringList tabPaths() {
        QStringList paths;
        for (const TabInfo& tab : window->editorTabs().tabList) paths << tab.path;
        return paths;
    }
    QString output() { return window->outputView()->toPlainText(); }
    // Every entry below folder, with each file's bytes.
    static std::string listing(const fs::path& folder) {
        std::string all;
        std::vector<std::string> entries;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            entries.push_back(fs::relative(entry.path(), folder).string() +
                              (entry.is_regular_file() ? "=" + testsupport::readFile(entry.path()) : "/"));
        std::sort(entries.begin(), entries.end());
        for (const std::string& entry : entries) all += entry + "\n";
        return all;
    }

    std::unique_ptr<testsupport::FuseMount> mount;
};

// Every tree command that changes the project file, with the project file unwritable (its mode, the way a teammate's
// file stops a user) or the disk full when it is written: the disk stays as it was (what a command did first is
// undone), no tab opens, and the output panel says the system's reason.
TEST_F(ProjectFileRefusals, ATreeCommandThatCannotWriteTheProjectFileChangesNothingAndSaysWhy) {
    createProject("Duo", root);
    const QString gmp = root + "/Duo/Duo.gmp";
    const fs::path folder = dir.path() / "Duo";
    // Laid out by a teammate's editor, and with a script to rename and delete.
    testsupport::writeFile(folder / "Duo.gmp",
                           "{\n    \"proName\": \"Duo\",\n    \"file\": {\n        \"n\": [\n"
                           "            \"main.js\",\n            \"hero.js\"\n        ]\n    },\n"
                           "    \"scene\": {}\n}\n");
    testsupport::writeFile(folder / "hero.js", "var hero;\n");
    dir.write("outside/extra.js", "x");
    dir.write("outside/lib/util.js", "u");
    dialogs::setOpenFileHandler(
        [this](QWidget*, const QString&, const QString&) { return root + "/outside/extra.js"; });
    dialogs::setFolderHandler([this] { return root + "/outside/lib"; });
    select("Duo/hero.js");  // the tree takes the teammate's file in
    const std::string before = listing(folder);
    const QStringList tabsBefore = tabPaths();

    struct Command {
        const char* what;
        const char* row;
        const char* answer;
        std::function<void(MainWindow&)> run;
        bool grows = true;  // the project file's new text is longer: a full disk stops it
    };
    const Command commands[] = {
        {"新建 js 文件", "Duo", "enemy", [](MainWindow& w) { w.onNewFileAction(); }},
        {"新建文件夹", "Duo", "ui", [](MainWindow& w) { w.onNewJsFolderAction(); }},
        {"文件重命名", "Duo/hero.js", "villain", [](MainWindow& w) { w.changeNameJsFile(); }},
        {"删除", "Duo/hero.js", "", [](MainWindow& w) { w.deleteJsFile(); }, false},
        {"添加 js 文件", "Duo", "", [](MainWindow& w) { w.onAddJsFile(); }},
        {"导入 js 文件夹", "Duo", "", [](MainWindow& w) { w.onAddJsFolderAction(); }},
        {"新建图片文件夹", "Duo", "", [](MainWindow& w) { w.on_btNewImg_click(); }},
        {"新建场景", "Duo", "level",
         [](MainWindow& w) {
             w.onNewSceneFile();
             bool parsed = false;
             w.whenScriptsParsed([&] { parsed = true; });
             testsupport::processEventsUntil([&] { return parsed; }, 30000);
         }},
    };
    const qint64 size = qint64(fs::file_size(folder / "Duo.gmp"));
    for (const bool full : {false, true}) {
        for (const Command& c : commands) {
            if (full && !c.grows) continue;
            SCOPED_TRACE(std::string(c.what) + (full ? " on a full disk" : " with a read-only project file"));
            select(c.row);
            answer = c.answer;
            window->outputView()->clear();
            if (full) {
                // The file opens for writing; the longer text does not fit.
                testsupport::onFullDisk([&] { c.run(*window); }, rlim_t(size));
            } else {
                fs::permissions(folder / "Duo.gmp",
                                fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
                {
                    testsupport::WithoutFileOverride asAUser;
                    c.run(*window);
                }
                fs::permissions(folder / "Duo.gmp", fs::perms::owner_read | fs::perms::owner_write |
                                                        fs::perms::group_read | fs::perms::others_read);
            }
            EXPECT_EQ(listing(folder), before);
            EXPECT_EQ(tabPaths(), tabsBefore);
            EXPECT_TRUE(row("Duo/hero.js").isValid());
            const QString reason = full ? gmp + " 写入失败（write：" + std::strerror(EFBIG) + "）"
                                        : gmp + " 无法打开（" + std::strerror(EACCES) + "）";
            EXPECT_TRUE(output().contains("错误：工程文件写入失败，未作修改：" + reason)) << output().toStdString();
        }
    }
    EXPECT_EQ(boxes, QStringList());
}

// A project on a mount that keeps attributes for a minute: a teammate's window rewrites the project file behind the
// mount, adding a script, and the next tree command here takes the file in whole and keeps the teammate's entry.
TEST_F(ProjectFileRefusals, OnACachingMountATeammatesRewriteIsTakenInWhole) {
    fs::create_directories(dir.path() / "disk");
    fs::create_directories(dir.path() / "mnt");
    mount = std::make_unique<testsupport::FuseMount>(kFusePassthrough, dir.str() + "/disk", dir.str() + "/mnt",
                                                     std::vector<std::string>{"--attr-timeout=60"});
    if (!mount->mounted()) GTEST_SKIP() << mount->skipReason();
    createProject("Duo", root + "/mnt");
    const fs::path disk = dir.path() / "disk/Duo/Duo.gmp";
    const std::string ours = testsupport::readFile(disk);
    ASSERT_EQ(ours, R"({"proName":"Duo","file":{"n":["main.js"]},"scene":{}})");

    testsupport::writeFile(dir.path() / "disk/Duo/ghost.js", "");
    testsupport::writeFile(disk, R"({"proName":"Duo","file":{"n":["main.js","ghost.js"]},"scene":{}})");
    select("Duo");
    answer = "enemy";
    window->onNewFileAction();
    EXPECT_EQ(testsupport::readFile(disk),
              R"({"proName":"Duo","file":{"n":["main.js","ghost.js","enemy.js"]},"scene":{}})");
    EXPECT_TRUE(fs::exists(dir.path() / "disk/Duo/enemy.js"));
    EXPECT_TRUE(row("Duo/ghost.js").isValid());
    EXPECT_TRUE(row("Duo/enemy.js").isValid());
    EXPECT_FALSE(output().contains("无法解析")) << output().toStdString();
    EXPECT_EQ(boxes, QStringList());
}

}  // namespace
