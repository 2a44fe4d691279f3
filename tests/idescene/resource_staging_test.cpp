// Resource staging into the Data folder of a temporary application folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <filesystem>

#include "ide/scene/resource_staging.h"
#include "tests/idescene/qstring_printer.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Every entry below the folder, relative, sorted; links are listed as "name -> target" and never entered.
QStringList tree(const QString& folder) {
    QStringList entries;
    // Hidden and System keep dot files and special entries in the comparison; without
    // QDirIterator::FollowSymlinks, a linked folder is listed but not entered.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = QDir(folder).relativeFilePath(path);
        // symLinkTarget gives the absolute target, which is why the tests build the expected text
        // from the full outside path.
        if (info.isSymLink()) entry += " -> " + info.symLinkTarget();
        entries << entry;
    }
    // Iteration order is not fixed; after sorting, "ui" comes just before "ui/b.png".
    entries.sort();
    return entries;
}

// Members are initialised in declaration order: root needs dir, and staging's callback appends to
// lines, so both exist before staging is built. Each staging message ends up in lines for the
// tests to compare.
struct Fixture {
    testsupport::TempDir dir;
    QString root = QString::fromStdString(dir.str());
    QStringList lines;
    ResourceStaging staging{root + "/app", [this](const QString& line) { lines << line; }};

    ResourceStaging::Project project(const QString& name, const QJsonObject& json = {}) {
        // The default empty json lists no scenes, so in these tests only resources are staged and
        // only one line is logged.
        return {root + "/projects", name, json};
    }
};

}  // namespace

TEST(ResourceStaging, DataHoldsExactlyTheLastProjectsResources) {
    Fixture f;
    f.dir.write("projects/A/resource/old.png", "old");
    f.dir.write("projects/B/resource/a.png", "a");
    f.dir.write("projects/B/resource/ui/b.png", "b");
    f.staging.stageResources(f.project("A"));
    // Each call gives Data the current project's resources; B's staging then removes A's old.png.
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"old.png"}));
    f.staging.stageResources(f.project("B"));
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png", "ui", "ui/b.png"}));
    f.staging.stageResources(f.project("B"));  // twice gives the same as once
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png", "ui", "ui/b.png"}));
    EXPECT_EQ(testsupport::readFile(f.dir.path() / "app/Data/ui/b.png"), "b");
    // One progress line is logged per call, however much was copied.
    EXPECT_EQ(f.lines, QStringList({"正在整理资源文件", "正在整理资源文件", "正在整理资源文件"}));
}

TEST(ResourceStaging, WithoutOrWithAnEmptyResourceFolderDataIsEmptyAndScenesStillCompile) {
    // A fresh Fixture for each case: no resource folder at all, then an empty one.
    for (const bool emptyFolder : {false, true}) {
        Fixture f;
        f.dir.write("app/Data/stale.png", "x");
        f.dir.write("projects/P/scene/main.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
        if (emptyFolder) fs::create_directories(f.dir.path() / "projects/P/resource");
        // The scene listed under "scene"/"name" is parsed after the resources, which adds the
        // second logged line and writes main.js beside main.scene.
        const QJsonObject json{{"scene", QJsonObject{{"name", QJsonArray{"main.scene"}}}}};
        f.staging.stageResources(f.project("P", json));
        EXPECT_TRUE(QFileInfo(f.root + "/app/Data").isDir());
        // The stale file has been removed, and no resource replaces it.
        EXPECT_EQ(tree(f.root + "/app/Data"), QStringList());
        EXPECT_TRUE(QFile::exists(f.root + "/projects/P/scene/main.js"));
        EXPECT_EQ(f.lines, QStringList({"正在整理资源文件", "正在解析main.scene"}));
    }
}

TEST(ResourceStaging, LinksAreNeverFollowed) {
    Fixture f;
    f.dir.write("outside/keep.txt", "keep");
    f.dir.write("outside/sub/deep.txt", "deep");
    const fs::path outside = f.dir.path() / "outside";
    fs::create_directories(f.dir.path() / "app/Data");
    // Links already inside Data have to be removed as links; the reads of outside below check that
    // their targets survive.
    fs::create_directory_symlink(outside, f.dir.path() / "app/Data/linked");
    fs::create_symlink(outside / "keep.txt", f.dir.path() / "app/Data/file-link");
    f.dir.write("projects/P/resource/a.png", "a");
    // A link in the resource folder is copied as a link, not as the files below it, as the
    // expected tree entry "shared -> ..." shows.
    fs::create_directory_symlink(outside / "sub", f.dir.path() / "projects/P/resource/shared");

    f.staging.stageResources(f.project("P"));
    EXPECT_EQ(testsupport::readFile(outside / "keep.txt"), "keep");
    EXPECT_EQ(testsupport::readFile(outside / "sub/deep.txt"), "deep");
    EXPECT_EQ(tree(f.root + "/app/Data"),
              QStringList({"a.png", "shared -> " + QString::fromStdString((outside / "sub").string())}));

    // Staging again removes the copied link, not what it points at.
    f.staging.stageResources(f.project("P"));
    EXPECT_EQ(testsupport::readFile(outside / "sub/deep.txt"), "deep");
}

TEST(ResourceStaging, DataAsALinkIsReplacedByAFolder) {
    Fixture f;
    f.dir.write("outside/keep.txt", "keep");
    fs::create_directories(f.dir.path() / "app");
    // When Data is itself a link, it is replaced by a real folder; a.png must not land in the
    // folder it pointed at.
    fs::create_directory_symlink(f.dir.path() / "outside", f.dir.path() / "app/Data");
    f.dir.write("projects/P/resource/a.png", "a");
    f.staging.stageResources(f.project("P"));
    EXPECT_FALSE(QFileInfo(f.root + "/app/Data").isSymLink());
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png"}));
    EXPECT_EQ(tree(f.root + "/outside"), QStringList({"keep.txt"}));
}

TEST(ResourceStaging, RefusedWhileAnExportRuns) {
    Fixture f;
    f.dir.write("app/Data/exported.png", "x");
    f.dir.write("projects/P/resource/a.png", "a");
    // true here marks an export as running: Data is left exactly as it was, and the single logged
    // line is the warning.
    f.staging.stageResources(f.project("P"), true);
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"exported.png"}));
    ASSERT_EQ(f.lines.size(), 1);
    EXPECT_TRUE(f.lines[0].contains("警告"));
}

TEST(ResourceStaging, AnUncreatableDataFolderCopiesNothingButScenesStillCompile) {
    Fixture f;
    // A plain file where Data must go blocks the folder; staging leaves the file's content as is
    // and still compiles scenes.
    f.dir.write("app/Data", "a file where the folder must go");
    f.dir.write("projects/P/resource/a.png", "a");
    f.dir.write("projects/P/scene/main.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
    const QJsonObject json{{"scene", QJsonObject{{"name", QJsonArray{"main.scene"}}}}};
    f.staging.stageResources(f.project("P", json));
    EXPECT_EQ(testsupport::readFile(f.dir.path() / "app/Data"), "a file where the folder must go");
    EXPECT_TRUE(QFile::exists(f.root + "/projects/P/scene/main.js"));
}
