// Breakpoint and bookmark files byte for byte, the breakpoint text in the block "game_debug", the marks a new editor
// starts with and the bookmark walk.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QSharedMemory>
#include <QSignalSpy>
#include <filesystem>

#include "ide/debug/breakpoint_block.h"
#include "ide/debug/debug_mark_files.h"
#include "ide/debug/line_map.h"
#include "ide/platform/ide_platform.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/temp_dir.h"

namespace {

struct Project {
    testsupport::TempDir dir;
    projectfile::Location location{"demo", QString::fromStdString(dir.str()), "demo"};
    QString folder = location.folder();
    QSharedMemory block{QStringLiteral("idedebug_marks_%1").arg(QCoreApplication::applicationPid())};
    DebugMarkFiles marks;
    BreakpointBlock channel;

    explicit Project(bool withBlock = true) {
        std::filesystem::create_directories(dir.path() / "demo");
        marks.setProject(location);
        QObject::connect(&marks, &DebugMarkFiles::breakpointsChanged, &channel, &BreakpointBlock::write);
        if (!withBlock) return;
        EXPECT_TRUE(ideplatform::createSharedBlock(block, block.key(), 64)) << block.errorString().toStdString();
        channel.setMemory(&block);
    }
    std::string file(const char* name) const { return testsupport::readFile(dir.path() / "demo" / name); }
    QByteArray blockText() { return idedebugtest::lockedText(block); }
};

}  // namespace

TEST(DebugMarkFiles, BreakpointFileAndBlock) {
    Project p;
    p.marks.debugChange("demo/main.js", {3, 17});
    p.marks.debugChange("demo/scene/Start.js", {40});
    const std::string both = "{\n    \"main.js\": \"3,17\",\n    \"scene/Start.js\": \"40\"\n}\n\n";
    EXPECT_EQ(p.file("debug"), both);
    EXPECT_EQ(p.blockText().toStdString(), both);

    p.marks.debugChange("demo/main.js", {});  // the last breakpoint removed keeps the member
    EXPECT_EQ(p.file("debug"), "{\n    \"main.js\": \"\",\n    \"scene/Start.js\": \"40\"\n}\n\n");

    // A text the block cannot hold is not cut into broken JSON.
    p.marks.debugChange("demo/a-file-with-a-rather-long-name.js", {1, 2, 3});
    EXPECT_EQ(p.blockText(), "");

    p.marks.debugChange("demo/main.js", {3});
    QSignalSpy cleared(&p.marks, &DebugMarkFiles::breakpointsCleared);
    p.marks.deleteAllBreakpoints();
    EXPECT_EQ(p.file("debug"), "\n");
    EXPECT_TRUE(p.marks.debugJson.isEmpty());
    EXPECT_EQ(p.blockText(), "");
    EXPECT_EQ(cleared.count(), 1);
}

TEST(DebugMarkFiles, LoadingCopiesTheFileTextAsReadIntoTheBlock) {
    Project p;
    p.dir.write("demo/debug", "{\"main.js\":\"4\"}");
    p.marks.loadDebugFile();
    EXPECT_EQ(p.marks.debugJson.value("main.js").toString(), "4");
    EXPECT_EQ(p.blockText(), "{\"main.js\":\"4\"}");

    p.dir.write("demo/debug", "not json");  // the block still gets the text; the object starts empty
    p.marks.loadDebugFile();
    EXPECT_TRUE(p.marks.debugJson.isEmpty());
    EXPECT_EQ(p.blockText(), "not json");

    std::filesystem::remove(p.dir.path() / "demo/debug");
    p.marks.loadDebugFile();
    EXPECT_TRUE(p.marks.debugJson.isEmpty());
}

TEST(DebugMarkFiles, BookmarkFile) {
    Project p(false);  // bookmarks never reach a block
    p.marks.bookMarkChange("demo/main.js", 12, true);
    p.marks.bookMarkChange("demo/main.js", 12, true);  // twice adds once
    EXPECT_EQ(p.file("bookmark"),
              "{\n    \"arr\": [\n        \"main.js,12\"\n    ],\n    \"data\": {\n        \"main.js\": \",12\"\n"
              "    }\n}\n\n");
    p.marks.bookMarkChange("demo/main.js", 30, true);
    p.marks.bookMarkChange("demo/main.js", 12, false);
    EXPECT_EQ(p.file("bookmark"),
              "{\n    \"arr\": [\n        \"main.js,30\"\n    ],\n    \"data\": {\n        \"main.js\": \",30\"\n"
              "    }\n}\n\n");
    p.marks.bookMarkChange("demo/main.js", 30, false);
    EXPECT_EQ(p.file("bookmark"),
              "{\n    \"arr\": [\n    ],\n    \"data\": {\n        \"main.js\": \"\"\n    }\n}\n\n");

    DebugMarkFiles other;
    other.setProject(p.location);
    other.loadBookMarkFile();
    EXPECT_EQ(other.bookMarkJson, p.marks.bookMarkJson);
}

// Bookmarks that moved with their lines take their new numbers in place: all moves at once, the walk order kept,
// other files untouched, a deleted line's bookmark gone and two that met on one line kept once.
TEST(DebugMarkFiles, BookmarksMoveWithTheirLines) {
    Project p(false);
    for (int line : {5, 6, 9, 2}) p.marks.bookMarkChange("demo/main.js", line, true);
    p.marks.bookMarkChange("demo/ui/menu.js", 5, true);
    p.marks.bookMarksMoved("demo/main.js", {5, 6, 9, 2}, {6, 7, 0, 2});
    EXPECT_EQ(p.file("bookmark"),
              "{\n    \"arr\": [\n        \"main.js,6\",\n        \"main.js,7\",\n        \"main.js,2\",\n"
              "        \"ui/menu.js,5\"\n    ],\n    \"data\": {\n        \"main.js\": \",6,7,2\",\n"
              "        \"ui/menu.js\": \",5\"\n    }\n}\n\n");
    p.marks.bookMarksMoved("demo/main.js", {7}, {6});
    EXPECT_EQ(p.marks.bookMarkJson.value("data").toObject().value("main.js").toString(), ",6,2");
    EXPECT_EQ(p.marks.bookMarkJson.value("arr").toArray().size(), 3);
}

TEST(DebugMarkFiles, AnUnwritableFileStillChangesTheObjectAndBlock) {
    Project p;
    std::filesystem::create_directories(p.dir.path() / "demo/debug");  // a folder where the file must go
    p.marks.debugChange("demo/main.js", {5});
    EXPECT_EQ(p.marks.debugJson.value("main.js").toString(), "5");
    EXPECT_EQ(p.blockText(), "{\n    \"main.js\": \"5\"\n}\n\n");
}

// Marks files that are links out of the project are neither read nor written through; a link to a file inside the
// project is used. The editor's own read of the files follows the same rule.
TEST(DebugMarkFiles, LinksOutOfTheProjectAreNeitherReadNorWritten) {
    Project p(false);
    const std::filesystem::path demo = p.dir.path() / "demo";
    p.dir.write("outside/victim", "{\"main.js\":\"7\",\"data\":{\"main.js\":\",7\"}}");
    std::filesystem::create_symlink(p.dir.path() / "outside/victim", demo / "debug");
    std::filesystem::create_symlink("../outside/victim", demo / "bookmark");

    p.marks.loadDebugFile();
    p.marks.loadBookMarkFile();
    EXPECT_TRUE(p.marks.debugJson.isEmpty());
    EXPECT_TRUE(p.marks.bookMarkJson.isEmpty());
    const DebugMarkFiles::FileMarks saved = DebugMarkFiles::savedMarks(p.location, "demo/main.js");
    EXPECT_TRUE(saved.breakpoints.isEmpty());
    EXPECT_TRUE(saved.bookmarks.isEmpty());

    p.marks.debugChange("demo/main.js", {3});
    p.marks.bookMarkChange("demo/main.js", 5, true);
    p.marks.deleteAllBreakpoints();
    EXPECT_EQ(testsupport::readFile(p.dir.path() / "outside/victim"),
              "{\"main.js\":\"7\",\"data\":{\"main.js\":\",7\"}}");

    // Inside the project a link is fine.
    std::filesystem::remove(demo / "debug");
    p.dir.write("demo/marks/debug", "{\"main.js\":\"4\"}");
    std::filesystem::create_symlink("marks/debug", demo / "debug");
    p.marks.loadDebugFile();
    EXPECT_EQ(p.marks.debugJson.value("main.js").toString(), "4");
    EXPECT_EQ(DebugMarkFiles::savedMarks(p.location, "demo/main.js").breakpoints, QVector<int>({4}));
}

// What a new editor of a script starts with: each line of its member once, in file order.
TEST(DebugMarkFiles, SavedMarksOfOneScript) {
    using namespace std::string_literals;
    const struct {
        std::string content;
        const char* tabPath;
        QVector<int> breakpoints;
        QVector<int> bookmarks;
    } cases[] = {
        {R"({"ui/menu.js":"3,,7,3","data":{"ui/menu.js":"9,1"}})", "demo/ui/menu.js", {3, 7}, {9, 1}},
        {R"({"main.js":"3"})", "demo/ui/menu.js", {}, {}},
        {R"(["ui/menu.js"])", "demo/ui/menu.js", {}, {}},
        {R"({"ui/menu.js":"x,4"})", "demo/ui/menu.js", {0, 4}, {}},
        {"{\"ui/menu.js\":\"5\"}\0{\"junk"s, "demo/ui/menu.js", {5}, {}},  // the text ends at a NUL
        {"", "demo/ui/menu.js", {}, {}},
        {R"({"":"5","data":{"":"5"}})", "demo/", {}, {}},
    };
    for (const auto& c : cases) {
        Project p(false);
        p.dir.write("demo/debug", c.content);
        p.dir.write("demo/bookmark", c.content);
        const DebugMarkFiles::FileMarks saved = DebugMarkFiles::savedMarks(p.location, c.tabPath);
        EXPECT_EQ(saved.breakpoints, c.breakpoints) << c.content;
        EXPECT_EQ(saved.bookmarks, c.bookmarks) << c.content;
    }
    Project none(false);
    EXPECT_TRUE(DebugMarkFiles::savedMarks(none.location, "demo/main.js").breakpoints.isEmpty());
}

// F2 walks the bookmark list in order and starts again after the last; an entry without a line is passed over.
TEST(DebugMarkFiles, NextBookmark) {
    Project p(false);
    p.dir.write("demo/bookmark", R"({"arr":["a.js,3","nocomma","ui/menu.js,1"]})");
    p.marks.loadBookMarkFile();
    const struct {
        bool found;
        const char* file;
        int line;
    } steps[] = {{true, "a.js", 3}, {false, "", 0}, {true, "ui/menu.js", 1}, {true, "a.js", 3}};
    for (const auto& step : steps) {
        DebugMarkFiles::Bookmark mark;
        ASSERT_EQ(p.marks.nextBookmark(mark), step.found);
        if (!step.found) continue;
        EXPECT_EQ(mark.file, step.file);
        EXPECT_EQ(mark.line, step.line);
    }
    p.marks.loadBookMarkFile();  // reading the file again starts at the first entry
    DebugMarkFiles::Bookmark mark;
    ASSERT_TRUE(p.marks.nextBookmark(mark));
    EXPECT_EQ(mark.file, "a.js");

    p.marks.bookMarkJson = QJsonObject();
    EXPECT_FALSE(p.marks.nextBookmark(mark));
}

// Lines of a saved script matched to an edited one: unchanged lines keep their match, changed and new lines have none.
TEST(LineMap, MatchesTheLinesBothVersionsHold) {
    const struct {
        const char* name;
        QString from, to;
        QVector<int> forward;  // for lines 1.. of from
    } cases[] = {
        {"same text", "a\nb\nc", "a\nb\nc", {1, 2, 3}},
        {"two lines inserted at the top", "a\nb\nc", "x\ny\na\nb\nc", {3, 4, 5}},
        {"a line removed in the middle", "a\nb\nc", "a\nc", {1, 0, 2}},
        {"a line changed", "a\nb\nc", "a\nB\nc", {1, 0, 3}},
        {"lines moved apart in the middle", "h\na\nb\nc\nt", "h\nb\nq\na\nc\nt", {1, 0, 2, 5, 6}},
        {"repeated lines keep their order", "}\n}\nx", "}\nnew\n}\nx", {1, 3, 4}},
    };
    for (const auto& c : cases) {
        const LineMap map(c.from, c.to);
        for (int line = 1; line <= c.forward.size(); ++line) {
            const int to = c.forward.at(line - 1);
            EXPECT_EQ(map.forward(line), to) << c.name << " line " << line;
            if (to > 0) {
                EXPECT_EQ(map.backward(to), line) << c.name << " line " << line;
            }
        }
        EXPECT_EQ(map.forward(0), 0) << c.name;
        EXPECT_EQ(map.backward(100), 0) << c.name;
    }
}
