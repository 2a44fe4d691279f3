// A project on a share that caches attributes as sshfs and NFS do (the FUSE passthrough keeping each entry's size
// and times for some seconds), worked on in the main window through the mount while a teammate writes the files
// behind it: a save never overwrites the teammate's text, and the window takes in the teammate's changes (script,
// scene, project file and tree) by itself, although no change notice comes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/explorer_commands.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/project_fixture.h"
#include "tests/support/qt_wait.h"
#include "tests/support/x11_window_test.h"

namespace fs = std::filesystem;

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "[" << list.join(", ").toStdString() << "]";
}

namespace {

using testsupport::kFusePassthrough;

// Seconds the mount keeps what it was told of a file.
constexpr int kAttrTimeout = 10;

class ShareChangesOnFuse : public testsupport::X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        if (HasFatalFailure()) return;
        fs::create_directories(dir.path() / "disk");
        fs::create_directories(dir.path() / "mnt");
        mount = std::make_unique<testsupport::FuseMount>(kFusePassthrough, dir.str() + "/disk", dir.str() + "/mnt",
                                                         std::vector<std::string>{"--attr-timeout=" + std::to_string(kAttrTimeout)});
        if (!mount->mounted()) return;
        dialogs::setQuestionHandler([this](QWidget*, const QString& title, const QString&) {
            questions << title;
            return title == "文件已在外部修改" ? QMessageBox::Save : QMessageBox::Yes;
        });
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText("Fresh");
        form->findChild<QTextEdit*>("editPath")->setPlainText(root + "/mnt");
        form->findChild<QPushButton*>("btOk")->click();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return row("Fresh/main.js").isValid(); }, 10000));
    }
    void TearDown() override {
        X11WindowTest::TearDown();
        mount.reset();
    }

    QModelIndex row(const QString& path) {
        return projecttest::treeRow(window->findChild<QTreeView*>("treeViewGc")->model(), path);
    }
    int tabIndex(const QString& tabPath) {
        const QVector<TabInfo>& tabs = window->editorTabs().tabList;
        for (int i = 0; i < tabs.size(); ++i)
            if (tabs.at(i).path == tabPath) return i;
        return -1;
    }
    MycodeEdit* editorOf(const QString& tabPath) {
        const int index = tabIndex(tabPath);
        return index < 0 ? nullptr : window->editorTabs().tabList.at(index).editor;
    }
    // Types text over the tab's script and saves it by its key, as the user does.
    void typeAndSave(const QString& tabPath, const QString& text) {
        EditorTabs& tabs = window->editorTabs();
        tabs.codeTabWidget->setCurrentIndex(tabIndex(tabPath));
        MycodeEdit* editor = editorOf(tabPath);
        QApplication::setActiveWindow(window.get());
        editor->setFocus();
        editor->setPlainText(text);
        QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    }
    QString output() const { return window->outputView()->toPlainText(); }
    fs::path disk(const std::string& relative) const { return dir.path() / "disk" / "Fresh" / relative; }
    std::string onDisk(const std::string& relative) const { return testsupport::readFile(disk(relative)); }
    // The teammate's write, behind the mount.
    void writeBehind(const std::string& relative, const std::string& text) const {
        testsupport::writeFile(disk(relative), text);
    }
    // The size the mount gives for a file of the project now.
    qint64 sizeThroughMount(const std::string& relative) const {
        struct stat info {};
        const std::string path = dir.str() + "/mnt/Fresh/" + relative;
        return ::stat(path.c_str(), &info) == 0 ? qint64(info.st_size) : -1;
    }

    std::unique_ptr<testsupport::FuseMount> mount;
    QStringList questions;
};

TEST_F(ShareChangesOnFuse, ASaveAsksWhenTheTeammateChangedTheFileWhileTheMountShowsTheOldStamp) {
    if (!mount->mounted()) GTEST_SKIP() << mount->skipReason();
    ASSERT_GE(tabIndex("Fresh/main.js"), 0);
    const std::string mine = "var who = 'A';\n";
    typeAndSave("Fresh/main.js", QString::fromStdString(mine));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return onDisk("main.js") == mine; }, 10000));
    ASSERT_EQ(sizeThroughMount("main.js"), qint64(mine.size()));

    const std::string theirs = "var who = 'B';\nvar team = ['A', 'B'];\n";
    writeBehind("main.js", theirs);
    // The mount still gives the size of A's own write, as sshfs does for about 20 s.
    ASSERT_EQ(sizeThroughMount("main.js"), qint64(mine.size())) << "the mount does not cache attributes";

    // While the mount shows the old stamp the question comes, and the teammate's text stays.
    const QString edited = "var who = 'A again';\n";
    typeAndSave("Fresh/main.js", edited);
    EXPECT_EQ(questions, QStringList{"文件已在外部修改"});
    EXPECT_EQ(onDisk("main.js"), theirs);
    // The default answer keeps both texts. Where the mount's read still stops at the old size the editor keeps its
    // text until the mount gives the new stamp; the same answer then keeps both.
    if (!fs::exists(disk("main.js.mine"))) {
        EXPECT_EQ(editorOf("Fresh/main.js")->getText(), edited);
        ASSERT_TRUE(testsupport::processEventsUntil(
            [&] { return sizeThroughMount("main.js") == qint64(theirs.size()); }, (kAttrTimeout + 20) * 1000));
        questions.clear();
        QTest::keyClick(editorOf("Fresh/main.js"), Qt::Key_S, Qt::ControlModifier);
        EXPECT_EQ(questions, QStringList{"文件已在外部修改"});
    }
    EXPECT_EQ(onDisk("main.js"), theirs);
    EXPECT_EQ(onDisk("main.js.mine"), edited.toStdString());
    EXPECT_EQ(editorOf("Fresh/main.js")->getText().toStdString(), theirs);
}

// A teammate's copy that kept the file's size and time (cp -p, rsync -t) shows no other stamp even once the mount's
// cache is over: the bytes tell. The read cannot be told from one cut at the old size, so the editor keeps its text.
TEST_F(ShareChangesOnFuse, ASaveAsksWhenTheTeammatesFileKeptItsSizeAndTime) {
    if (!mount->mounted()) GTEST_SKIP() << mount->skipReason();
    ASSERT_GE(tabIndex("Fresh/main.js"), 0);
    const std::string mine = "var who = 'A';\n";
    typeAndSave("Fresh/main.js", QString::fromStdString(mine));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return onDisk("main.js") == mine; }, 10000));
    const fs::file_time_type time = fs::last_write_time(disk("main.js"));
    const std::string theirs = "var who = 'B';\n";
    writeBehind("main.js", theirs);
    fs::last_write_time(disk("main.js"), time);

    const QString edited = "var who = 'A again';\n";
    typeAndSave("Fresh/main.js", edited);
    EXPECT_EQ(questions, QStringList{"文件已在外部修改"});
    EXPECT_EQ(onDisk("main.js"), theirs);
    EXPECT_EQ(editorOf("Fresh/main.js")->getText(), edited);
    EXPECT_FALSE(fs::exists(disk("main.js.mine")));
    EXPECT_TRUE(output().contains("现在读入可能不完整")) << output().toStdString();
}

TEST_F(ShareChangesOnFuse, TheWindowTakesInTheTeammatesScriptSceneAndTreeWithoutChangeNotices) {
    if (!mount->mounted()) GTEST_SKIP() << mount->skipReason();
    window->explorerCommands().currentTreeIndex = row("Fresh");
    answer = "player";
    window->onNewFileAction();
    answer = "level";
    window->onNewSceneFile();
    ASSERT_TRUE(testsupport::processEventsUntil(
        [&] { return row("Fresh/player.js").isValid() && fs::exists(disk("scene/level.scene")); }, 10000));
    ASSERT_GE(tabIndex("Fresh/main.js"), 0);
    ASSERT_FALSE(window->editorTabs().isModified(tabIndex("Fresh/main.js")));
    // Everything as the mount last read it, before the teammate writes.
    ASSERT_TRUE(testsupport::processEventsUntilQuiet(30000));

    // The teammate edits main.js and the scene, renames player.js to hero.js and adds ghost.js (the project file
    // rewritten as their window does).
    const std::string theirs = "var who = 'B';\nvar team = ['A', 'B'];\n";
    writeBehind("main.js", theirs);
    writeBehind("scene/level.scene", onDisk("scene/level.scene") + "<!-- B -->\n");
    fs::rename(disk("player.js"), disk("hero.js"));
    writeBehind("ghost.js", "var ghost = 1;\n");
    std::string project = onDisk("Fresh.gmp");
    const size_t at = project.find("\"player.js\"");
    ASSERT_NE(at, std::string::npos) << project;
    project.replace(at, std::string("\"player.js\"").size(), "\"hero.js\",\"ghost.js\"");
    writeBehind("Fresh.gmp", project);

    // Within the mount's attribute time and a few looks.
    const int bound = (kAttrTimeout + 20) * 1000;
    EXPECT_TRUE(testsupport::processEventsUntil(
        [&] { return editorOf("Fresh/main.js")->getText().toStdString() == theirs; }, bound))
        << editorOf("Fresh/main.js")->getText().toStdString();
    EXPECT_TRUE(testsupport::processEventsUntil(
        [&] { return row("Fresh/hero.js").isValid() && row("Fresh/ghost.js").isValid(); }, bound));
    EXPECT_FALSE(row("Fresh/player.js").isValid());
    const QString sceneLine = "场景文件 " + root + "/mnt/Fresh/scene/level.scene 已在 IDE 之外修改，已重新读入";
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().contains(sceneLine); }, bound))
        << output().toStdString();
    EXPECT_TRUE(output().contains("player.js 已不在磁盘上")) << output().toStdString();
    EXPECT_EQ(questions, QStringList());
}

}  // namespace
