// 文件重命名 on a project kept on a FUSE file system, which refuses RENAME_NOREPLACE as NFS, 9p and vboxsf do: the
// main window on a private X server, a project made there with 新建工程, a script and a folder renamed from the tree's
// context menu (opened by the mouse and by the keyboard); the open tabs follow, a taken name is still refused, and
// the renamed tab saves by its key under its new name.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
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

// Readable failures.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "[" << list.join(", ").toStdString() << "]";
}

namespace {

using testsupport::kFusePassthrough;

class RenameOnFuse : public testsupport::X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        fs::create_directories(dir.path() / "disk");
        fs::create_directories(dir.path() / "mnt");
        mount = std::make_unique<testsupport::FuseMount>(kFusePassthrough, dir.str() + "/disk", dir.str() + "/mnt");
    }
    void TearDown() override {
        X11WindowTest::TearDown();
        mount.reset();
    }

    QTreeView* tree() { return window->findChild<QTreeView*>("treeViewGc"); }
    QModelIndex row(const QString& path) { return projecttest::treeRow(tree()->model(), path); }
    QRect rowRect(const QString& path) {
        tree()->expandAll();
        return tree()->visualRect(row(path));
    }
    QStringList tabPaths() {
        QStringList paths;
        for (const TabInfo& tab : window->editorTabs().tabList) paths << tab.path;
        return paths;
    }
    // Opens the tree's context menu on the row of path, as a right-click (or the menu key) does, and picks entry.
    void pick(const QString& path, const QString& entry, QContextMenuEvent::Reason reason) {
        const QRect rect = rowRect(path);
        ASSERT_TRUE(rect.isValid()) << path.toStdString();
        if (reason == QContextMenuEvent::Keyboard) tree()->setCurrentIndex(row(path));
        bool picked = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            for (QAction* action : menu->actions()) {
                if (action->text() != entry) continue;
                picked = true;
                action->trigger();
                break;
            }
            menu->close();
        });
        QContextMenuEvent event(reason, rect.center(), tree()->viewport()->mapToGlobal(rect.center()));
        QApplication::sendEvent(tree()->viewport(), &event);
        EXPECT_TRUE(picked) << entry.toStdString();
    }
    std::string onDisk(const std::string& relative) { return testsupport::readFile(dir.path() / "disk" / relative); }
    bool there(const std::string& relative) { return fs::exists(fs::symlink_status(dir.path() / "disk" / relative)); }

    std::unique_ptr<testsupport::FuseMount> mount;
};

TEST_F(RenameOnFuse, ScriptsAndFoldersAreRenamedFromTheTreeAndTheirTabsFollow) {
    if (!mount->mounted()) GTEST_SKIP() << mount->skipReason();
    const QString place = root + "/mnt";
    CreatPro* form = window->newProjectWindow();
    window->onNewProAction();
    form->findChild<QTextEdit*>("editName")->setPlainText("Fresh");
    form->findChild<QTextEdit*>("editPath")->setPlainText(place);
    form->findChild<QPushButton*>("btOk")->click();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return row("Fresh").isValid(); }, 10000));
    ASSERT_TRUE(there("Fresh/main.js"));

    // A folder with a script, made from the tree; the script's tab opens.
    window->explorerCommands().currentTreeIndex = row("Fresh");
    answer = "ui";
    window->onNewJsFolderAction();
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return row("Fresh/ui").isValid(); }, 10000));
    window->explorerCommands().currentTreeIndex = row("Fresh/ui");
    answer = "menu";
    window->onNewFileAction();
    // main.js's tab opens with a click on its row.
    QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, rowRect("Fresh/main.js").center());
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return tabPaths().contains("Fresh/main.js"); }, 10000));
    ASSERT_TRUE(tabPaths().contains("Fresh/ui/menu.js"));

    answer = "start";
    pick("Fresh/main.js", "文件重命名", QContextMenuEvent::Mouse);
    EXPECT_TRUE(there("Fresh/start.js"));
    EXPECT_FALSE(there("Fresh/main.js"));
    answer = "screens";
    pick("Fresh/ui", "文件重命名", QContextMenuEvent::Keyboard);
    EXPECT_TRUE(there("Fresh/screens/menu.js"));
    EXPECT_FALSE(there("Fresh/ui"));
    EXPECT_EQ(boxes, QStringList());
    QStringList tabs = tabPaths();
    tabs.sort();
    EXPECT_EQ(tabs, QStringList({"Fresh/screens/menu.js", "Fresh/start.js"}));
    EXPECT_TRUE(row("Fresh/start.js").isValid());
    EXPECT_TRUE(row("Fresh/screens/menu.js").isValid());
    const std::string project = onDisk("Fresh/Fresh.gmp");
    EXPECT_NE(project.find("\"start.js\""), std::string::npos) << project;
    EXPECT_NE(project.find("\"screens\""), std::string::npos) << project;

    // A name that is taken is refused, and nothing is replaced.
    window->explorerCommands().currentTreeIndex = row("Fresh");
    answer = "other";
    window->onNewFileAction();
    ASSERT_TRUE(there("Fresh/other.js"));
    const std::string start = onDisk("Fresh/start.js");
    answer = "other";
    pick("Fresh/start.js", "文件重命名", QContextMenuEvent::Mouse);
    EXPECT_EQ(boxes, QStringList{"警告:文件重命名失败"});
    EXPECT_EQ(onDisk("Fresh/start.js"), start);
    EXPECT_EQ(onDisk("Fresh/other.js"), "");

    // The renamed tab saves by its key into its new name.
    EditorTabs& editors = window->editorTabs();
    const int index = int(tabPaths().indexOf("Fresh/start.js"));
    ASSERT_GE(index, 0);
    editors.codeTabWidget->setCurrentIndex(index);
    MycodeEdit* editor = editors.tabList.at(index).editor;
    QApplication::setActiveWindow(window.get());
    editor->setFocus();
    editor->setPlainText("game.run();\n");
    QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return onDisk("Fresh/start.js") == "game.run();\n"; }, 10000))
        << onDisk("Fresh/start.js");
    EXPECT_FALSE(there("Fresh/main.js"));
}

}  // namespace
