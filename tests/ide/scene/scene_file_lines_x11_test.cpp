// A scene file as a team shares it, through the main window shown on a private X server: a scene a teammate laid out
// by hand (two blanks, a comment, attributes in their own order) keeps every line but the edited one, session after
// session; a scene that stopped reading or went away is never written, and the panel shows the file and says why.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "tests/support/process.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x11_window_test.h"

namespace {

// The teammate's level.scene.
const QStringList kScene = {R"(<?xml version="1.0" encoding="UTF-8"?>)",
                            "<!-- Level one, laid out by hand -->",
                            "<UI>",
                            R"(  <element type="Scene" name="scene">)",
                            R"(    <attribute name="Name" value="scene"/>)",
                            R"(    <attribute name="Size" value="800 600"/>)",
                            R"(    <element name="title" type="Label">)",
                            R"(      <attribute name="Name" value="title"/>)",
                            R"(      <attribute value="10 20" name="Position"/>)",
                            R"(      <attribute name="Size" value="200 40"/>)",
                            R"(      <attribute name="Text" value="Hi"/>)",
                            "    </element>",
                            "  </element>",
                            "</UI>"};
const int kPositionLine = 8;

QByteArray joined(const QStringList& lines) {
    return (lines.join('\n') + '\n').toUtf8();
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SceneFileLines : public testsupport::X11WindowTest {
protected:
    void SetUp() override {
        // A child session works in its parent's folder.
        const QByteArray given = qgetenv("SCENE_SESSION_FOLDER");
        if (!given.isEmpty()) root = QString::fromUtf8(given);
        X11WindowTest::SetUp();
    }

    // 新建工程 "Fresh" and 新建场景 "level" as a user makes them.
    void createProjectWithScene() {
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText("Fresh");
        form->findChild<QTextEdit*>("editPath")->setPlainText(root);
        form->findChild<QPushButton*>("btOk")->click();
        ASSERT_TRUE(QFileInfo::exists(gmp()));
        answer = "level";
        window->onNewSceneFile();
        bool parsed = false;
        window->whenScriptsParsed([&] { parsed = true; });
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return parsed; }, 30000));
        ASSERT_TRUE(QFileInfo::exists(scenePath()));
    }
    // The scene's tab opened from the project's tree, with the title selected.
    GameScene* openTitle() {
        window->openPro(gmp());
        window->openSceneTab("Fresh/scene/level.scene");
        GameScene* editor = nullptr;
        for (const TabInfo& tab : window->editorTabs().tabList)
            if (auto* sceneTab = dynamic_cast<GameSceneTab*>(tab.scene)) editor = &sceneTab->editor();
        if (!editor || !editor->selectPath("scene/title")) return nullptr;
        return editor;
    }
    // Typed into a field, as a user ends an edit.
    static void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->setText(text);
        emit field->textEdited(text);
        emit field->editingFinished();
    }
    static QString note(GameScene* editor) {
        for (QLabel* label : editor->getWidget()->findChildren<QLabel*>("fieldNote"))
            if (!label->isHidden()) return label->text();
        return QString();
    }
    QString output() const { return window->outputView()->toPlainText(); }
    QString gmp() const { return root + "/Fresh/Fresh.gmp"; }
    QString scenePath() const { return root + "/Fresh/scene/level.scene"; }
};

// One session of the IDE in a process of its own: the title's X typed in the panel.
TEST_F(SceneFileLines, SessionOfTheTwoSessionTest) {
    const QString x = QString::fromUtf8(qgetenv("SCENE_SESSION_X"));
    if (x.isEmpty()) GTEST_SKIP() << "started by OneXChangeIsOneLineInTwoSessionsInARow";
    GameScene* editor = openTitle();
    ASSERT_NE(editor, nullptr);
    type(editor->posXEdit, x);
    EXPECT_TRUE(readFile(scenePath()).contains(QString("\"" + x + " 20\"").toUtf8())) << readFile(scenePath()).data();
}

TEST_F(SceneFileLines, OneXChangeIsOneLineInTwoSessionsInARow) {
    createProjectWithScene();
    window.reset();
    QStringList lines = kScene;
    writeFile(scenePath(), joined(lines));
    for (const char* x : {"33", "44"}) {
        SCOPED_TRACE(x);
        testsupport::ProcessOptions options;
        options.env = {
            {"CORVEX_TEST_KEEP_DISPLAY", "1"}, {"SCENE_SESSION_FOLDER", root.toStdString()}, {"SCENE_SESSION_X", x}};
        const testsupport::ProcessResult session = testsupport::runProcess(
            {"/proc/self/exe", "--gtest_filter=SceneFileLines.SessionOfTheTwoSessionTest"}, options);
        ASSERT_EQ(session.exitCode, 0) << "signal " << session.signal << "\n" << session.out << session.err;
        ASSERT_NE(session.out.find("[  PASSED  ] 1 test"), std::string::npos) << session.out;
        lines[kPositionLine] = QString(R"(      <attribute value="%1 20" name="Position"/>)").arg(x);
        EXPECT_EQ(readFile(scenePath()), joined(lines));
    }
}

TEST_F(SceneFileLines, AConflictedOrRemovedSceneIsNotWrittenAndThePanelSaysWhy) {
    createProjectWithScene();
    writeFile(scenePath(), joined(kScene));
    GameScene* editor = openTitle();
    ASSERT_NE(editor, nullptr);
    QWidget* preview = editor->elementIndex.value("scene/title").preview;
    ASSERT_NE(preview, nullptr);
    const QPoint shown = preview->pos();

    // A merge left conflict markers: the typed X is not written, the field shows the file's, the panel says why.
    QStringList conflicted = kScene;
    conflicted.insert(kPositionLine, "<<<<<<< HEAD");
    conflicted.insert(kPositionLine + 2, "=======");
    conflicted.insert(kPositionLine + 3, R"(      <attribute value="70 20" name="Position"/>)");
    conflicted.insert(kPositionLine + 4, ">>>>>>> theirs");
    writeFile(scenePath(), joined(conflicted));
    type(editor->posXEdit, "55");
    EXPECT_EQ(readFile(scenePath()), joined(conflicted));
    EXPECT_EQ(editor->posXEdit->text(), "10");
    EXPECT_EQ(preview->pos(), shown);
    EXPECT_TRUE(note(editor).startsWith("title 的 Position X：未写入：场景文件无法读取（第 9 行"))
        << note(editor).toStdString();

    // Repaired, then removed by a pull: the output says so once, without an edit.
    writeFile(scenePath(), joined(kScene));
    type(editor->posXEdit, "12");
    EXPECT_EQ(note(editor), "");
    ASSERT_TRUE(readFile(scenePath()).contains("value=\"12 20\""));
    QFile::remove(scenePath());
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().contains("已不在磁盘上"); }, 10000))
        << output().toStdString();
    preview = editor->elementIndex.value("scene/title").preview;  // made again when the repaired file was read
    ASSERT_NE(preview, nullptr);
    const QPoint moved = preview->pos();
    type(editor->posXEdit, "66");
    type(editor->posXEdit, "67");
    EXPECT_FALSE(QFileInfo::exists(scenePath()));
    EXPECT_EQ(editor->posXEdit->text(), "12");
    EXPECT_EQ(preview->pos(), moved);
    EXPECT_EQ(note(editor), "title 的 Position X：未写入：场景文件已不在磁盘上");
    EXPECT_EQ(output().count("已不在磁盘上"), 1) << output().toStdString();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
}

}  // namespace
