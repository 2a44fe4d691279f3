#include <gtest/gtest.h>

#include <QBrush>
#include <QFileInfo>
#include <QStandardItemModel>
#include <filesystem>

#include "formats/project/project_file.h"
#include "ide/projects/project_tree.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;

namespace {

// The rows below item as "text" lines indented by depth; missing rows end in " (red)".
void describe(const QStandardItem* item, int depth, std::string& out) {
    out += std::string(depth * 2, ' ') + item->text().toStdString();
    if (item->foreground().color() == Qt::red && item->foreground().style() != Qt::NoBrush) out += " (red)";
    out += "\n";
    for (int i = 0; i < item->rowCount(); ++i) describe(item->child(i), depth + 1, out);
}

struct Loaded {
    projecttree::LoadResult result;
    QJsonObject proJson;
    QString currentFile;
    std::string rows() const {
        std::string out;
        if (result.model)
            for (int i = 0; i < result.model->rowCount(); ++i) describe(result.model->item(i), 0, out);
        return out;
    }
};

Loaded load(const ProjectDir& project) {
    Loaded loaded;
    const projectfile::Location location = projectfile::locationOf(project.gmp());
    loaded.result =
        projecttree::loadProject(location, loaded.proJson, loaded.currentFile, ProjectRoot(location.folder()));
    return loaded;
}

}  // namespace

TEST(ProjectTree, NewProjectGivesProjectSceneAndResourceRows) {
    ProjectDir project(R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})");
    project.file("main.js", "");
    project.file("resource/b.png", "x");
    project.file("resource/A/z.png", "x");
    project.file("resource/a.png", "x");
    const std::string before = project.gmpBytes();
    const Loaded loaded = load(project);
    ASSERT_EQ(loaded.result.status, projecttree::LoadResult::Ok);
    // Resource entries are sorted by name, case-sensitively, folders and files mixed.
    EXPECT_EQ(loaded.rows(), "Demo\n  main.js\n  scene\n  resource\n    A\n      z.png\n    a.png\n    b.png\n");
    EXPECT_EQ(project.gmpBytes(), before);
    EXPECT_FALSE(loaded.result.sceneAdded);
    EXPECT_TRUE(std::filesystem::is_directory(project.folder() + "/scene"));
    // A root script is remembered by its absolute path.
    EXPECT_EQ(loaded.currentFile, qs(project.folder() + "/main.js"));
    EXPECT_EQ(loaded.proJson.value("proName").toString(), "Demo");
}

TEST(ProjectTree, MissingSceneMemberIsAddedAndSaved) {
    ProjectDir project(R"({"proName":"Demo","file":{"n":[]},"zzz":7})");
    const Loaded loaded = load(project);
    ASSERT_EQ(loaded.result.status, projecttree::LoadResult::Ok);
    EXPECT_TRUE(loaded.result.sceneAdded);
    EXPECT_EQ(project.gmpBytes(),
              "{\n    \"file\": {\n        \"n\": [\n        ]\n    },\n    \"proName\": \"Demo\",\n"
              "    \"scene\": {\n    },\n    \"zzz\": 7\n}\n");
    EXPECT_TRUE(loaded.currentFile.isEmpty());
}

TEST(ProjectTree, RowsFollowTheFileTreeAndMarkMissingEntries) {
    ProjectDir project(
        R"({"proName":"Demo","scene":{"name":["Menu.scene","Gone.scene"]},"file":{"n":["ui","data","x.js","gone.js","x.js"],)"
        R"("c":{"ui":{"n":["menu.js"]},"data":{"n":[]},"hidden":{"n":["h.js"]}}}})");
    project.file("ui/menu.js", "");
    project.file("data", "a file where a folder is listed");
    project.file("x.js", "");
    const Loaded loaded = load(project);
    ASSERT_EQ(loaded.result.status, projecttree::LoadResult::Ok);
    EXPECT_EQ(loaded.rows(),
              "Demo\n  ui\n    menu.js\n  data (red)\n  x.js\n  gone.js (red)\n  x.js\n"
              "  scene\n    Menu.scene\n    Gone.scene\n  resource\n");
    // Below the root the first script is remembered relative to the project folder.
    EXPECT_EQ(loaded.currentFile, "ui/menu.js");

    const QModelIndex menu = loaded.result.model->item(0)->child(0)->child(0)->index();
    EXPECT_EQ(projecttree::getTreeItemPath(menu), "Demo/ui/menu.js");
    EXPECT_TRUE(projecttree::isTreeItemSafe(menu));
    EXPECT_EQ(projecttree::getTreeItemPath(QModelIndex()), "");
    EXPECT_FALSE(loaded.result.model->item(0)->child(0)->isEditable());
}

// Names that are not one path component are shown as missing and flagged, even when the disk holds what they name.
TEST(ProjectTree, CraftedNamesAreShownMissingAndUnsafe) {
    ProjectDir project(
        R"({"proName":"Demo","scene":{"name":["../../x.scene"]},"file":{"n":["../outside.js","..","a\\b.js","ok.js"],)"
        R"("c":{"..":{"n":["Demo"]}}}})");
    project.file("../outside.js", "outside");
    project.file("ok.js", "");
    const Loaded loaded = load(project);
    ASSERT_EQ(loaded.result.status, projecttree::LoadResult::Ok);
    EXPECT_EQ(loaded.rows(),
              "Demo\n  ../outside.js (red)\n  .. (red)\n    Demo (red)\n  a\\b.js (red)\n  ok.js\n"
              "  scene\n    ../../x.scene (red)\n  resource\n");
    EXPECT_EQ(loaded.currentFile, qs(project.folder() + "/ok.js"));
    QStandardItem* root = loaded.result.model->item(0);
    const QStandardItem* unsafe[] = {root->child(0), root->child(1), root->child(1)->child(0), root->child(2),
                                     root->child(4)->child(0)};
    for (const QStandardItem* item : unsafe)
        EXPECT_FALSE(projecttree::isTreeItemSafe(item->index())) << item->text().toStdString();
    EXPECT_TRUE(projecttree::isTreeItemSafe(root->child(3)->index()));
}

TEST(ProjectTree, LoadFailures) {
    // Broken JSON, and JSON that is no project file: nothing is written, no folder is made.
    for (const char* text : {R"({"proName":"Demo", "file": )", R"({"hello":"world"})", R"({"proName":"Demo"})"}) {
        SCOPED_TRACE(text);
        ProjectDir project(text);
        const Loaded loaded = load(project);
        EXPECT_EQ(loaded.result.status, projecttree::LoadResult::NotAnObject);
        EXPECT_EQ(loaded.result.model, nullptr);
        EXPECT_TRUE(loaded.proJson.isEmpty());
        EXPECT_EQ(project.gmpBytes(), text);
        EXPECT_FALSE(QFileInfo::exists(qs(project.folder() + "/scene")));
        EXPECT_FALSE(QFileInfo::exists(qs(project.folder() + "/resource")));
    }
    {
        // "resource" is a file, so the folder cannot be made.
        ProjectDir project(R"({"proName":"Demo","file":{"n":[]},"scene":{}})");
        project.file("resource", "");
        const Loaded loaded = load(project);
        EXPECT_EQ(loaded.result.status, projecttree::LoadResult::ResourceFolderFailed);
        EXPECT_EQ(loaded.result.model, nullptr);
        EXPECT_EQ(loaded.proJson.value("proName").toString(), "Demo");
    }
    {
        ProjectDir project(R"({"proName":"Demo","file":{"n":[]}})");
        project.file("scene", "");
        const Loaded loaded = load(project);
        EXPECT_EQ(loaded.result.status, projecttree::LoadResult::SceneFolderFailed);
        // The missing "scene" member was already added and saved.
        EXPECT_NE(project.gmpBytes().find("\"scene\": {"), std::string::npos);
    }
}

TEST(ProjectTree, ResourceListingDoesNotFollowFolderLinks) {
    ProjectDir project(R"({"proName":"Demo","file":{"n":[]},"scene":{}})");
    project.file("resource/a/x.png", "");
    std::filesystem::create_directory_symlink(project.folder() + "/resource", project.folder() + "/resource/a/loop");
    const Loaded loaded = load(project);
    ASSERT_EQ(loaded.result.status, projecttree::LoadResult::Ok);
    EXPECT_EQ(loaded.rows(), "Demo\n  scene\n  resource\n    a\n      loop\n      x.png\n");
}

// Links that lead out of the project are shown like crafted names and never entered; a link inside stays usable.
TEST(ProjectTree, LinksOutOfTheProjectAreShownMissingAndNotEnteredExceptAFileLinkedOut) {
    ProjectDir project(
        R"({"proName":"Demo","scene":{"name":["a.scene"]},"file":{"n":["ui","out.js","in.js","main.js"],)"
        R"("c":{"ui":{"n":["menu.js"]}}}})");
    namespace fs = std::filesystem;
    const fs::path outside = project.root().path() / "outside";
    project.root().write("outside/menu.js", "secret");
    project.root().write("outside/a.scene", "secret");
    project.root().write("outside/deep/x.png", "secret");
    project.file("main.js", "");
    fs::create_directory_symlink(outside, project.folder() + "/ui");
    fs::create_symlink(outside / "menu.js", project.folder() + "/out.js");
    fs::create_symlink(project.folder() + "/main.js", project.folder() + "/in.js");
    fs::create_directory_symlink(outside, project.folder() + "/scene");
    fs::create_directory_symlink(outside, project.folder() + "/resource");

    const Loaded loaded = load(project);
    ASSERT_EQ(loaded.result.status, projecttree::LoadResult::Ok);
    EXPECT_EQ(loaded.rows(),
              "Demo\n  ui (red)\n    menu.js (red)\n  out.js\n  in.js\n  main.js\n"
              "  scene\n    a.scene (red)\n  resource\n");
    // The first script is the first one inside the project.
    EXPECT_EQ(loaded.currentFile, qs(project.folder() + "/in.js"));
    QStandardItem* root = loaded.result.model->item(0);
    for (const QStandardItem* item : {root->child(0), root->child(0)->child(0), root->child(4)->child(0)})
        EXPECT_FALSE(projecttree::isTreeItemSafe(item->index())) << item->text().toStdString();
    // A script that is a link to a file outside opens (read-only, in the editor).
    EXPECT_TRUE(projecttree::isTreeItemSafe(root->child(1)->index()));
    EXPECT_TRUE(projecttree::isTreeItemSafe(root->child(2)->index()));
}
