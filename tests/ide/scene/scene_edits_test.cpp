// Typing into the property panel: what each edit stores, corrects and refuses.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QSlider>

#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"

using namespace sceneeditortest;

namespace {

const QByteArray kScene = sceneXml(
    "<element type=\"Sprite\" name=\"hero\"><attribute name=\"Name\" value=\"hero\"/>"
    "<attribute name=\"Position\" value=\"1 2 3\"/>"
    "<element type=\"Label\" name=\"heroLabel\"><attribute name=\"Name\" value=\"heroLabel\"/></element></element>"
    "<element type=\"Node\" name=\"other\"/><element type=\"CheckBox\" name=\"check\"/>");

}  // namespace

TEST(SceneEditorEdits, StoreRules) {
    const QString kUnreadable = QString("a") + QChar(0xFFFF) + "b" + QChar(0x1) + QChar(0x1F) + "c\td" +
                                QString::fromUtf8("\xF0\x9F\x98\x80") + QChar(0xD800) + "e" + QChar(0xFFFD);
    const QString kReadable = "abc\td" + QString::fromUtf8("\xF0\x9F\x98\x80") + "e" + QChar(0xFFFD);
    SceneProject project(kScene);
    ASSERT_TRUE(writePicture(project.root + "/resource/a.png"));
    GameScene scene;
    scene.openScene(project.scenePath);
    ASSERT_TRUE(scene.selectPath("scene/other"));
    struct Case {
        QLineEdit* editor;
        QString typed;
        QString shown;
        QString property;
        QString stored;
        QString tag;
    };
    // Each edit takes effect when it ends. A value that cannot be used leaves the file as it was; the field keeps what
    // was typed.
    const QList<Case> cases = {
        // A colour is saved only when the preview and the game can use it; bare hex digits get their "#".
        {scene.colorEdit, "f", "f", "Color", "<absent>", "attribute"},
        {scene.colorEdit, "00ff00", "#00ff00", "Color", "#00ff00", "attribute"},
        {scene.colorEdit, "red", "red", "Color", "red", "attribute"},
        {scene.colorEdit, "#red", "#red", "Color", "red", "attribute"},
        {scene.colorEdit, "", "", "Color", "", "attribute"},
        {scene.textColorEdit, "#123456", "#123456", "TextColor", "#123456", "attribute"},
        {scene.posXEdit, "12", "12", "Position", "12 0", "attribute"},
        {scene.posYEdit, "34", "34", "Position", "12 34", "attribute"},
        {scene.heightEdit, "7", "7", "Size", "0 7", "attribute"},
        {scene.widthEdit, "5", "5", "Size", "5 7", "attribute"},
        {scene.contentWidthEdit, "9", "9", "ContentSize", "9 0", "attribute"},
        {scene.textEdit, "héllo 中", "héllo 中", "Text", "héllo 中", "attribute"},
        // Numbers are saved only as whole numbers, which the preview and the compiled scene read alike.
        {scene.fontSizeEdit, "x", "x", "FontSize", "<absent>", "attribute"},
        {scene.posXEdit, "12.7", "12.7", "Position", "12 34", "attribute"},
        {scene.maxValueEdit, "#808080", "#808080", "MaxValue", "<absent>", "attribute"},
        {scene.maxValueEdit, "-3", "-3", "MaxValue", "-3", "attribute"},
        {scene.maxLengthEdit, "42abc", "0", "MaxLength", "0", "attribute"},
        {scene.maxLengthEdit, "42", "42", "MaxLength", "42", "attribute"},
        {scene.textChangedEdit, "onTap(x)", "onTap", "E_TEXTCHANGED", "onTap", "Event"},
        {scene.sliderChangedEdit, "onSlide", "onSlide", "E_SLIDERCHANGED", "onSlide", "Event"},
        // Characters a scene file cannot hold are dropped, so the file can still be read.
        {scene.textEdit, kUnreadable, kReadable, "Text", kReadable, "attribute"},
        {scene.widthEdit, QString("6") + QChar(0xFFFF), "6", "Size", "6 7", "attribute"},
        {scene.textureEdit, QString("a") + QChar(0x1) + ".png", "a.png", "Texture", "a.png", "attribute"},
        {scene.colorEdit, QString("ff") + QChar(0xFFFE), "ff", "Color", "", "attribute"},
        {scene.itemSelectedEdit, QString("on") + QChar(0xDC00) + "Pick(", "onPick", "E_ITEMSELECTED", "onPick",
         "Event"},
    };
    for (const Case& c : cases) {
        type(c.editor, c.typed);
        EXPECT_EQ(c.editor->text(), c.shown) << c.typed.toStdString();
        EXPECT_EQ(savedProperty(project.scenePath, "other", c.property, c.tag), c.stored) << c.typed.toStdString();
    }
    emit scene.opacitySlider->sliderMoved(50);
    EXPECT_EQ(savedProperty(project.scenePath, "other", "Opacity"), "0.5");

    // The focus passing through fields writes nothing (Width still shows the last element's), nor does an edit that
    // ends on the value it began with: an empty colour stays absent.
    ASSERT_TRUE(scene.selectPath("scene/hero"));
    const QByteArray unchanged = readFile(project.scenePath);
    for (QLineEdit* editor : {scene.colorEdit, scene.widthEdit, scene.fontSizeEdit, scene.nameEdit})
        emit editor->editingFinished();
    type(scene.colorEdit, "");
    type(scene.posXEdit, "1");
    type(scene.nameEdit, "hero");
    EXPECT_EQ(readFile(project.scenePath), unchanged);

    // Three numbers: X replaces the first; Y is refused, the field keeps what was typed.
    type(scene.posXEdit, "8");
    EXPECT_EQ(savedProperty(project.scenePath, "hero", "Position"), "8 2 3");
    type(scene.posYEdit, "9");
    EXPECT_EQ(savedProperty(project.scenePath, "hero", "Position"), "8 2 3");
    EXPECT_EQ(scene.posYEdit->text(), "9");
    EXPECT_NE(note(scene.posYEdit), "");

    // A check box element keeps its size.
    ASSERT_TRUE(scene.selectPath("scene/check"));
    const QByteArray before = readFile(project.scenePath);
    type(scene.widthEdit, "100");
    EXPECT_EQ(scene.widthEdit->text(), "16");
    EXPECT_EQ(readFile(project.scenePath), before);
}

TEST(SceneEditorEdits, RenameRules) {
    SceneProject project(kScene);
    GameScene scene;
    scene.openScene(project.scenePath);
    ASSERT_TRUE(scene.selectPath("scene/hero"));
    const QByteArray before = readFile(project.scenePath);
    {
        // Taken or no identifier: refused when the edit ends, said once under the field, no box.
        ModalAnswerer answerer;
        for (const char* refused : {"other", "scene", "9lives", "a-b", ""}) {
            type(scene.nameEdit, refused);
            EXPECT_EQ(scene.nameEdit->text(), refused);
            EXPECT_NE(note(scene.nameEdit), "") << refused;
        }
        type(scene.nameEdit, "other");
        EXPECT_EQ(note(scene.nameEdit), "hero 的 name：控件名称已存在");
        // Typing on takes the note away; the node's own name clashes with nothing.
        scene.nameEdit->setText("her");
        emit scene.nameEdit->textEdited("her");
        EXPECT_EQ(note(scene.nameEdit), "");
        type(scene.nameEdit, "hero");
        EXPECT_EQ(note(scene.nameEdit), "");
        EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join('\n').toStdString();
    }
    EXPECT_EQ(readFile(project.scenePath), before);
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  hero", "    heroLabel", "  other", "  check"}));

    // A rename moves the descendants' paths; editing a child afterwards lands in the file.
    type(scene.nameEdit, "$hero_2");
    EXPECT_EQ(savedElement(project.scenePath, "$hero_2").attribute("type"), "Sprite");
    EXPECT_EQ(savedProperty(project.scenePath, "$hero_2", "Name"), "$hero_2");
    EXPECT_EQ(treeLines(scene), QStringList({"scene", "  $hero_2", "    heroLabel", "  other", "  check"}));
    EXPECT_FALSE(scene.elementIndex.contains("scene/hero/heroLabel"));
    ASSERT_TRUE(scene.selectPath("scene/$hero_2/heroLabel"));
    type(scene.textEdit, "Hi");
    EXPECT_EQ(savedProperty(project.scenePath, "heroLabel", "Text"), "Hi");
    // The old name is free again, the new one is taken.
    EXPECT_FALSE(scene.usedNames.contains("hero"));
    EXPECT_TRUE(scene.usedNames.contains("$hero_2"));

    // Names follow the identifier rule of scene names: Unicode letters are welcome, a leading mark is not.
    ASSERT_TRUE(scene.selectPath("scene/$hero_2"));
    type(scene.nameEdit, QString::fromUtf8("\u0301a"));
    EXPECT_EQ(scene.nameEdit->text(), QString::fromUtf8("\u0301a"));
    EXPECT_NE(note(scene.nameEdit), "");
    type(scene.nameEdit, QString::fromUtf8("开始"));
    EXPECT_EQ(note(scene.nameEdit), "");
    EXPECT_EQ(savedElement(project.scenePath, QString::fromUtf8("开始")).attribute("type"), "Sprite");
    EXPECT_TRUE(scene.elementIndex.contains(QString::fromUtf8("scene/开始/heroLabel")));
}

TEST(SceneEditorEdits, PickersStoreOnlyFilesInsideTheResourceFolder) {
    SceneProject project(kScene);
    QDir().mkpath(project.root + "/resource/img");
    QDir().mkpath(project.root + "/resourceX");
    ASSERT_TRUE(writePicture(project.root + "/resource/img/a.png"));
    ASSERT_TRUE(writePicture(project.root + "/resourceX/b.png"));
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", project.root + "/resource/font.ttf"));
    GameScene scene;
    scene.openScene(project.scenePath);
    ASSERT_TRUE(scene.selectPath("scene/hero"));
    QString answer;
    QStringList asked;
    scene.openFileName = [&](const QString& caption, const QString& folder, const QString& filter) {
        asked << caption + "|" + folder + "|" + filter;
        return answer;
    };
    const QString resource = project.root + "/resource";
    answer = resource + "//img/a.png";
    scene.textureButton->click();
    EXPECT_EQ(scene.textureEdit->text(), "img/a.png");
    EXPECT_EQ(savedProperty(project.scenePath, "hero", "Texture"), "img/a.png");
    EXPECT_EQ(asked.value(0), "Open File|" + resource +
                                  "|Images (*.png *.jpg *.jpeg *.bmp *.gif *.tga *.psd *.hdr *.pic *.pnm *.ppm *.pgm)");

    // A sibling folder that only shares the prefix and a way out through "..": the user is told why and nothing
    // changes; a cancel changes nothing without a word.
    for (const QString& outside : {project.root + "/resourceX/b.png", resource + "/../resourceX/b.png", QString()}) {
        ModalAnswerer answerer;
        answer = outside;
        scene.bgTextureButton->click();
        EXPECT_EQ(savedProperty(project.scenePath, "hero", "BGTexture"), "<absent>") << outside.toStdString();
        EXPECT_EQ(scene.bgTextureEdit->text(), "");
        if (outside.isEmpty()) {
            EXPECT_TRUE(answerer.texts.isEmpty());
        } else {
            ASSERT_EQ(answerer.texts.size(), 1) << outside.toStdString();
            EXPECT_TRUE(answerer.texts[0].startsWith("错误:只能使用工程 resource 文件夹中的文件"));
            EXPECT_TRUE(answerer.texts[0].endsWith(outside));
        }
    }
    {
        ModalAnswerer answerer;
        answer = project.root + "/resourceX/b.png";
        scene.fontButton->click();
        EXPECT_EQ(answerer.texts.size(), 1);
        EXPECT_EQ(savedProperty(project.scenePath, "hero", "Font"), "<absent>");
    }
    answer = resource + "/font.ttf";
    scene.fontButton->click();
    EXPECT_EQ(savedProperty(project.scenePath, "hero", "Font"), "font.ttf");
    EXPECT_TRUE(asked.last().endsWith("|Font (*.ttf *.ttc *.otf *.otc *.pfa *.pfb *.woff *.pcf *.bdf *.fnt *.fon)"));

    // A chosen file is read as the game reads it: one that is no font is refused with the reason, nothing saved.
    writeFile(project.root + "/resource/notfont.ttf", "just text");
    answer = resource + "/notfont.ttf";
    scene.fontButton->click();
    EXPECT_EQ(savedProperty(project.scenePath, "hero", "Font"), "font.ttf");
    EXPECT_EQ(scene.fontEdit->text(), "font.ttf");
    EXPECT_TRUE(note(scene.fontEdit).contains("“notfont.ttf”不是 FreeType 能打开的字体"))
        << note(scene.fontEdit).toStdString();
}

// Pictures and fonts are read through the project folder without blocking: a FIFO named like a font neither hangs the
// check nor the preview, and a link swapped to a file outside the project is not followed. Each refusal says why.
TEST(SceneEditorEdits, ResourcesAreReadWithoutBlockingOrLeavingTheProject) {
    SceneProject project(
        sceneXml("<element type=\"Label\" name=\"l\"><attribute name=\"Size\" value=\"50 20\"/>"
                 "<attribute name=\"Text\" value=\"Hi\"/><attribute name=\"Font\" value=\"pipe.ttf\"/>"
                 "<attribute name=\"FontSize\" value=\"20\"/></element>"));
    ASSERT_EQ(mkfifo((project.root + "/resource/pipe.ttf").toLocal8Bit().constData(), 0600), 0);
    testsupport::TempDir elsewhere;
    const QString outside = QString::fromStdString(elsewhere.str()) + "/secret.png";
    ASSERT_TRUE(writePicture(outside));
    ASSERT_TRUE(QFile::link(outside, project.root + "/resource/swapped.png"));
    GameScene scene;
    scene.openScene(project.scenePath);  // the preview does not wait on the FIFO
    ASSERT_TRUE(scene.selectPath("scene/l"));
    type(scene.fontEdit, "");  // the game's own font, so that the FIFO is typed anew below
    const QByteArray before = readFile(project.scenePath);
    const struct {
        QLineEdit* field;
        QString typed, said;
    } cases[] = {
        {scene.fontEdit, "pipe.ttf", "“pipe.ttf”不是普通文件，未保存"},
        {scene.textureEdit, "swapped.png", "“swapped.png”经由链接通往工程文件夹之外，未保存"},
    };
    for (const auto& c : cases) {
        type(c.field, c.typed);
        EXPECT_TRUE(note(c.field).endsWith(c.said)) << note(c.field).toStdString();
    }
    EXPECT_EQ(readFile(project.scenePath), before);
}
