// A scene tab of the main window and its files on disk: the scene file changed outside the IDE, and the fonts and
// pictures its previews show going and coming back.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/scene/border_image.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/project_fixture.h"
#include "tests/support/qt_wait.h"

using namespace sceneeditortest;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QString attrs(const QStringList& pairs) {
    QString text;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        text += "<attribute name=\"" + pairs.at(i) + "\" value=\"" + pairs.at(i + 1) + "\"/>";
    return text;
}

// A scene file in the editor's own layout: the scene element holding a label "title" and the given lines, each line
// ended by eol.
QByteArray sceneText(const QString& position, const QString& text, const QString& fontSize, const QStringList& more,
                     const QByteArray& eol) {
    QStringList lines = {R"(<?xml version="1.0" encoding="UTF-8"?>)",
                         "<UI>",
                         R"(    <element type="Scene" name="scene">)",
                         R"(        <attribute name="Name" value="scene"/>)",
                         R"(        <attribute name="Size" value="800 600"/>)",
                         R"(        <element type="Label" name="title">)",
                         R"(            <attribute name="Name" value="title"/>)",
                         R"(            <attribute name="Size" value="200 40"/>)",
                         R"(            <attribute name="Position" value=")" + position + R"("/>)",
                         R"(            <attribute name="Text" value=")" + text + R"("/>)",
                         R"(            <attribute name="FontSize" value=")" + fontSize + R"("/>)",
                         "        </element>"};
    lines << more << "    </element>"
          << "</UI>";
    return (lines.join(QString::fromLatin1(eol)) + QString::fromLatin1(eol)).toUtf8();
}

const QStringList kHint = {R"(        <element type="Sprite" name="hint">)",
                           R"(            <attribute name="Name" value="hint"/>)", "        </element>"};

// A project made in the main window with one scene, scene/Main.scene, open in a tab.
class SceneTab : public ::testing::Test {
protected:
    void SetUp() override {
        project = std::make_unique<projecttest::ProjectDir>(
            R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{"name":["Main.scene"],"path":{}}})");
        project->file("main.js", "");
        root = QString::fromStdString(project->folder());
        QDir().mkpath(root + "/resource");
        QDir().mkpath(root + "/scene");
        scenePath = root + "/scene/Main.scene";
    }
    void open(const QByteArray& scene) {
        writeFile(scenePath, scene);
        window = std::make_unique<MainWindow>();
        window->resize(1200, 800);
        window->openPro(project->gmp());
        window->openSceneTab("Demo/scene/Main.scene");
        EditorTabs& tabs = window->editorTabs();
        ASSERT_EQ(tabs.tabList.size(), 2);
        auto* tab = dynamic_cast<GameSceneTab*>(tabs.tabList.at(1).scene);
        ASSERT_NE(tab, nullptr);
        editor = &tab->editor();
    }
    void TearDown() override {
        window.reset();
        project.reset();
    }

    template <class T>
    T* preview(const QString& path) {
        return qobject_cast<T*>(editor->elementIndex.value(path).preview);
    }

    std::unique_ptr<projecttest::ProjectDir> project;
    std::unique_ptr<MainWindow> window;
    GameScene* editor = nullptr;
    QString root, scenePath;
};

// Fonts and pictures removed and copied back (as a checkout does), and one that was missing at open: the previews
// show each file as it is on disk, without any edit.
TEST_F(SceneTab, PreviewsFollowFontsAndPicturesThatGoAndComeBack) {
    QDir().mkpath(root + "/resource/fonts");
    const QString font = root + "/resource/fonts/f.ttf", picture = root + "/resource/p.png",
                  late = root + "/resource/late.png";
    ASSERT_TRUE(QFile::copy(kDejaVu, font));
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    open(sceneXml("<element type=\"Label\" name=\"l\">" +
                  attrs({"Size", "200 40", "Text", "Hi", "Font", "fonts/f.ttf", "FontSize", "20"}) +
                  "</element><element type=\"Sprite\" name=\"s\">" + attrs({"Size", "4 4", "Texture", "p.png"}) +
                  "</element><element type=\"Sprite\" name=\"t\">" + attrs({"Size", "4 4", "Texture", "late.png"}) +
                  "</element>"));
    auto* label = preview<QLabel>("scene/l");
    auto* sprite = preview<BorderImage>("scene/s");
    auto* lateSprite = preview<BorderImage>("scene/t");
    ASSERT_TRUE(label && sprite && lateSprite);
    EXPECT_EQ(label->font().family(), "DejaVu Sans");
    EXPECT_TRUE(sprite->hasImage);
    EXPECT_FALSE(lateSprite->hasImage);

    // Gone, the font's folder too.
    QDir(root + "/resource/fonts").removeRecursively();
    QFile::remove(picture);
    EXPECT_TRUE(
        testsupport::processEventsUntil([&] { return !sprite->hasImage && label->font().pixelSize() == 1; }, 5000));

    // Back, and the missing picture appears.
    QDir().mkpath(root + "/resource/fonts");
    ASSERT_TRUE(QFile::copy(kDejaVu, font));
    ASSERT_TRUE(red.save(picture));
    ASSERT_TRUE(red.save(late));
    EXPECT_TRUE(testsupport::processEventsUntil(
        [&] { return sprite->hasImage && lateSprite->hasImage && label->font().family() == "DejaVu Sans"; }, 5000))
        << sprite->hasImage << lateSprite->hasImage << label->font().family().toStdString();
    EXPECT_EQ(label->font().pixelSize(), 20);
}

// A pull moved and retitled the label and added a node while the scene is open; an edit made before the IDE looked
// applies to the file as it is now: only the edited value changes, CR LF stays.
TEST_F(SceneTab, AnEditAppliesToTheSceneFileAsItIsOnDisk) {
    open(sceneText("10 10", "Old", "12", {}, "\n"));
    const QByteArray pulled = sceneText("50 60", "New", "12", kHint, "\r\n");
    writeFile(scenePath, pulled);
    ASSERT_TRUE(editor->selectPath("scene/title"));
    type(editor->fontSizeEdit, "30");
    EXPECT_EQ(readFile(scenePath), sceneText("50 60", "New", "30", kHint, "\r\n"));
    EXPECT_TRUE(treeLines(*editor).contains("  hint")) << treeLines(*editor).join("|").toStdString();
    EXPECT_EQ(editor->textEdit->text(), "New");
    EXPECT_TRUE(
        window->outputView()->toPlainText().contains("场景文件 " + scenePath + " 已在 IDE 之外修改，已重新读入"));
}

// The tab follows its file: a change on disk is reread and shown with a line; the file keeps its byte-order mark and
// CR LF through an edit, and an edit that changes no value writes nothing.
TEST_F(SceneTab, TheTabFollowsItsFileAndKeepsItsForm) {
    const QByteArray mark = "\xEF\xBB\xBF";
    open(mark + sceneText("10 10", "Old", "12", {}, "\r\n"));
    ASSERT_TRUE(editor->selectPath("scene/title"));
    auto* label = preview<QLabel>("scene/title");
    ASSERT_NE(label, nullptr);
    writeFile(scenePath, mark + sceneText("50 60", "New", "12", kHint, "\r\n"));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return treeLines(*editor).contains("  hint"); }, 10000));
    label = preview<QLabel>("scene/title");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(editor->posXEdit->text(), "50");
    EXPECT_EQ(editor->textEdit->text(), "New");
    EXPECT_TRUE(
        window->outputView()->toPlainText().contains("场景文件 " + scenePath + " 已在 IDE 之外修改，已重新读入"));

    type(editor->textEdit, "Newer");
    EXPECT_EQ(readFile(scenePath), mark + sceneText("50 60", "Newer", "12", kHint, "\r\n"));
    // The same value again: no write, the file keeps its time.
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(scenePath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(earlier, QFileDevice::FileModificationTime));
    }
    type(editor->fontSizeEdit, "12");
    EXPECT_EQ(QFileInfo(scenePath).lastModified(), earlier);
    // Our own writes are no outside change.
    EXPECT_EQ(window->outputView()->toPlainText().count("已在 IDE 之外修改"), 1);
}

}  // namespace
