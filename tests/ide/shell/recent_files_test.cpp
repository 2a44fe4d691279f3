/*
 * Tests the recent-projects and recent-files lists: the pure putFirst ordering rule, their storage
 * through QSettings, and the main window's menu that shows the stored projects and opens the
 * chosen one. The fixture sets the organisation name and clears the settings before and after each
 * test. Every test therefore starts with empty lists, while a window made later in the same test
 * reads what earlier calls stored.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/recent_files.h"
#include "tests/support/temp_dir.h"

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Builds "/pN/pN.gmp" for N from `from` through `to` inclusive; numbered(1, 3) gives /p1/p1.gmp,
// /p2/p2.gmp, /p3/p3.gmp.
QStringList numbered(int from, int to) {
    QStringList list;
    for (int i = from; i <= to; ++i) list << QStringLiteral("/p%1/p%1.gmp").arg(i);
    return list;
}

class RecentLists : public ::testing::Test {
protected:
    // The organisation name must be set before any default QSettings is made, since it picks the
    // settings file.
    void SetUp() override {
        QCoreApplication::setOrganizationName("Plarnix");
        QSettings().clear();
    }
    void TearDown() override { QSettings().clear(); }
};

TEST_F(RecentLists, NewestFirstWithoutTwinsAndAtMostTen) {
    const struct {
        QStringList before;
        const char* path;
        QStringList after;
    } cases[] = {
        {{}, "/a", {"/a"}},
        {{"/b", "/c", "/d"}, "/a", {"/a", "/b", "/c", "/d"}},
        {{"/b", "/a", "/c", "/a"}, "/a", {"/a", "/b", "/c"}},
        {{"/A"}, "/a", {"/a", "/A"}},
        {numbered(1, 10), "/new", QStringList{"/new"} + numbered(1, 9)},
        {numbered(1, 12), "/p3/p3.gmp", QStringList{"/p3/p3.gmp", "/p1/p1.gmp", "/p2/p2.gmp"} + numbered(4, 10)},
    };
    // Each case: twins of the path and of other entries are dropped, matching is case-sensitive
    // ("/A" stays beside "/a"), and the result is cut to ten; in the last case /p3 moves first,
    // and p11 and p12 fall off.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(recentlists::putFirst(c.before, c.path), c.after);
    }

    // Eleven additions keep ten: p1 is pushed out and the rest read newest first, p11 down to p2.
    for (const QString& path : numbered(1, 11)) recentlists::addRecentProject(path);
    QStringList expected = numbered(2, 11);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(recentlists::recentProjects(), expected);
    recentlists::addRecentFile("/x/a.js");
    recentlists::addRecentFile("/x/b.js");
    // Adding /x/a.js again moves it back to the front rather than adding a second entry.
    recentlists::addRecentFile("/x/a.js");
    EXPECT_EQ(recentlists::recentFiles(), QStringList({"/x/a.js", "/x/b.js"}));
    // Stored in the user's configuration folder under the organisation's name.
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    EXPECT_TRUE(QSettings().fileName().startsWith(config + "/Plarnix/")) << QSettings().fileName().toStdString();
    // The file must exist on disk, so the additions above were written out and not only held in
    // memory.
    EXPECT_TRUE(QFileInfo::exists(QSettings().fileName()));
}

TEST_F(RecentLists, MenuShowsTheStoredProjectsElidedAndOpensTheChosenOne) {
    MainWindow window;
    // Always ten actions, the list's limit; entries without a path are hidden, which `visible`
    // counts.
    ASSERT_EQ(window.titleMenus().recentProjectActions.size(), 10);
    const auto visible = [&] {
        int count = 0;
        for (QAction* action : window.titleMenus().recentProjectActions) count += action->isVisible();
        return count;
    };
    EXPECT_EQ(visible(), 0);
    EXPECT_FALSE(window.titleMenus().recentSeparator->isVisible());

    for (const char* path : {"/c/c.gmp", "/b/b.gmp", "/a/a.gmp"}) window.addRecentProject(path);
    EXPECT_EQ(visible(), 3);
    EXPECT_TRUE(window.titleMenus().recentSeparator->isVisible());
    // The newest entry comes first, labelled "&N path" with N counted from 1.
    EXPECT_EQ(window.titleMenus().recentProjectActions.at(0)->text(), "&1 /a/a.gmp");
    EXPECT_EQ(window.titleMenus().recentProjectActions.at(2)->text(), "&3 /c/c.gmp");

    const QString longPath = "/" + QString("very-long-folder-name/").repeated(20) + "Game/Game.gmp";
    window.addRecentProject(longPath);
    // The label elides the long path with an ellipsis, U+2026, while data() keeps the full path
    // that is opened.
    EXPECT_TRUE(window.titleMenus().recentProjectActions.at(0)->text().contains(QChar(0x2026)));
    EXPECT_EQ(window.titleMenus().recentProjectActions.at(0)->data().toString(), longPath);
    for (const QString& path : numbered(1, 12)) window.addRecentProject(path);
    EXPECT_EQ(visible(), 10);
    // After twelve more additions the list holds p12 down to p3, so the tenth action, at index 9,
    // is p3.
    EXPECT_EQ(window.titleMenus().recentProjectActions.at(9)->text(), "&10 /p3/p3.gmp");

    // Choosing an entry opens its project, the "//" after a folder notwithstanding.
    testsupport::TempDir dir;
    dir.write("Demo/Demo.gmp", R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})");
    dir.write("Demo/main.js", "main");
    window.addRecentProject(qs(dir.str()) + "//Demo/Demo.gmp");
    // Triggering opens the path in the action's data; proPath becomes the folder above the
    // project's folder, and the file under "file"/"n" opens as a tab relative to it.
    window.titleMenus().recentProjectActions.at(0)->trigger();
    EXPECT_EQ(window.session().proName, "Demo");
    EXPECT_EQ(window.session().proPath, qs(dir.str()));
    EXPECT_TRUE(window.session().proLoaded);
    ASSERT_EQ(window.editorTabs().tabList.size(), 1);
    EXPECT_EQ(window.editorTabs().tabList.at(0).path, "Demo/main.js");
    // The load put the project file's own path first.
    EXPECT_EQ(recentlists::recentProjects().value(0), qs(dir.str()) + "/Demo/Demo.gmp");
    EXPECT_EQ(recentlists::recentFiles().value(0), qs(dir.str()) + "/Demo/main.js");

    // A window made later, as after a restart, offers the same list.
    MainWindow restarted;
    // The new window builds its menu from the stored settings alone.
    EXPECT_EQ(restarted.titleMenus().recentProjectActions.at(0)->data().toString(), qs(dir.str()) + "/Demo/Demo.gmp");
    EXPECT_TRUE(restarted.titleMenus().recentProjectActions.at(9)->isVisible());
}

}  // namespace
