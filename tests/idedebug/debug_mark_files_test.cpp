// Breakpoint and bookmark files byte for byte, and the breakpoint text in the block "game_debug".
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSharedMemory>
#include <filesystem>

#include "ide/debug/debug_mark_files.h"
#include "ide/debug/shared_block.h"
#include "tests/idescene/qstring_printer.h"
#include "tests/support/temp_dir.h"
#include "ide/platform/ide_platform.h"

namespace {

// These tests check how DebugMarkFiles writes breakpoints and bookmarks for a throwaway project
// folder named "demo", and how breakpoint text reaches a shared block. Project makes the folder,
// points a DebugMarkFiles at it and, unless asked not to, creates a 64-byte block keyed by the
// process id and hands it over. Each test then calls the change or load methods and compares the
// files on disk, the in-memory JSON objects and the block text. Marks are passed as "demo/…"
// paths, and in every output the keys appear without that project prefix.
struct Project {
    testsupport::TempDir dir;
    QString folder = QString::fromStdString(dir.str()) + "/demo";
    // The process id in the key keeps test processes that run side by side from sharing one block.
    QSharedMemory block{QStringLiteral("idedebug_marks_%1").arg(QCoreApplication::applicationPid())};
    DebugMarkFiles marks;

    explicit Project(bool withBlock = true) {
        std::filesystem::create_directories(dir.path() / "demo");
        marks.setProject(folder, "demo");
        if (!withBlock) return;
        // Attaching and then detaching lets Qt release a segment left under the same key by an
        // earlier run, so the create below does not fail on it.
        if (block.attach()) block.detach();
        EXPECT_TRUE(ideplatform::createSharedBlock(block, block.key(), 64)) << block.errorString().toStdString();
        marks.setDebugMemory(&block);
    }
    std::string file(const char* name) const { return testsupport::readFile(dir.path() / "demo" / name); }
    // The block is read under its lock, the same way the writer side would guard it.
    QByteArray blockText() {
        block.lock();
        const QByteArray text = sharedblock::readText(block);
        block.unlock();
        return text;
    }
};

}  // namespace

TEST(DebugMarkFiles, BreakpointFileAndBlock) {
    Project p;
    p.marks.debugChange("demo/main.js", {3, 17});
    p.marks.debugChange("demo/scene/Start.js", {40});
    const std::string both = "{\n    \"main.js\": \"3,17\",\n    \"scene/Start.js\": \"40\"\n}\n\n";
    EXPECT_EQ(p.file("debug"), both);
    // The block gets exactly the same bytes as the file; this 55-byte text fits in the 64-byte
    // block.
    EXPECT_EQ(p.blockText().toStdString(), both);

    p.marks.debugChange("demo/main.js", {});  // the last breakpoint removed keeps the member
    EXPECT_EQ(p.file("debug"), "{\n    \"main.js\": \"\",\n    \"scene/Start.js\": \"40\"\n}\n\n");

    // A text the block cannot hold is not cut into broken JSON.
    p.marks.debugChange("demo/a-file-with-a-rather-long-name.js", {1, 2, 3});
    // With a third, long-named member the text no longer fits, and the block is left empty rather
    // than holding a truncated prefix.
    EXPECT_EQ(p.blockText(), "");

    p.marks.deleteAllBreakpoints();
    // Clearing everything leaves a file holding only a newline, not an empty JSON object.
    EXPECT_EQ(p.file("debug"), "\n");
    EXPECT_TRUE(p.marks.debugJson.isEmpty());
    EXPECT_EQ(p.blockText(), "");
}

TEST(DebugMarkFiles, LoadingCopiesTheFileTextAsReadIntoTheBlock) {
    Project p;
    p.dir.write("demo/debug", "{\"main.js\":\"4\"}");
    p.marks.loadDebugFile();
    EXPECT_EQ(p.marks.debugJson.value("main.js").toString(), "4");
    EXPECT_EQ(p.blockText(), "{\"main.js\":\"4\"}");

    // Text that is not JSON still goes into the block unchanged, while the parsed object stays
    // empty.
    p.dir.write("demo/debug", "not json");  // the block still gets the text; the object starts empty
    p.marks.loadDebugFile();
    EXPECT_TRUE(p.marks.debugJson.isEmpty());
    EXPECT_EQ(p.blockText(), "not json");

    // With no file at all, loading leaves the object empty and raises no error.
    std::filesystem::remove(p.dir.path() / "demo/debug");
    p.marks.loadDebugFile();
    EXPECT_TRUE(p.marks.debugJson.isEmpty());
}

TEST(DebugMarkFiles, BookmarkFile) {
    Project p(false);  // bookmarks never reach a block
    p.marks.bookMarkChange("demo/main.js", 12, true);
    // Adding the same line twice leaves a single "main.js,12" entry in "arr" and a single ",12" in
    // "data".
    p.marks.bookMarkChange("demo/main.js", 12, true);  // twice adds once
    EXPECT_EQ(p.file("bookmark"),
              "{\n    \"arr\": [\n        \"main.js,12\"\n    ],\n    \"data\": {\n        \"main.js\": \",12\"\n"
              "    }\n}\n\n");
    p.marks.bookMarkChange("demo/main.js", 30, true);
    p.marks.bookMarkChange("demo/main.js", 12, false);
    EXPECT_EQ(p.file("bookmark"),
              "{\n    \"arr\": [\n        \"main.js,30\"\n    ],\n    \"data\": {\n        \"main.js\": \",30\"\n"
              "    }\n}\n\n");
    // Removing the last bookmark empties "arr" but keeps "main.js" in "data" with an empty string.
    p.marks.bookMarkChange("demo/main.js", 30, false);
    EXPECT_EQ(p.file("bookmark"),
              "{\n    \"arr\": [\n    ],\n    \"data\": {\n        \"main.js\": \"\"\n    }\n}\n\n");

    DebugMarkFiles other;
    other.setProject(p.folder, "demo");
    other.loadBookMarkFile();
    // A fresh object that loads the written file gets back an equal object, so the file
    // round-trips.
    EXPECT_EQ(other.bookMarkJson, p.marks.bookMarkJson);
}

TEST(DebugMarkFiles, AnUnwritableFileStillChangesTheObjectAndBlock) {
    Project p;
    // A directory at the path of the "debug" file makes the write fail.
    std::filesystem::create_directories(p.dir.path() / "demo/debug");  // a folder where the file must go
    p.marks.debugChange("demo/main.js", {5});
    EXPECT_EQ(p.marks.debugJson.value("main.js").toString(), "5");
    EXPECT_EQ(p.blockText(), "{\n    \"main.js\": \"5\"\n}\n\n");
}
