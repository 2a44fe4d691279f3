// A scene tab of the main window and its files on disk: the scene file changed outside the IDE, and the fonts and
// pictures its previews show going and coming back.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>
#include <QLabel>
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

}  // namespace
