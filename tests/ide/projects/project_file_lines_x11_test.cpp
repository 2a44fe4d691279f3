// The project file as a team shares it, through the main window shown on a private X server: a project made with
// 新建工程, laid out again by a teammate's editor (two blanks, proName first, CR LF); every tree command then changes
// the lines of its own entry and keeps every other byte.
#include <gtest/gtest.h>

#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>
#include <memory>

#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/explorer_commands.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/project_fixture.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window_test.h"

namespace {

class ProjectFileLines : public testsupport::X11WindowTest {
protected:
    void createProject(const QString& name) {
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText(name);
        form->findChild<QTextEdit*>("editPath")->setPlainText(root);
        form->findChild<QPushButton*>("btOk")->click();
    }
    QModelIndex row(const QString& path) {
        return projecttest::treeRow(window->findChild<QTreeView*>("treeViewGc")->model(), path);
    }
    void select(const QString& path) {
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return row(path).isValid(); }, 10000)) << path.toStdString();
        window->explorerCommands().currentTreeIndex = row(path);
    }
    QByteArray gmp() const {
        QFile file(root + "/Fresh/Fresh.gmp");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static QByteArray crlf(const QStringList& lines) { return (lines.join("\r\n") + "\r\n").toUtf8(); }
};

TEST_F(ProjectFileLines, EachTreeCommandChangesOnlyItsOwnEntrysLines) {
    createProject("Fresh");
    ASSERT_EQ(gmp(), R"({"proName":"Fresh","file":{"n":["main.js"]},"scene":{}})");
    // The file 新建工程 writes keeps its one line and its key order.
    select("Fresh");
    answer = "first";
    window->onNewFileAction();
    EXPECT_EQ(gmp(), R"({"proName":"Fresh","file":{"n":["main.js","first.js"]},"scene":{}})");
    // The teammate's commit: the file formatted by their editor, and a folder with a script.
    QStringList lines = {"{",
                         R"(  "proName": "Fresh",)",
                         R"(  "file": {)",
                         R"(    "n": [)",
                         R"(      "ui",)",
                         R"(      "main.js")",
                         R"(    ],)",
                         R"(    "c": {)",
                         R"(      "ui": {)",
                         R"(        "n": [)",
                         R"(          "menu.js")",
                         R"(        ])",
                         R"(      })",
                         R"(    })",
                         R"(  },)",
                         R"(  "scene": {})",
                         "}"};
    QDir().mkpath(root + "/Fresh/ui");
    QFile(root + "/Fresh/ui/menu.js").open(QIODevice::WriteOnly);
    {
        QFile file(root + "/Fresh/Fresh.gmp");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(crlf(lines));
    }

    // 新建 js 文件 at the root: appended, the entry before it takes the comma.
    select("Fresh/ui/menu.js");
    select("Fresh");
    answer = "enemy";
    window->onNewFileAction();
    lines[5] = R"(      "main.js",)";
    lines.insert(6, R"(      "enemy.js")");
    EXPECT_EQ(gmp(), crlf(lines));

    // 新建文件夹: after the leading folder, and its node after the last one.
    select("Fresh");
    answer = "img";
    window->onNewJsFolderAction();
    lines.insert(5, R"(      "img",)");
    lines[14] = R"(      },)";
    lines.insert(15, R"(      "img": {})");
    EXPECT_EQ(gmp(), crlf(lines));

    // 文件重命名 inside the folder: its one line, and no empty "c" for a node that had none.
    select("Fresh/ui/menu.js");
    answer = "title";
    window->changeNameJsFile();
    lines[12] = R"(          "title.js")";
    EXPECT_EQ(gmp(), crlf(lines));

    // 删除: its line goes, and the comma before it.
    select("Fresh/enemy.js");
    window->deleteJsFile();
    lines.removeAt(7);
    lines[6] = R"(      "main.js")";
    EXPECT_EQ(gmp(), crlf(lines));

    // 新建场景: its script at the end of the root's list, the scene's members laid out like the file.
    select("Fresh");
    answer = "level";
    window->onNewSceneFile();
    bool parsed = false;
    window->whenScriptsParsed([&] { parsed = true; });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return parsed; }, 30000));
    lines[6] = R"(      "main.js",)";
    lines.insert(7, R"(      "level.js")");
    lines[lines.size() - 2] = R"(  "scene": {)";
    for (const char* line : {R"(    "name": [)", R"(      "level.scene")", R"(    ],)", R"(    "path": {)",
                             R"(      "level.scene": "level.js")", R"(    })", R"(  })"})
        lines.insert(lines.size() - 1, line);
    EXPECT_EQ(gmp(), crlf(lines));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

}  // namespace
