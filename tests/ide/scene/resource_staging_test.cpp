// Resource staging into the Data folder of a temporary application folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <vector>

#include "formats/project/ProMgr.h"
#include "ide/scene/resource_staging.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/without_file_override.h"

namespace fs = std::filesystem;

namespace {

// Every entry below the folder, relative, sorted; links are listed as "name -> target" and never entered.
QStringList tree(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        QString entry = QDir(folder).relativeFilePath(path);
        if (info.isSymLink()) entry += " -> " + info.symLinkTarget();
        entries << entry;
    }
    entries.sort();
    return entries;
}

struct Fixture {
    testsupport::TempDir dir;
    QString root = QString::fromStdString(dir.str());
    QStringList lines;
    ResourceStaging staging{root + "/app", [this](const QString& line) { lines << line; }};

    ResourceStaging::Project project(const QString& name, const QJsonObject& json = {}) {
        return {{name, root + "/projects", name}, json};
    }
};

}  // namespace

TEST(ResourceStaging, DataHoldsExactlyTheLastProjectsResources) {
    Fixture f;
    f.dir.write("projects/A/resource/old.png", "old");
    f.dir.write("projects/B/resource/a.png", "a");
    f.dir.write("projects/B/resource/ui/b.png", "b");
    f.staging.stageResources(f.project("A"));
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"old.png"}));
    f.staging.stageResources(f.project("B"));
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png", "ui", "ui/b.png"}));
    f.staging.stageResources(f.project("B"));  // twice gives the same as once
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png", "ui", "ui/b.png"}));
    EXPECT_EQ(testsupport::readFile(f.dir.path() / "app/Data/ui/b.png"), "b");
    EXPECT_EQ(f.lines, QStringList({"正在整理资源文件", "正在整理资源文件", "正在整理资源文件"}));
}

TEST(ResourceStaging, WithoutOrWithAnEmptyResourceFolderDataIsEmptyAndScenesStillCompile) {
    for (const bool emptyFolder : {false, true}) {
        Fixture f;
        f.dir.write("app/Data/stale.png", "x");
        f.dir.write("projects/P/scene/main.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
        if (emptyFolder) fs::create_directories(f.dir.path() / "projects/P/resource");
        const QJsonObject json{{"scene", QJsonObject{{"name", QJsonArray{"main.scene"}}}}};
        f.staging.stageResources(f.project("P", json));
        EXPECT_TRUE(QFileInfo(f.root + "/app/Data").isDir());
        EXPECT_EQ(tree(f.root + "/app/Data"), QStringList());
        EXPECT_TRUE(QFile::exists(f.root + "/projects/P/scene/main.js"));
        EXPECT_EQ(f.lines, QStringList({"正在整理资源文件", "正在解析main.scene"}));
    }
}

// Data never holds a link: one into the project is copied as what it points to, one out of it is refused with an
// error line and fails the staging. Links in the old Data are removed themselves.
TEST(ResourceStaging, DataHoldsNoLinksAndNothingFromOutsideTheProject) {
    Fixture f;
    f.dir.write("outside/keep.txt", "keep");
    f.dir.write("outside/sub/deep.txt", "deep");
    const fs::path outside = f.dir.path() / "outside";
    fs::create_directories(f.dir.path() / "app/Data");
    fs::create_directory_symlink(outside, f.dir.path() / "app/Data/linked");
    fs::create_symlink(outside / "keep.txt", f.dir.path() / "app/Data/file-link");
    f.dir.write("projects/P/resource/a.png", "a");
    f.dir.write("projects/P/lib/in.txt", "in");
    fs::create_symlink("../lib/in.txt", f.dir.path() / "projects/P/resource/in.txt");

    EXPECT_TRUE(f.staging.stageResources(f.project("P")));
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png", "in.txt"}));
    EXPECT_EQ(testsupport::readFile(f.dir.path() / "app/Data/in.txt"), "in");
    EXPECT_EQ(tree(f.root + "/outside"), QStringList({"keep.txt", "sub", "sub/deep.txt"}));

    fs::create_directory_symlink(outside / "sub", f.dir.path() / "projects/P/resource/shared");
    f.lines.clear();
    EXPECT_FALSE(f.staging.stageResources(f.project("P")));
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png", "in.txt"}));
    EXPECT_TRUE(f.lines.filter("错误").join("\n").contains("shared")) << f.lines.join("\n").toStdString();
    EXPECT_EQ(testsupport::readFile(outside / "sub/deep.txt"), "deep");

    // A resource folder that is itself a link out of the project is not staged at all.
    fs::remove_all(f.dir.path() / "projects/P/resource");
    fs::create_directory_symlink(outside, f.dir.path() / "projects/P/resource");
    EXPECT_FALSE(f.staging.stageResources(f.project("P")));
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList());
}

// A link among the parent folders of the project or of the programs' folder is the user's own: staging works.
TEST(ResourceStaging, LinkedParentFoldersStageEveryResource) {
    Fixture f;
    f.dir.write("real/projects/P/resource/ui/b.png", "b");
    f.dir.write("real/app/Data/stale.png", "old");
    fs::create_directory_symlink(f.dir.path() / "real", f.dir.path() / "home");
    const QString home = f.root + "/home";
    ResourceStaging staging{home + "/app", [&f](const QString& line) { f.lines << line; }};
    EXPECT_TRUE(staging.stageResources({{"P", home + "/projects", "P"}, {}}));
    EXPECT_EQ(tree(f.root + "/real/app/Data"), QStringList({"ui", "ui/b.png"}));
    EXPECT_TRUE(f.lines.filter("错误").isEmpty()) << f.lines.join("\n").toStdString();
}

TEST(ResourceStaging, DataAsALinkIsReplacedByAFolder) {
    Fixture f;
    f.dir.write("outside/keep.txt", "keep");
    fs::create_directories(f.dir.path() / "app");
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
    f.staging.stageResources(f.project("P"), true);
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"exported.png"}));
    ASSERT_EQ(f.lines.size(), 1);
    EXPECT_TRUE(f.lines[0].contains("警告"));
}

TEST(ResourceStaging, AnUncreatableDataFolderCopiesNothingButScenesStillCompile) {
    Fixture f;
    f.dir.write("app/Data", "a file where the folder must go");
    f.dir.write("projects/P/resource/a.png", "a");
    f.dir.write("projects/P/scene/main.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
    const QJsonObject json{{"scene", QJsonObject{{"name", QJsonArray{"main.scene"}}}}};
    EXPECT_FALSE(f.staging.stageResources(f.project("P", json)));
    EXPECT_EQ(testsupport::readFile(f.dir.path() / "app/Data"), "a file where the folder must go");
    EXPECT_TRUE(QFile::exists(f.root + "/projects/P/scene/main.js"));
    EXPECT_TRUE(f.lines.contains("错误：无法创建资源目录 " + f.root + "/app/Data（" + std::strerror(EEXIST) + "）"))
        << f.lines.join("\n").toStdString();
}

// A resource this user may not read (a teammate's 0600 file): its line and the staging's own say the system's reason,
// and the readable ones are staged.
TEST(ResourceStaging, AnUnreadableResourceIsNamedWithTheSystemsReason) {
    Fixture f;
    f.dir.write("projects/P/resource/a.png", "a");
    f.dir.write("projects/P/resource/tile.png", "t");
    fs::permissions(f.dir.path() / "projects/P/resource/tile.png", fs::perms::none);
    {
        testsupport::WithoutFileOverride asAUser;
        EXPECT_FALSE(f.staging.stageResources(f.project("P")));
    }
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png"}));
    EXPECT_EQ(f.lines, QStringList({"正在整理资源文件",
                                    "错误：文件复制失败 " + f.root + "/projects/P/resource/tile.png（" +
                                        std::strerror(EACCES) + "）",
                                    "错误：资源文件复制失败：1 个文件未能复制（原因见上）"}));
}

// A compiled scene script whose bytes stay the same is not written again: its time and inode stay, and an edited
// scene rewrites only its own script.
TEST(ResourceStaging, OnlyChangedSceneScriptsAreWritten) {
    Fixture f;
    f.dir.write("projects/P/scene/a.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
    f.dir.write("projects/P/scene/b.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
    const QJsonObject json{{"scene", QJsonObject{{"name", QJsonArray{"a.scene", "b.scene"}}}}};
    ASSERT_TRUE(f.staging.stageResources(f.project("P", json)));
    const fs::path a = f.dir.path() / "projects/P/scene/a.js", b = f.dir.path() / "projects/P/scene/b.js";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(a, old);
    fs::last_write_time(b, old);
    const std::string compiled = testsupport::readFile(a);
    f.dir.write("projects/P/scene/b.scene",
                "<UI><element type=\"Scene\" name=\"scene\">"
                "<attribute name=\"Color\" value=\"#ff0000\"/></element></UI>");
    ASSERT_TRUE(f.staging.stageResources(f.project("P", json)));
    EXPECT_EQ(fs::last_write_time(a), old);
    EXPECT_EQ(testsupport::readFile(a), compiled);
    EXPECT_NE(fs::last_write_time(b), old);
    EXPECT_TRUE(QString::fromStdString(testsupport::readFile(b)).contains("setColor"));
}

// A listed script larger on disk than the game can hold: the staging of a run refuses it with the very line an
// export's load gives, before "Data" or any scene is touched. One the editor cannot open but the game runs is staged.
TEST(ResourceStaging, AScriptTooLargeForTheGameIsRefusedWithTheExportsLine) {
    Fixture f;
    f.dir.write("app/Data/kept.png", "x");
    f.dir.write("projects/P/P.gmp", R"({"proName":"P","file":{"n":["src","main.js"],"c":{"src":{"n":["big.js"]}}}})");
    f.dir.write("projects/P/main.js", "log(1);\n");
    f.dir.write("projects/P/src/big.js", "");
    fs::resize_file(f.dir.path() / "projects/P/src/big.js", std::uintmax_t{ProMgr::kMaxScriptLength} + 1);
    const QJsonObject json =
        QJsonDocument::fromJson(R"({"file":{"n":["src","main.js"],"c":{"src":{"n":["big.js"]}}}})").object();
    EXPECT_FALSE(f.staging.stageResources(f.project("P", json)));
    ProMgr load;
    load.loadPro(f.root + "/projects/P/P.gmp");
    ASSERT_FALSE(load.getFailure().isEmpty());
    EXPECT_EQ(f.lines, QStringList({"正在整理资源文件", load.getFailure()}));
    EXPECT_TRUE(load.getFailure().contains("P/src/big.js")) << load.getFailure().toStdString();
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"kept.png"}));

    // At the limit it is the load's to read; beyond the editor's 32 MB the staging goes on.
    fs::resize_file(f.dir.path() / "projects/P/src/big.js", std::uintmax_t{ProMgr::kMaxScriptLength});
    EXPECT_EQ(ProMgr::oversizedScript(f.root + "/projects/P", json.value("file").toObject()), QString());
    fs::resize_file(f.dir.path() / "projects/P/src/big.js", (32u << 20) + 1);
    f.lines.clear();
    EXPECT_TRUE(f.staging.stageResources(f.project("P", json))) << f.lines.join("\n").toStdString();
}

// In the background the lines and then the result reach the caller's thread; the staging itself runs on another.
TEST(ResourceStaging, InTheBackgroundTheLinesAndTheResultComeToTheCallersThread) {
    Fixture f;
    f.dir.write("projects/P/resource/a.png", "a");
    f.dir.write("projects/P/scene/main.scene", "<UI><element type=\"Scene\" name=\"scene\"/></UI>");
    const QJsonObject json{{"scene", QJsonObject{{"name", QJsonArray{"main.scene"}}}}};
    QObject context;
    std::vector<bool> results;
    QStringList order;
    Qt::HANDLE logThread = nullptr;
    ResourceStaging staging{f.root + "/app", [&](const QString& line) {
                                order << line;
                                logThread = QThread::currentThreadId();
                            }};
    staging.stageInBackground(f.project("P", json), false, &context, [&](bool staged) {
        results.push_back(staged);
        order << "done";
    });
    // Refused: the second one's error comes after the first one's result.
    staging.stageInBackground(f.project("P", json), true, &context, [&](bool staged) { results.push_back(staged); });
    QDeadlineTimer deadline(30000);
    while (results.size() < 2 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(results, std::vector<bool>({true, false}));
    EXPECT_EQ(order,
              QStringList({"正在整理资源文件", "正在解析main.scene", "done", "警告：导出正在进行，资源文件未整理"}));
    EXPECT_EQ(logThread, QThread::currentThreadId());
    EXPECT_EQ(tree(f.root + "/app/Data"), QStringList({"a.png"}));

    // A context gone before the end hears nothing more.
    bool heard = false;
    {
        QObject gone;
        staging.stageInBackground(f.project("P", json), false, &gone, [&](bool) { heard = true; });
    }
    bool after = false;
    staging.stageInBackground(f.project("P", json), false, &context, [&](bool) { after = true; });
    while (!after && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(after);
    EXPECT_FALSE(heard);
}
