// The project explorer's commands, context menu and item opening in the main window, on Qt's offscreen platform with
// scripted answers to its prompts and boxes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/explorer_commands.h"
#include "ide/projects/project_session.h"
#include "ide/projects/tree_context_menu.h"
#include "ide/search/problems_panel.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/other_user.h"
#include "tests/support/project_fixture.h"
#include "tests/support/qt_wait.h"
#include "tests/support/url_recorder.h"

using namespace projecttest;
namespace fs = std::filesystem;

// Readable failures.
void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
void PrintTo(const QStringList& list, std::ostream* os) {
    *os << "[" << list.join(", ").toStdString() << "]";
}

namespace {

const char* const kProject =
    R"({"proName":"Demo","file":{"n":["src","gone","main.js"],"c":{"src":{"n":["a.js"],"c":{}},"gone":{"n":[],"c":{}}}},)"
    R"("scene":{}})";

class Explorer : public ::testing::Test {
protected:
    void SetUp() override { open(kProject); }
    void TearDown() override {
        dialogs::setTextHandler({});
        dialogs::setInformationHandler({});
        dialogs::setQuestionHandler({});
        dialogs::setFolderHandler({});
        dialogs::setOpenFileHandler({});
        window.reset();
        project.reset();
    }

    // The new-scene command, finished: it goes on once the project's scripts are parsed off the window's thread.
    void newScene() {
        window->onNewSceneFile();
        bool parsed = false;
        window->whenScriptsParsed([&] { parsed = true; });
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return parsed; }));
    }

    void open(const std::string& json) {
        prompts.clear();
        boxes.clear();
        questions.clear();
        window.reset();
        project = std::make_unique<ProjectDir>(json);
        project->file("main.js", "main");
        project->file("src/a.js", "a");
        project->file("resource/pic.png", "png");
        window = std::make_unique<MainWindow>();
        window->openPro(project->gmp());
        ASSERT_TRUE(window->session().proLoaded);
        dialogs::setTextHandler([this](QWidget*, const QString& title, const QString& label) {
            prompts << title + "|" + label;
            return answer;
        });
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + ":" + text; });
        dialogs::setQuestionHandler([this](QWidget*, const QString&, const QString& text) {
            questions << text;
            return yes ? QMessageBox::Yes : QMessageBox::No;
        });
    }

    QTreeView* tree() { return window->findChild<QTreeView*>("treeViewGc"); }

    // The tree row of a tree path, found by display texts.
    QModelIndex row(const QString& path) { return treeRow(tree()->model(), path); }
    void select(const QString& path) {
        const QModelIndex index = row(path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        window->explorerCommands().currentTreeIndex = index;
    }

    QJsonObject saved() const {
        return QJsonDocument::fromJson(QByteArray::fromStdString(project->gmpBytes())).object();
    }
    QJsonObject node(const QString& folder = QString()) const {
        QJsonObject n = saved().value("file").toObject();
        if (!folder.isEmpty()) n = n.value("c").toObject().value(folder).toObject();
        return n;
    }
    QStringList names(const QString& folder = QString()) const {
        QStringList list;
        for (const QJsonValue& v : node(folder).value("n").toArray()) list << v.toString();
        return list;
    }
    QStringList tabPaths() const {
        QStringList paths;
        for (const TabInfo& tab : window->editorTabs().tabList) paths << tab.path;
        return paths;
    }
    bool exists(const std::string& relative) const { return fs::exists(project->folder() + "/" + relative); }
    std::string read(const std::string& relative) const {
        return testsupport::readFile(project->folder() + "/" + relative);
    }

    std::unique_ptr<ProjectDir> project;
    std::unique_ptr<MainWindow> window;
    QString answer;
    bool yes = true;
    QStringList prompts, boxes, questions;
};

TEST_F(Explorer, NewFileNamesTheFileAndRegistersItInTheTargetFolder) {
    const struct {
        const char* item;
        const char* name;
        const char* created;  // inside the project folder; null when nothing may be created
        const char* box;      // the warning, or null
        const char* folder;   // node that lists the file ("" = root)
    } cases[] = {
        {"Demo/src", "util", "src/util.js", nullptr, "src"},
        {"Demo/src/a.js", "b", "src/b.js", nullptr, "src"},
        {"Demo", "x.JS", "x.JS.js", nullptr, ""},
        {"Demo", ".js", ".js.js", nullptr, ""},
        {"Demo", "a.jsx", "a.jsx.js", nullptr, ""},
        {"Demo", "main", nullptr, "警告:文件已存在", nullptr},
        {"Demo", "", nullptr, nullptr, nullptr},
        {"Demo", "a/b", nullptr, "警告:文件名称格式错误", nullptr},
        {"Demo", "..", nullptr, "警告:文件名称格式错误", nullptr},
        {"Demo", "a:b", nullptr, "警告:文件名称格式错误", nullptr},
        {"Demo", "a\tb", nullptr, "警告:文件名称格式错误", nullptr},
        {"Demo/gone", "c", nullptr, ":新建文件失败", nullptr},  // listed but not on disk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.item) + " " + c.name);
        open(kProject);
        const std::string before = project->gmpBytes();
        select(c.item);
        answer = c.name;
        window->onNewFileAction();
        EXPECT_EQ(prompts, QStringList{"新建|请输入文件名称"});
        EXPECT_TRUE(window->titleMenus().newFileAction->isVisible());
        EXPECT_EQ(boxes, c.box ? QStringList{c.box} : QStringList());
        if (!c.created) {
            EXPECT_EQ(project->gmpBytes(), before);
            continue;
        }
        EXPECT_EQ(read(c.created), "");
        const QString name = QString::fromUtf8(c.created).split('/').last();
        EXPECT_TRUE(names(c.folder).contains(name));
        EXPECT_EQ(tabPaths(), QStringList({"Demo/main.js", "Demo/" + QString::fromUtf8(c.created)}));
        EXPECT_EQ(window->explorerCommands().currentTreeIndex, row("Demo"));
    }
}

TEST_F(Explorer, NewSceneWritesTheClassScriptAndListsTheScene) {
    const char* const kBadSceneName =
        "警告:场景名称格式错误：只能由字母、数字、_ 和 $ 组成，不能以数字开头，也不能是 JavaScript 保留字";
    select("Demo");
    answer = "title";
    newScene();
    EXPECT_EQ(read("title.js"), "class Title extends TitleUI {\n    constructor(){\n        super();\n    }\n}");
    QJsonObject scene = saved().value("scene").toObject();
    EXPECT_EQ(scene.value("name").toArray(), QJsonArray({"title.scene"}));
    EXPECT_EQ(scene.value("path").toObject().value("title.scene").toString(), "title.js");
    EXPECT_TRUE(names().contains("title.js"));
    EXPECT_EQ(tabPaths(), QStringList({"Demo/main.js", "Demo/title.js", "Demo/scene/title.scene"}));
    EXPECT_TRUE(exists("scene/title.scene"));

    const struct {
        const char* item;
        const char* name;
        const char* box;
    } refused[] = {
        {"Demo", "a.b", kBadSceneName},
        {"Demo", "a<b", kBadSceneName},
        {"Demo", "my-level", kBadSceneName},
        {"Demo", "x{}log('PWN');class y", kBadSceneName},
        {"Demo", "1st", kBadSceneName},
        {"Demo", "title", "警告:文件已存在"},
        {"Demo", "game", "警告:场景名称不可用：类 Game 与引擎定义的 Game 同名"},
        {"Demo", "sprite", "警告:场景名称不可用：类 Sprite 与引擎定义的 Sprite 同名"},
        {"Demo", "map", "警告:场景名称不可用：类 Map 与 JavaScript 定义的 Map 同名"},
        {"Demo/src", "a", "警告:文件已存在"},  // src/a.js is there
        // Classes the project declares already: both scenes' scripts would declare Title and TitleUI.
        {"Demo/src", "Title", "警告:场景名称不可用：场景 title.scene 已声明类 Title"},
        {"Demo", "titleUI", "警告:场景名称不可用：场景 title.scene 已声明类 TitleUI"},
        {"Demo", "player", "警告:场景名称不可用：脚本 src/a.js 已声明 Player"},
        {"Demo", "hud", "警告:场景名称不可用：脚本 main.js 已声明 HudUI"},
    };
    project->file("src/a.js", "// class Ignored\n{\n  class Nested {}\n}\nclass Player {\n}\n");
    project->file("main.js", "const HudUI = 1;\n");
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const std::string before = project->gmpBytes();
        select(c.item);
        answer = c.name;
        newScene();
        EXPECT_EQ(boxes, QStringList{c.box});
        EXPECT_EQ(project->gmpBytes(), before);
    }

    // Made in a sub-folder, "path" names the script inside the project; a name a script declares only inside a
    // block or a comment is free.
    boxes.clear();
    select("Demo/src");
    answer = "nested";
    newScene();
    EXPECT_TRUE(boxes.isEmpty());
    scene = saved().value("scene").toObject();
    EXPECT_EQ(scene.value("name").toArray(), QJsonArray({"title.scene", "nested.scene"}));
    EXPECT_EQ(scene.value("path").toObject().value("nested.scene").toString(), "src/nested.js");
    EXPECT_TRUE(names("src").contains("nested.js"));

    // A reserved word is a fine scene name: its classes are Default and DefaultUI.
    select("Demo");
    answer = "default";
    newScene();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(read("default.js"), "class Default extends DefaultUI {\n    constructor(){\n        super();\n    }\n}");
}

TEST_F(Explorer, NewFolderGoesAfterTheLeadingFoldersOrIntoTheResourceBranch) {
    select("Demo/main.js");
    answer = "new";
    window->onNewJsFolderAction();
    EXPECT_EQ(names(), QStringList({"src", "gone", "new", "main.js"}));
    EXPECT_EQ(node("new"), json(R"({})"));
    EXPECT_TRUE(fs::is_directory(project->folder() + "/new"));

    select("Demo/src");
    answer = "inner";
    window->onNewJsFolderAction();
    EXPECT_TRUE(fs::is_directory(project->folder() + "/src/inner"));
    EXPECT_TRUE(names("src").contains("inner"));

    const std::string before = project->gmpBytes();
    select("Demo/resource");
    answer = "img";
    window->onNewJsFolderAction();
    EXPECT_TRUE(fs::is_directory(project->folder() + "/resource/img"));
    EXPECT_EQ(project->gmpBytes(), before);
    EXPECT_TRUE(row("Demo/resource/img").isValid());

    const struct {
        const char* item;
        const char* name;
        const char* box;
    } refused[] = {
        {"Demo/resource/pic.png", "sub", "警告:无法创建文件夹"}, {"Demo", "a.b", "警告:文件夹已不能存在特殊字符"},
        {"Demo", "a?b", "警告:文件夹已不能存在特殊字符"},        {"Demo", "a|b", "警告:文件夹已不能存在特殊字符"},
        {"Demo", "scene", "警告:文件夹已不能和资源文件重名"},    {"Demo", "src", "警告:文件夹已存在"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        const std::string unchanged = project->gmpBytes();
        select(c.item);
        answer = c.name;
        window->onNewJsFolderAction();
        EXPECT_EQ(boxes, QStringList{c.box});
        EXPECT_EQ(project->gmpBytes(), unchanged);
    }
    EXPECT_FALSE(exists("resource/pic.png/sub"));
}

// The problems check reads the project file on its own thread; what the user changes meanwhile stays in the project.
TEST_F(Explorer, EditsMadeWhileTheProblemsCheckRunsAreKept) {
    QSemaphore checked, release;
    struct Release {
        QSemaphore& semaphore;
        ~Release() { semaphore.release(); }  // never leave the check waiting, whatever fails
    } guard{release};
    window->problemsPanel().check().setBeforeReport([&] {
        checked.release();
        release.acquire();
    });
    int shown = 0;
    QObject receiver;
    QObject::connect(&window->problemsPanel(), &ProblemsPanel::rowsShown, &receiver, [&] { ++shown; });
    window->showErrorTreeView(QString());
    window->problemsPanel().check().setBeforeReport({});  // later checks run free
    ASSERT_TRUE(checked.tryAcquire(1, 10000));

    select("Demo/main.js");
    answer = "fresh";
    window->onNewJsFolderAction();
    select("Demo/src/a.js");
    answer = "b";
    window->changeNameJsFile();
    release.release();
    QElapsedTimer timer;
    timer.start();
    while (shown == 0 && timer.elapsed() < 10000) QApplication::processEvents();
    ASSERT_NE(shown, 0);

    EXPECT_EQ(names(), QStringList({"src", "gone", "fresh", "main.js"}));
    EXPECT_EQ(names("src"), QStringList{"b.js"});
    EXPECT_EQ(window->session().proJson, saved());
}

TEST_F(Explorer, RenameMovesFileOrFolderAndTheTabsOpenOnThem) {
    window->openFileTab("Demo/src/a.js");
    // An unsaved edit keeps its mark through the rename.
    window->editorTabs().codeTabWidget->setCurrentIndex(0);
    window->editorTabs().tabList.at(0).editor->setPlainText("main edited");
    ASSERT_EQ(window->editorTabs().codeTabWidget->tabText(0), " main.js *  ");
    select("Demo/main.js");
    answer = "start";
    window->changeNameJsFile();
    EXPECT_FALSE(exists("main.js"));
    EXPECT_EQ(read("start.js"), "main");
    EXPECT_EQ(names(), QStringList({"src", "gone", "start.js"}));
    EXPECT_EQ(window->editorTabs().codeTabWidget->tabText(0), " start.js *  ");

    select("Demo/src");
    answer = "lib";
    window->changeNameJsFile();
    EXPECT_EQ(read("lib/a.js"), "a");
    EXPECT_TRUE(names().contains("lib"));
    EXPECT_EQ(names("lib"), QStringList{"a.js"});
    EXPECT_EQ(tabPaths(), QStringList({"Demo/start.js", "Demo/lib/a.js"}));
    EXPECT_EQ(window->editorTabs().codeTabWidget->tabText(1), " a.js  ");

    // Saving the renamed tabs writes the new files and never brings the old ones back.
    for (int i = 0; i < 2; ++i) {
        window->editorTabs().codeTabWidget->setCurrentIndex(i);
        window->editorTabs().currentEdit->setPlainText("saved");
        window->onSaveFileAction();
    }
    EXPECT_EQ(read("start.js"), "saved");
    EXPECT_EQ(read("lib/a.js"), "saved");
    EXPECT_FALSE(exists("main.js"));
    EXPECT_FALSE(exists("src"));

    project->file("lib/b.js", "b");
    fs::create_directory(project->folder() + "/empty");
    const struct {
        const char* item;
        const char* name;
        const char* box;
    } refused[] = {
        {"Demo", "x", "警告:无法修改工程"},
        {"Demo/start.js", "resource", "警告:不能和资源文件重名"},
        {"Demo/start.js", "a\\b", "警告:文件名称格式错误"},
        {"Demo/lib/a.js", "b", "警告:文件重命名失败"},  // lib/b.js is there
        {"Demo/lib", "empty", "警告:文件重命名失败"},   // an empty folder is not replaced
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.item);
        boxes.clear();
        const std::string before = project->gmpBytes();
        select(c.item);
        answer = c.name;
        window->changeNameJsFile();
        EXPECT_EQ(boxes, QStringList{c.box});
        EXPECT_EQ(project->gmpBytes(), before);
    }
    EXPECT_EQ(read("lib/a.js"), "saved");
    EXPECT_EQ(read("lib/b.js"), "b");
}

TEST_F(Explorer, DeleteRemovesFromDiskAndProjectFileButResourcesOnlyFromDisk) {
    project->file("src/deep/x.js", "x");
    project->file("src/.hidden", "h");
    select("Demo/src");
    yes = false;
    window->deleteJsFile();
    EXPECT_EQ(questions, QStringList{"确定删除文件夹吗？"});
    EXPECT_TRUE(exists("src/a.js"));

    yes = true;
    select("Demo/src");
    window->deleteJsFile();
    EXPECT_FALSE(exists("src"));
    EXPECT_EQ(names(), QStringList({"gone", "main.js"}));
    EXPECT_FALSE(node().value("c").toObject().contains("src"));

    select("Demo");
    window->deleteJsFile();
    EXPECT_EQ(boxes, QStringList{"警告:无法删除工程"});

    questions.clear();
    const std::string before = project->gmpBytes();
    select("Demo/resource/pic.png");
    window->deleteResFile();
    EXPECT_EQ(questions, QStringList{"确定删除文件吗？"});
    EXPECT_FALSE(exists("resource/pic.png"));
    EXPECT_EQ(project->gmpBytes(), before);

    select("Demo/main.js");
    window->deleteJsFile();
    EXPECT_FALSE(exists("main.js"));
    EXPECT_EQ(names(), QStringList{"gone"});
}

// Another user keeps swapping a listed folder of a project everyone may write to for a link to the owner's other
// project while the owner deletes it from the tree (删除文件或文件夹 → Yes): the other project keeps every file, a
// delete that meets the link removes the link itself (the folder stays at the name it was swapped to), and the listing
// goes either way.
TEST_F(Explorer, DeletingAFolderAnotherUserSwapsForALinkNeverTouchesWhereTheLinkLeads) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    testsupport::TempDir home;
    const fs::path other = home.path() / "Other";
    home.write("Other/Other.gmp", R"({"proName":"Other","file":{"n":["main.js","a.js"]},"scene":{}})");
    home.write("Other/main.js", "main();\n");
    home.write("Other/a.js", "a();\n");
    home.write("Other/notes.txt", "notes\n");
    fs::permissions(other, fs::perms::owner_all);
    std::vector<std::string> theirs;
    for (const auto& entry : fs::recursive_directory_iterator(other)) theirs.push_back(entry.path().string());
    std::sort(theirs.begin(), theirs.end());
    int removed = 0, linkRemoved = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int round = 0; (round < 20 || removed == 0 || linkRemoved == 0) && std::chrono::steady_clock::now() < until;
         ++round) {
        SCOPED_TRACE(round);
        open(kProject);
        project->file("src/deep/b.js", "b");
        fs::permissions(project->folder(), fs::perms::all);
        {
            testsupport::OtherUserSwapper swapper(project->folder(), "src", ".swap", other,
                                                  std::chrono::microseconds(300));
            ASSERT_TRUE(testsupport::processEventsUntil([&] { return swapper.exchanges() > 0; }));
            select("Demo/src");
            window->deleteJsFile();
            ASSERT_TRUE(swapper.running());
        }
        std::vector<std::string> now;
        for (const auto& entry : fs::recursive_directory_iterator(other)) now.push_back(entry.path().string());
        std::sort(now.begin(), now.end());
        ASSERT_EQ(now, theirs);
        EXPECT_EQ(testsupport::readFile(other / "a.js"), "a();\n");
        EXPECT_EQ(names(), QStringList({"gone", "main.js"}));
        const bool left = fs::is_directory(fs::symlink_status(project->folder() + "/src")) ||
                          fs::is_directory(fs::symlink_status(project->folder() + "/.swap"));
        EXPECT_FALSE(window->outputView()->toPlainText().contains("是通往工程文件夹之外的链接，已拒绝"));
        if (left)
            ++linkRemoved;
        else
            ++removed;
    }
    EXPECT_GT(removed, 0);
    EXPECT_GT(linkRemoved, 0);
}

// Entries of the tree that are links, out of the project too: 文件重命名 and 删除文件或文件夹 act on the link itself,
// in the script tree and in the resource branch, and never on what it leads to.
TEST_F(Explorer, ALinkInTheTreeIsRenamedAndDeletedItself) {
    testsupport::TempDir home;
    home.write("Other/x.js", "x();\n");
    home.write("Other/lib/y.js", "y();\n");
    home.write("Other/art/a.png", "png");
    open(R"({"proName":"Demo","file":{"n":["ext.js","shared","main.js"],"c":{"shared":{"n":["y.js"]}}},"scene":{}})");
    const fs::path other = home.path() / "Other";
    fs::create_symlink(other / "x.js", project->folder() + "/ext.js");
    fs::create_symlink(other / "lib", project->folder() + "/shared");
    fs::create_symlink(other / "art", project->folder() + "/resource/art");
    window->realoadPro();
    const auto link = [&](const std::string& relative) {
        const fs::path at = project->folder() + "/" + relative;
        return fs::is_symlink(fs::symlink_status(at)) ? fs::read_symlink(at) : fs::path("<no link>");
    };

    select("Demo/ext.js");
    answer = "moved";
    window->changeNameJsFile();
    EXPECT_EQ(link("moved.js"), other / "x.js");
    EXPECT_FALSE(fs::exists(fs::symlink_status(project->folder() + "/ext.js")));
    EXPECT_EQ(names(), QStringList({"moved.js", "shared", "main.js"}));

    select("Demo/shared");
    answer = "common";
    window->changeNameJsFile();
    EXPECT_EQ(link("common"), other / "lib");
    EXPECT_EQ(names(), QStringList({"moved.js", "common", "main.js"}));

    select("Demo/moved.js");
    window->deleteJsFile();
    select("Demo/common");
    window->deleteJsFile();
    select("Demo/resource/art");
    window->deleteResFile();
    for (const char* gone : {"moved.js", "common", "resource/art"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(project->folder() + "/" + gone))) << gone;
    EXPECT_EQ(names(), QStringList({"main.js"}));
    EXPECT_EQ(testsupport::readFile(other / "x.js"), "x();\n");
    EXPECT_EQ(testsupport::readFile(other / "lib/y.js"), "y();\n");
    EXPECT_EQ(testsupport::readFile(other / "art/a.png"), "png");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_FALSE(window->outputView()->toPlainText().contains("已拒绝"))
        << window->outputView()->toPlainText().toStdString();
}

// A scene goes with its own script, alone or in a deleted folder; the question says so first, and No keeps all.
TEST_F(Explorer, DeletingASceneScriptRemovesItsScene) {
    open(R"({"proName":"Demo","file":{"n":["src","b.js","main.js"],"c":{"src":{"n":["a.js"],"c":{}}}},)"
         R"("scene":{"name":["a.scene","b.scene","main.scene"],)"
         R"("path":{"a.scene":"src/a.js","b.scene":"b.js","main.scene":"main.js"}}})");
    for (const char* file : {"b.js", "scene/a.scene", "scene/a.js", "scene/b.scene", "scene/b.js", "scene/main.scene"})
        project->file(file, "x");
    window->realoadPro();
    yes = false;
    select("Demo/b.js");
    window->deleteJsFile();
    EXPECT_EQ(
        questions,
        QStringList{"确定删除文件吗？\n删除后，场景 b.scene 也将从工程中移除，并删除文件 scene/b.scene、scene/b.js。"});
    EXPECT_TRUE(exists("scene/b.scene"));
    EXPECT_EQ(saved().value("scene").toObject().value("name").toArray(),
              QJsonArray({"a.scene", "b.scene", "main.scene"}));

    yes = true;
    questions.clear();
    select("Demo/b.js");
    window->deleteJsFile();
    select("Demo/src");
    window->deleteJsFile();
    EXPECT_EQ(questions[1],
              "确定删除文件夹吗？\n删除后，场景 a.scene 也将从工程中移除，并删除文件 scene/a.scene、scene/a.js。");
    EXPECT_EQ(saved().value("scene").toObject(), json(R"({"name":["main.scene"],"path":{"main.scene":"main.js"}})"));
    for (const char* gone : {"b.js", "src", "scene/a.scene", "scene/a.js", "scene/b.scene", "scene/b.js"})
        EXPECT_FALSE(exists(gone)) << gone;
    EXPECT_TRUE(exists("scene/main.scene"));
    EXPECT_FALSE(row("Demo/scene/b.scene").isValid());
    EXPECT_TRUE(row("Demo/scene/main.scene").isValid());
}

// The question names only the files that go: a listed name that is no file name (it would lead out of the
// scene folder) is only unlisted, and a folder or a missing file under the scene's name stays as it is.
TEST_F(Explorer, DeletingASceneScriptNamesOnlyTheFilesThatGo) {
    open(R"({"proName":"Demo","file":{"n":["c.js","d.js","main.js"]},)"
         R"("scene":{"name":["scene/../x.scene","dir.scene","e.scene","gone.scene","f.scene"],)"
         R"("path":{"scene/../x.scene":"c.js","dir.scene":"c.js","e.scene":"c.js","gone.scene":"c.js",)"
         R"("f.scene":"d.js"}}})");
    for (const char* file : {"c.js", "d.js", "x.scene", "scene/e.scene", "scene/dir.scene/keep"})
        project->file(file, "x");
    window->realoadPro();
    yes = true;
    select("Demo/c.js");
    window->deleteJsFile();
    select("Demo/d.js");
    window->deleteJsFile();
    EXPECT_EQ(questions, QStringList({"确定删除文件吗？\n删除后，场景 scene/../x.scene、dir.scene、e.scene、gone.scene "
                                      "也将从工程中移除，并删除文件 scene/e.scene。",
                                      "确定删除文件吗？\n删除后，场景 f.scene 也将从工程中移除。"}));
    EXPECT_FALSE(exists("scene/e.scene"));
    EXPECT_TRUE(exists("x.scene"));
    EXPECT_TRUE(exists("scene/dir.scene/keep"));
    EXPECT_EQ(saved().value("scene").toObject().value("name").toArray(), QJsonArray());
}

TEST_F(Explorer, ImportedFolderIsCopiedWholeAndRegistered) {
    testsupport::TempDir outside;
    outside.write("lib/a.js", "a");
    outside.write("lib/b.txt", "b");
    outside.write("lib/.hidden", "h");
    outside.write("lib/x/c.js", "c");
    dialogs::setFolderHandler([&] { return qs(outside.str() + "/lib"); });
    select("Demo/main.js");
    window->onAddJsFolderAction();

    std::vector<std::string> copied;
    for (const auto& entry : fs::recursive_directory_iterator(project->folder() + "/lib"))
        copied.push_back(fs::relative(entry.path(), project->folder() + "/lib").string());
    std::sort(copied.begin(), copied.end());
    EXPECT_EQ(copied, (std::vector<std::string>{".hidden", "a.js", "b.txt", "x", "x/c.js"}));
    EXPECT_EQ(read("lib/x/c.js"), "c");
    EXPECT_EQ(names(), QStringList({"src", "gone", "lib", "main.js"}));
    QStringList listed = names("lib");
    listed.sort();
    EXPECT_EQ(listed, QStringList({".hidden", "a.js", "b.txt", "x"}));
    EXPECT_EQ(node("lib").value("c").toObject().value("x").toObject().value("n").toArray(), QJsonArray({"c.js"}));

    // Importing it again merges: nothing listed twice, nothing registered below it lost.
    window->onAddJsFolderAction();
    EXPECT_EQ(names(), QStringList({"src", "gone", "lib", "main.js"}));
    EXPECT_EQ(names("lib").size(), 4);
}

// Both folder imports bring a link that stays inside the chosen folder as the file it names, and refuse one that
// leads out of it (a private key) with a line: it is neither copied nor registered.
TEST_F(Explorer, ImportsBringLinksInsideTheChosenFolderAndRefuseLinksOut) {
    testsupport::TempDir outside;
    outside.write(".ssh/id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
    outside.write("lib/a.js", "a();\n");
    fs::create_symlink("a.js", outside.path() / "lib/alias.js");
    fs::create_symlink(outside.path() / ".ssh/id_rsa", outside.path() / "lib/helpers.js");
    dialogs::setFolderHandler([&] { return qs(outside.str() + "/lib"); });
    const struct {
        const char* item;
        void (MainWindow::*import)();
        const char* into;  // where the folder's files arrive, inside the project
    } cases[] = {{"Demo/main.js", &MainWindow::onAddJsFolderAction, "lib"},
                 {"Demo/resource/pic.png", &MainWindow::onAddResFolderAction, "resource"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.into);
        boxes.clear();
        window->outputView()->clear();
        select(c.item);
        (window.get()->*c.import)();
        const std::string into = std::string(c.into) + "/";
        EXPECT_EQ(read(into + "alias.js"), "a();\n");
        EXPECT_FALSE(fs::is_symlink(project->folder() + "/" + into + "alias.js"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(project->folder() + "/" + into + "helpers.js")));
        EXPECT_EQ(project->gmpBytes().find("helpers.js"), std::string::npos);
        EXPECT_NE(window->outputView()->toPlainText().indexOf("错误：链接指向所选文件夹之外，未导入：" +
                                                              qs(outside.str() + "/lib/helpers.js")),
                  -1)
            << window->outputView()->toPlainText().toStdString();
        EXPECT_EQ(boxes, QStringList{"警告:导入文件夹失败：部分文件未能复制"});
    }
    QStringList listed = names("lib");
    listed.sort();
    EXPECT_EQ(listed, QStringList({"a.js", "alias.js"}));
}

TEST_F(Explorer, ImportingTheProjectFolderOrAParentIsRefused) {
    for (const std::string& chosen : {project->folder(), project->root().str()}) {
        SCOPED_TRACE(chosen);
        boxes.clear();
        const std::string before = project->gmpBytes();
        dialogs::setFolderHandler([&] { return qs(chosen); });
        select("Demo");
        window->onAddJsFolderAction();
        EXPECT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.value(0).startsWith("警告:"));
        EXPECT_EQ(project->gmpBytes(), before);
        EXPECT_FALSE(exists("Demo"));
        select("Demo/resource");
        window->onAddResFolderAction();
        EXPECT_EQ(boxes.size(), 2);
        EXPECT_FALSE(exists("resource/Demo.gmp"));
        EXPECT_FALSE(exists("resource/Demo"));
    }
}

TEST_F(Explorer, AddingAnOutsideScriptAsksBeforeReplacingTheOneInTheProject) {
    testsupport::TempDir outside;
    const QString chosen = qs(outside.write("tool.js", "new").string());
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return chosen; });

    select("Demo/src");
    window->onAddJsFile();
    EXPECT_EQ(read("src/tool.js"), "new");
    EXPECT_EQ(names("src"), QStringList({"tool.js", "a.js"}));
    EXPECT_TRUE(tabPaths().contains("Demo/src/tool.js"));

    testsupport::writeFile(outside.path() / "tool.js", "newer");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        questions.clear();
        yes = replace;
        select("Demo/src/a.js");
        window->onAddJsFile();
        EXPECT_EQ(questions, QStringList{"添加的外部文件已存在是否覆盖？"});
        EXPECT_EQ(read("src/tool.js"), replace ? "newer" : "new");
        EXPECT_EQ(names("src"), QStringList({"tool.js", "a.js"}));
    }

    // At the root a name that is listed already is refused after the copy.
    const QString mainCopy = qs(outside.write("main.js", "other").string());
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return mainCopy; });
    yes = false;
    select("Demo");
    window->onAddJsFile();
    EXPECT_EQ(read("main.js"), "main");

    // A script chosen inside the target folder is only registered.
    const QString inside = qs(project->folder() + "/loose.js");
    project->file("loose.js", "l");
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return inside; });
    boxes.clear();
    window->onAddJsFile();
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(names().last(), "loose.js");
    EXPECT_EQ(read("loose.js"), "l");
}

// A copy that fails (a folder stands where the script must go) is reported and lists nothing.
TEST_F(Explorer, AddingAnOutsideScriptThatCannotBeCopiedListsNothing) {
    testsupport::TempDir outside;
    const QString chosen = qs(outside.write("tool.js", "new").string());
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return chosen; });
    fs::create_directories(project->folder() + "/src/tool.js");
    const std::string before = project->gmpBytes();

    select("Demo/src");
    window->onAddJsFile();
    EXPECT_EQ(boxes, QStringList{":新建文件失败"});
    EXPECT_EQ(project->gmpBytes(), before);
    EXPECT_FALSE(tabPaths().contains("Demo/src/tool.js"));
}

// A project opened through a linked folder: the script picked through its real path is the file already in place,
// so nothing is asked, copied or deleted; it is only registered.
TEST_F(Explorer, AddingAScriptPickedThroughAnotherPathKeepsIt) {
    testsupport::TempDir links;
    const fs::path alias = links.path() / "alias";
    fs::create_directory_symlink(project->root().path(), alias);
    window->openPro(qs((alias / "Demo/Demo.gmp").string()));
    ASSERT_TRUE(window->session().proLoaded);
    project->file("tool.js", "tool");
    const QString real = qs(project->folder() + "/tool.js");
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return real; });
    const QString viaSub = qs(project->folder() + "/src/a.js");

    select("Demo");
    window->onAddJsFile();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(read("tool.js"), "tool");
    EXPECT_EQ(names().last(), "tool.js");

    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return viaSub; });
    select("Demo/src");
    window->onAddJsFile();
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_EQ(read("src/a.js"), "a");
    EXPECT_EQ(names("src"), QStringList({"a.js"}));
}

// The two asset slots that nothing in the window calls: the "assets" folder and the root's "img" list.
TEST_F(Explorer, AssetsFolderAndImageList) {
    window->on_btNewImg_click();
    EXPECT_TRUE(fs::is_directory(project->folder() + "/assets"));
    EXPECT_EQ(node().value("img").toArray(), QJsonArray());
    window->on_btNewImg_click();
    EXPECT_EQ(boxes, QStringList{"警告:文件夹已存在"});

    testsupport::TempDir outside;
    const QString chosen = qs(outside.write("ship.png", "png").string());
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString& filter) {
        EXPECT_EQ(filter, "资源文件 (*.*)");
        return chosen;
    });
    select("Demo/src");
    window->addAssetsFile();
    EXPECT_EQ(read("src/ship.png"), "png");
    EXPECT_EQ(node().value("img").toArray(), QJsonArray({"ship.png"}));
    EXPECT_FALSE(names("src").contains("ship.png"));
    boxes.clear();
    const QString again = qs(outside.write("again/ship.png", "png2").string());
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return again; });
    select("Demo");
    window->addAssetsFile();
    EXPECT_EQ(boxes, QStringList{"警告:文件已经添加"});
    EXPECT_EQ(node().value("img").toArray(), QJsonArray({"ship.png"}));
}

TEST_F(Explorer, ResourceFolderImportMergesIntoTheItemsFolder) {
    testsupport::TempDir outside;
    outside.write("art/pic.png", "other");
    outside.write("art/new.png", "n");
    dialogs::setFolderHandler([&] { return qs(outside.str() + "/art"); });
    const std::string before = project->gmpBytes();
    select("Demo/resource/pic.png");
    window->onAddResFolderAction();
    EXPECT_EQ(read("resource/pic.png"), "png");
    EXPECT_EQ(read("resource/new.png"), "n");
    EXPECT_EQ(project->gmpBytes(), before);
    EXPECT_TRUE(boxes.isEmpty());

    // A file standing where a sub-folder must go: the rest is copied and the user is told.
    outside.write("art/sub/deep.png", "d");
    outside.write("art/more.png", "m");
    project->file("resource/sub", "file");
    select("Demo/resource/pic.png");
    window->onAddResFolderAction();
    EXPECT_EQ(boxes, QStringList{"警告:导入文件夹失败：部分文件未能复制"});
    const QString line = "错误：文件复制失败 " + qs(outside.str()) + "/art/sub（" + std::strerror(ENOTDIR) + "）";
    EXPECT_TRUE(window->outputView()->toPlainText().contains(line))
        << window->outputView()->toPlainText().toStdString();
    EXPECT_EQ(read("resource/more.png"), "m");
    EXPECT_EQ(read("resource/sub"), "file");
}

TEST_F(Explorer, ContextMenuOffersTheCommandsOfTheItemsKind) {
    project->file("scene/s.scene", "<scene/>");
    window->realoadPro();
    const QStringList script = {"新建 js 文件",
                                "添加 js 文件",
                                "新建 scene 文件",
                                "",
                                "打开文件位置",
                                "文件重命名",
                                "",
                                "新建文件夹",
                                "导入文件夹",
                                "",
                                "删除文件或文件夹",
                                "关闭工程"};
    const QStringList resource = {"刷新", "新建文件夹", "导入文件夹", "打开文件位置", "删除文件或文件夹"};
    const struct {
        const char* item;
        QStringList texts;
    } cases[] = {
        {nullptr, {"新建工程", "打开工程"}}, {"Demo", script},   {"Demo/src", script},
        {"Demo/src/a.js", script},           {"Demo/scene", {}}, {"Demo/resource", resource.mid(0, 4)},
        {"Demo/resource/pic.png", resource},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item ? c.item : "empty space");
        const QModelIndex index = c.item ? row(c.item) : QModelIndex();
        ASSERT_EQ(index.isValid(), c.item != nullptr);
        QStringList texts;
        for (const treemenu::Entry& entry : treemenu::entries(treemenu::itemKind(index, "Demo"))) texts << entry.text;
        EXPECT_EQ(texts, c.texts);
    }

    // The real menu: shown at the row under the pointer, which becomes current; an entry runs its command.
    window->show();
    QTreeView* view = tree();
    view->expandAll();
    const QRect rect = view->visualRect(row("Demo/src"));
    QStringList shown;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) shown << action->text();
        answer = "fromMenu";
        menu->actions().first()->trigger();
        menu->close();
    });
    window->showTreeContextMenu(rect.center());
    EXPECT_EQ(shown, script);
    EXPECT_EQ(read("src/fromMenu.js"), "");
}

TEST_F(Explorer, OpeningARowRoutesItByKind) {
    open(R"({"proName":"Demo","file":{"n":["src","assets","main.js","readme.txt","config.json"],)"
         R"("c":{"src":{"n":["a.js"],"c":{}},"assets":{"n":["ship.png"],"c":{}}}},"scene":{"name":["s.scene"]}})");
    project->file("scene/s.scene", "<scene/>");
    project->file("readme.txt", "r");
    project->file("config.json", "{}");
    project->file("assets/ship.png", "png");
    window->realoadPro();
    testsupport::UrlRecorder recorder;
    QDesktopServices::setUrlHandler("file", &recorder, "open");

    const struct {
        const char* item;
        const char* tab;  // the tab in front afterwards, or null when none opens
        const char* url;  // inside the project folder, or null
    } cases[] = {
        {"Demo/src/a.js", "Demo/src/a.js", nullptr},
        {"Demo/config.json", "Demo/config.json", nullptr},
        {"Demo/readme.txt", nullptr, nullptr},
        {"Demo/scene/s.scene", "Demo/scene/s.scene", nullptr},
        {"Demo/resource/pic.png", nullptr, "resource/pic.png"},
        {"Demo/assets/ship.png", "Demo/assets/ship.png", nullptr},
        {"Demo/src", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const int tabsBefore = window->editorTabs().tabList.size();
        recorder.urls.clear();
        window->on_treeViewGc_doubleClicked(row(c.item));
        EXPECT_EQ(window->explorerCommands().currentTreeIndex, row(c.item));
        const QStringList paths = tabPaths();
        if (c.tab) {
            EXPECT_EQ(paths.value(window->editorTabs().codeTabWidget->currentIndex()), c.tab);
        } else {
            EXPECT_EQ(paths.size(), tabsBefore);
        }
        if (c.url)
            EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(qs(project->folder() + "/" + c.url))});
        else
            EXPECT_TRUE(recorder.urls.isEmpty());
    }
    // A second click selects the tab that is open already.
    const int count = window->editorTabs().tabList.size();
    window->on_treeViewGc_doubleClicked(row("Demo/src/a.js"));
    EXPECT_EQ(window->editorTabs().tabList.size(), count);

    // The file browser shows a script's folder and the project row's own folder.
    for (const auto& [item, folder] : {std::pair{"Demo/src/a.js", "/src"}, std::pair{"Demo", ""}}) {
        recorder.urls.clear();
        select(item);
        window->onOpenExpolerAction();
        EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl::fromLocalFile(qs(project->folder() + folder))});
    }
    QDesktopServices::unsetUrlHandler("file");
}

// The project file as git leaves it after a pull: Qt's indented form with CR LF line breaks.
QByteArray gitForm(const QJsonObject& project) {
    return QJsonDocument(project).toJson().replace("\n", "\r\n");
}

void writeBytes(const std::string& path, const QByteArray& bytes) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A teammate's change pulled while the project is open, and another one between two tree commands, before the IDE
// has looked: each command writes the file on disk with only its own change, in the file's own form.
TEST_F(Explorer, TreeCommandsChangeOnlyTheirOwnEntryOfTheProjectFileOnDisk) {
    QJsonObject pulled = json(R"({"proName":"Demo","file":{"n":["src","gone","hero.js","menu.js"],)"
                              R"("c":{"src":{"n":["a.js"],"c":{}},"gone":{"n":[],"c":{}}}},)"
                              R"("scene":{"name":["menu.scene"],"path":{"menu.scene":"menu.js"}}})");
    project->file("hero.js", "main");
    project->file("menu.js", "");
    writeBytes(project->root().str() + "/Demo/Demo.gmp", gitForm(pulled));
    fs::remove(project->folder() + "/main.js");

    select("Demo");
    answer = "enemy";
    window->onNewFileAction();
    QJsonObject expected = pulled;
    QJsonObject file = expected.value("file").toObject();
    file.insert("n", QJsonArray{"src", "gone", "hero.js", "menu.js", "enemy.js"});
    expected.insert("file", file);
    EXPECT_EQ(QByteArray::fromStdString(project->gmpBytes()), gitForm(expected));
    EXPECT_TRUE(row("Demo/hero.js").isValid());
    EXPECT_FALSE(row("Demo/main.js").isValid());

    // Changed again on disk; the next command comes before the IDE looks.
    QJsonObject src = file.value("c").toObject().value("src").toObject();
    src.insert("n", QJsonArray{"a.js", "b.js"});
    QJsonObject children = file.value("c").toObject();
    children.insert("src", src);
    file.insert("c", children);
    expected.insert("file", file);
    writeBytes(project->root().str() + "/Demo/Demo.gmp", gitForm(expected));
    select("Demo");
    answer = "fresh";
    window->onNewJsFolderAction();
    file.insert("n", QJsonArray{"src", "gone", "fresh", "hero.js", "menu.js", "enemy.js"});
    children.insert("fresh", QJsonObject());
    file.insert("c", children);
    expected.insert("file", file);
    EXPECT_EQ(QByteArray::fromStdString(project->gmpBytes()), gitForm(expected));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

// The form of the project file survives a rewrite: byte-order mark, CR LF, one line; a command that changes nothing
// in the content leaves the file untouched.
TEST_F(Explorer, ProjectFileKeepsItsFormAndIsNotRewrittenWithoutAChange) {
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"compact", R"({"file":{"n":["main.js"]},"proName":"Demo","scene":{}})",
         R"({"file":{"n":["main.js","x.js"]},"proName":"Demo","scene":{}})"},
        {"mark and CR LF", "\xEF\xBB\xBF" + gitForm(json(R"({"file":{"n":["main.js"]},"proName":"Demo","scene":{}})")),
         "\xEF\xBB\xBF" + gitForm(json(R"({"file":{"n":["main.js","x.js"]},"proName":"Demo","scene":{}})"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.before.toStdString());
        select("Demo");
        answer = "x";
        window->onNewFileAction();
        EXPECT_EQ(QByteArray::fromStdString(project->gmpBytes()), c.after);
    }
    // A teammate unlisted "gone" and changed nothing else; deleting it before the IDE looks changes no content: the
    // file keeps its bytes and its time.
    open(kProject);
    const std::string gmp = project->root().str() + "/Demo/Demo.gmp";
    QJsonObject pulled = saved();
    QJsonObject file = pulled.value("file").toObject();
    file.insert("n", QJsonArray{"src", "main.js"});
    QJsonObject children = file.value("c").toObject();
    children.remove("gone");
    file.insert("c", children);
    pulled.insert("file", file);
    writeBytes(gmp, QJsonDocument(pulled).toJson());
    const auto earlier = fs::last_write_time(gmp) - std::chrono::hours(1);
    fs::last_write_time(gmp, earlier);
    select("Demo/gone");
    window->deleteJsFile();
    EXPECT_EQ(QByteArray::fromStdString(project->gmpBytes()), QJsonDocument(pulled).toJson());
    EXPECT_EQ(fs::last_write_time(gmp), earlier);
}

// The project file is watched: a change on disk rebuilds the tree with a line in the output panel, the IDE's own
// writes are not reported; a file that does not parse is named in red and nothing writes over it.
TEST_F(Explorer, AnOutsideChangeOfTheProjectFileIsTakenInAndABrokenOneNeverOverwritten) {
    QPlainTextEdit* output = window->outputView();
    const QString gmp = qs(project->root().str() + "/Demo/Demo.gmp");
    select("Demo");
    answer = "own";
    window->onNewFileAction();
    ASSERT_TRUE(row("Demo/own.js").isValid());
    // Our own write: nothing is reported (the watcher has time to look).
    EXPECT_FALSE(testsupport::processEventsUntil([&] { return output->toPlainText().contains("工程文件"); }, 700));

    QJsonObject outside = saved();
    QJsonObject file = outside.value("file").toObject();
    file.insert("n", QJsonArray{"src", "gone", "main.js", "own.js", "menu.js"});
    outside.insert("file", file);
    project->file("menu.js", "");
    writeBytes(project->root().str() + "/Demo/Demo.gmp", gitForm(outside));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return row("Demo/menu.js").isValid(); }, 10000));
    EXPECT_TRUE(output->toPlainText().contains("工程文件 " + gmp + " 已在 IDE 之外修改，已重新读入"))
        << output->toPlainText().toStdString();

    // A merge left conflict markers.
    const QByteArray conflicted =
        "{\n<<<<<<< HEAD\n  \"proName\": \"Demo\",\n=======\n  \"proName\": \"Demo2\",\n"
        ">>>>>>> theirs\n  \"file\": {\"n\": [\"main.js\"]}\n}\n";
    writeBytes(gmp.toStdString(), conflicted);
    EXPECT_TRUE(testsupport::processEventsUntil(
        [&] { return output->toPlainText().contains("错误：工程文件 " + gmp + " 无法解析（line 2"); }, 10000))
        << output->toPlainText().toStdString();
    select("Demo");
    answer = "late";
    window->onNewFileAction();
    answer = "folder";
    window->onNewJsFolderAction();
    EXPECT_EQ(QByteArray::fromStdString(project->gmpBytes()), conflicted);
    EXPECT_FALSE(exists("late.js"));
    EXPECT_FALSE(exists("folder"));
    EXPECT_FALSE(window->stageResources());
}

// A scene renamed by a pull just before ▶: staging compiles the scenes the project file on disk lists.
TEST_F(Explorer, RunCompilesTheScenesListedOnDisk) {
    select("Demo");
    answer = "lvl";
    newScene();
    ASSERT_TRUE(exists("scene/lvl.scene"));
    QJsonObject pulled = saved();
    QJsonObject file = pulled.value("file").toObject();
    QJsonArray names = file.value("n").toArray();
    for (int i = 0; i < names.size(); ++i)
        if (names.at(i) == "lvl.js") names.replace(i, "level.js");
    file.insert("n", names);
    pulled.insert("file", file);
    pulled.insert("scene", json(R"({"name":["level.scene"],"path":{"level.scene":"level.js"}})"));
    fs::rename(project->folder() + "/scene/lvl.scene", project->folder() + "/scene/level.scene");
    fs::remove(project->folder() + "/lvl.js");
    project->file("level.js", "class Level extends LevelUI {\n    constructor(){\n        super();\n    }\n}");
    writeBytes(project->root().str() + "/Demo/Demo.gmp", gitForm(pulled));

    appfolder::setPath(qs(project->root().str() + "/app"));
    const bool staged = window->stageResources();
    appfolder::setPath(QString());
    const QString output = window->outputView()->toPlainText();
    EXPECT_TRUE(staged) << output.toStdString();
    EXPECT_FALSE(output.contains("lvl.scene")) << output.toStdString();
    EXPECT_TRUE(exists("scene/level.js"));
}

}  // namespace
