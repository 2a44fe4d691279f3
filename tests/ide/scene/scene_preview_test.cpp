// The previews on the canvas: where each element's box lies, and how colours, images and label styles are drawn.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include "ide/scene/border_image.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/qt_wait.h"

using namespace sceneeditortest;

namespace {

QString attrs(const QStringList& pairs) {
    QString text;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        text += "<attribute name=\"" + pairs.at(i) + "\" value=\"" + pairs.at(i + 1) + "\"/>";
    return text;
}

}  // namespace

TEST(SceneEditorPreview, GeometryFollowsParentBoxAlignmentAndSceneSize) {
    SceneProject project(sceneXml(
        "<element type=\"Node\" name=\"p\">" + attrs({"Size", "200 100", "Position", "100 50"}) +
        "<element type=\"Sprite\" name=\"c1\">" + attrs({"Size", "10 10", "Position", "10 10"}) + "</element>" +
        "<element type=\"Sprite\" name=\"c2\">" + attrs({"Size", "10 10"}) + "</element></element>" +
        "<element type=\"Node\" name=\"narrow\">" + attrs({"Size", "101 40", "Position", "0 0"}) +
        "<element type=\"Sprite\" name=\"mid\">" +
        attrs({"Size", "50 10", "HorizontalAlignment", "HA_CENTER", "VerticalAlignment", "VA_CENTER"}) + "</element>" +
        "<element type=\"Sprite\" name=\"far\">" +
        attrs({"Size", "50 10", "HorizontalAlignment", "HA_RIGHT", "VerticalAlignment", "VA_BOTTOM"}) +
        "</element></element>" + "<element type=\"Node\" name=\"left\">" +
        attrs({"Size", "10 10", "Position", "-6000 0"}) + "<element type=\"Sprite\" name=\"lc\">" +
        attrs({"Size", "5 5", "Position", "1 1"}) + "</element></element>" + "<element type=\"Sprite\" name=\"top\">" +
        attrs({"Size", "30 40", "Position", "x 3", "HorizontalAlignment", "HA_RIGHT", "VerticalAlignment", "VA_TOP"}) +
        "</element><element type=\"Label\" name=\"twice\">" + attrs({"Size", "1 1", "Size", "6 7"}) + "</element>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    const QList<QPair<QString, QRect>> cases = {
        {"scene", QRect(5050, 5050, 800, 600)},
        {"scene/p", QRect(5150, 5100, 200, 100)},
        {"scene/p/c1", QRect(5160, 5110, 10, 10)},
        {"scene/p/c2", QRect(5050, 5050, 10, 10)},  // no position: the scene origin, whatever the parent
        {"scene/narrow/mid", QRect(5075, 5065, 50, 10)},
        {"scene/narrow/far", QRect(5101, 5080, 50, 10)},
        {"scene/left/lc", QRect(5051, 5051, 5, 5)},  // parent too far left: laid out against the scene
        {"scene/top", QRect(5820, 5050, 30, 40)},
        {"scene/twice", QRect(5050, 5050, 6, 7)},
    };
    for (const auto& c : cases) {
        const QWidget* preview = scene.elementIndex.value(c.first).preview;
        ASSERT_NE(preview, nullptr) << c.first.toStdString();
        EXPECT_EQ(preview->geometry(), c.second) << c.first.toStdString();
    }

    // A new scene size reaches the scene's children through the descendants' refresh.
    ASSERT_TRUE(scene.selectPath("scene"));
    type(scene.widthEdit, "1000");
    EXPECT_EQ(scene.sceneSize, QSize(1000, 600));
    EXPECT_EQ(scene.elementIndex.value("scene/top").preview->x(), 6020);

    // Moving a parent moves its children with it.
    ASSERT_TRUE(scene.selectPath("scene/p"));
    type(scene.posXEdit, "300");
    EXPECT_EQ(scene.elementIndex.value("scene/p/c1").preview->geometry(), QRect(5360, 5110, 10, 10));
    EXPECT_EQ(scene.selectionFrame->geometry(), QRect(5348, 5098, 205, 104));
}

TEST(SceneEditorPreview, ColoursImagesAndLabelStyles) {
    SceneProject project;
    QDir().mkpath(project.root + "/resource/img");
    QImage white(2, 1, QImage::Format_ARGB32);
    white.setPixel(0, 0, qRgba(255, 255, 255, 255));
    white.setPixel(1, 0, qRgba(255, 128, 0, 255));
    ASSERT_TRUE(white.save(project.root + "/resource/img/w.png"));
    writeFile(project.scenePath,
              sceneXml("<element type=\"Sprite\" name=\"s\">" +
                       attrs({"Size", "20 10", "Texture", "img/w.png", "Color", "#0000ff"}) + "</element>" +
                       "<element type=\"Label\" name=\"l\">" + attrs({"Size", "20 10", "Text", "Hi"}) + "</element>" +
                       "<element type=\"ProgressBar\" name=\"b\">" +
                       attrs({"Size", "4 4", "Color", "#ff0000", "BGColor", "#00ff00", "Texture", "img/w.png"}) +
                       "</element>" + "<element type=\"Sprite\" name=\"f\">" +
                       attrs({"Size", "4 4", "Texture", "img"}) + "</element>"));
    GameScene scene;
    scene.openScene(project.scenePath);

    auto* sprite = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/s").preview);
    ASSERT_NE(sprite, nullptr);
    const QImage shot = sprite->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(2, 5)), QColor(0, 0, 255));  // white times blue
    EXPECT_EQ(QColor(shot.pixel(15, 5)), QColor(0, 0, 0));   // orange has no blue

    auto* label = qobject_cast<QLabel*>(scene.elementIndex.value("scene/l").preview);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "");  // no font: the game draws no text

    auto* bar = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/b").preview);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->colorText, "#00ff00");  // BGColor, not Color
    EXPECT_FALSE(bar->hasImage);           // BGTexture, not Texture

    auto* folder = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/f").preview);
    ASSERT_NE(folder, nullptr);
    EXPECT_FALSE(folder->hasImage);

    BorderImage plain;
    plain.setColor("");
    EXPECT_EQ(plain.colorText, "#ffffff");
    // As the game shows them: a colour name, and black for what the compiled scene cannot read.
    plain.setColor("red");
    EXPECT_EQ(plain.styleSheet(), "QLabel { background-color: #ff0000; }");
    plain.setColor("00ff00");
    EXPECT_EQ(plain.styleSheet(), "QLabel { background-color: #000000; }");
}

TEST(SceneEditorPreview, LabelFontsAreOpenedOncePerFile) {
    const QString dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    SceneProject project;
    ASSERT_TRUE(QFile::copy(dejavu, project.root + "/resource/f.ttf"));
    writeFile(project.root + "/resource/bad.ttf", "not a font");
    writeFile(project.scenePath,
              sceneXml("<element type=\"Label\" name=\"good\">" +
                       attrs({"Size", "50 20", "Font", "f.ttf", "FontSize", "17"}) +
                       "</element><element type=\"Label\" name=\"bad\">" +
                       attrs({"Size", "50 20", "Font", "bad.ttf", "FontSize", "30"}) + "</element>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    auto* good = qobject_cast<QLabel*>(scene.elementIndex.value("scene/good").preview);
    auto* bad = qobject_cast<QLabel*>(scene.elementIndex.value("scene/bad").preview);
    ASSERT_TRUE(good && bad);
    EXPECT_EQ(drawnFamily(good), "DejaVu Sans");
    EXPECT_EQ(drawnSize(good), 17);
    EXPECT_EQ(drawnFamily(bad), "");  // the game draws no text with it

    // Keystrokes reuse the font as opened: the file is not opened again for each.
    const auto opened = qobject_cast<LabelPreview*>(good)->face();
    ASSERT_TRUE(scene.selectPath("scene/good"));
    for (const char* size : {"1", "12"}) type(scene.fontSizeEdit, size);
    EXPECT_EQ(drawnSize(good), 12);
    EXPECT_EQ(qobject_cast<LabelPreview*>(good)->face(), opened);
}

// A label's preview is drawn as the game draws it: a white box with black text unless the scene sets colours, a colour
// the game cannot read as opaque black, and the font size in pixels.
TEST(SceneEditorPreview, LabelsLookAsInTheGame) {
    SceneProject project;
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", project.root + "/resource/f.ttf"));
    const struct {
        const char* name;
        QStringList colours;
        QColor box;
        QColor text;
    } cases[] = {
        {"defaults", {}, Qt::white, Qt::black},
        {"set", {"Color", "#000000", "TextColor", "#ffffff"}, Qt::black, Qt::white},
        {"bare", {"Color", "ff0000", "TextColor", "00ff00"}, Qt::black, Qt::black},
    };
    QString elements;
    for (const auto& c : cases)
        elements += QString("<element type=\"Label\" name=\"%1\">").arg(c.name) +
                    attrs(QStringList{"Size", "60 50", "Text", "H", "Font", "f.ttf", "FontSize", "40"} + c.colours) +
                    "</element>";
    writeFile(project.scenePath, sceneXml(elements));
    GameScene scene;
    scene.openScene(project.scenePath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = qobject_cast<QLabel*>(scene.elementIndex.value(QString("scene/") + c.name).preview);
        ASSERT_NE(label, nullptr);
        const QImage shot = label->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(1, 1)), c.box);
        // Rows that hold the text's colour: the height of "H", 0.73 of the size in pixels (29 of 40; 39 in points).
        int rows = 0;
        bool textColourSeen = false;
        for (int y = 0; y < shot.height(); ++y) {
            bool inRow = false;
            for (int x = 0; x < shot.width(); ++x) {
                if (QColor(shot.pixel(x, y)) == c.box) continue;
                inRow = true;
                if (QColor(shot.pixel(x, y)) == c.text) textColourSeen = true;
            }
            rows += inRow;
        }
        if (c.box == c.text) continue;
        EXPECT_TRUE(textColourSeen);
        EXPECT_GE(rows, 28);
        EXPECT_LE(rows, 31);
    }
}

// The game draws a label's text only when the scene gives both a font and a size: the preview shows no text without
// them, and the panel says what is needed while either is missing.
TEST(SceneEditorPreview, LabelTextNeedsAFontAndASize) {
    SceneProject project;
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", project.root + "/resource/f.ttf"));
    const struct {
        const char* name;
        QStringList font;
        bool drawn;
    } cases[] = {
        {"neither", {}, false},
        {"fontOnly", {"Font", "f.ttf"}, false},
        {"sizeOnly", {"FontSize", "20"}, false},
        {"both", {"Font", "f.ttf", "FontSize", "20"}, true},
    };
    QString elements;
    for (const auto& c : cases)
        elements += QString("<element type=\"Label\" name=\"%1\">").arg(c.name) +
                    attrs(QStringList{"Size", "60 30", "Text", "Hi"} + c.font) + "</element>";
    writeFile(project.scenePath, sceneXml(elements));
    GameScene scene;
    scene.openScene(project.scenePath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* label = qobject_cast<QLabel*>(scene.elementIndex.value(QString("scene/") + c.name).preview);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), c.drawn ? "Hi" : "");
        ASSERT_TRUE(scene.selectPath(QString("scene/") + c.name));
        EXPECT_EQ(scene.fontNote->isHidden(), c.drawn);
    }

    // Typing the missing size brings the text and hides the note at once.
    ASSERT_TRUE(scene.selectPath("scene/fontOnly"));
    type(scene.fontSizeEdit, "20");
    EXPECT_EQ(qobject_cast<QLabel*>(scene.elementIndex.value("scene/fontOnly").preview)->text(), "Hi");
    EXPECT_TRUE(scene.fontNote->isHidden());
    type(scene.fontSizeEdit, "");
    EXPECT_EQ(qobject_cast<QLabel*>(scene.elementIndex.value("scene/fontOnly").preview)->text(), "");
    EXPECT_FALSE(scene.fontNote->isHidden());
}

// Fonts and pictures changed on disk while the scene is open: the preview shows the file as it is now, and a font
// file cut short or removed under a drawn label draws with another font instead of reading the old one's glyphs.
TEST(SceneEditorPreview, FontsAndPicturesChangedOnDiskShowTheCurrentFile) {
    const QString dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const QString mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    SceneProject project;
    QDir().mkpath(project.root + "/resource/fonts");
    const QString fontPath = project.root + "/resource/fonts/cjk.ttf";
    ASSERT_TRUE(QFile::copy(dejavu, fontPath));
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString picture = project.root + "/resource/p.png";
    ASSERT_TRUE(red.save(picture));
    writeFile(project.scenePath,
              sceneXml("<element type=\"Label\" name=\"l\">" +
                       attrs({"Size", "200 40", "Text", "Hello", "Font", "fonts/cjk.ttf", "FontSize", "20"}) +
                       "</element><element type=\"Sprite\" name=\"s\">" + attrs({"Size", "4 4", "Texture", "p.png"}) +
                       "</element>"));
    GameScene scene;
    scene.getWidget()->resize(400, 300);
    scene.openScene(project.scenePath);
    auto* label = qobject_cast<QLabel*>(scene.elementIndex.value("scene/l").preview);
    auto* sprite = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/s").preview);
    ASSERT_TRUE(label && sprite);
    label->grab();
    EXPECT_EQ(drawnFamily(label), "DejaVu Sans");

    // Another (smaller) font copied over the file, as `cp` does: same file, new bytes.
    const auto overwrite = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    overwrite(fontPath, readFile(mono));
    QImage blue(4, 4, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    ASSERT_TRUE(blue.save(picture));  // same size, same second: only the bytes differ
    // Clicking the label and drawing text with glyphs not drawn before.
    ASSERT_TRUE(scene.selectPath("scene/l"));
    type(scene.textEdit, "Wxyz 0123");
    label->grab();
    EXPECT_EQ(drawnFamily(label), "DejaVu Sans Mono");
    // The picture is watched: the sprite, not touched by the edit, follows its file.
    QElapsedTimer waited;
    waited.start();
    while (sprite->image.toImage().pixel(0, 0) != qRgb(0, 0, 255) && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(sprite->image.toImage().pixel(0, 0), qRgb(0, 0, 255));

    // Cut short, then removed: no crash, the label drawn as with a file that is no font, no picture.
    overwrite(fontPath, "not a font");
    type(scene.textEdit, "Qjk 456");
    label->grab();
    EXPECT_EQ(drawnFamily(label), "");  // as for any file that is no font
    QFile::remove(fontPath);
    QFile::remove(picture);
    type(scene.textEdit, "Vbn 789");
    label->grab();
    waited.restart();
    while (sprite->hasImage && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(sprite->hasImage);
}

// The preview does no more than a frame's work on the window's thread: a glyph of thousands of pixels is rendered off
// it and drawn once there, and one larger than the game's largest texture is not made at all, as the game makes none.
TEST(SceneEditorPreview, LargeGlyphsAreRenderedOffTheWindowsThreadAndTooLargeOnesNotAtAll) {
    QFile font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(font.open(QIODevice::ReadOnly));
    const std::shared_ptr<GlyphFace> face = GlyphFace::open(font.readAll());
    ASSERT_TRUE(face);

    int readyCalls = 0;
    const GlyphFace::Glyph& large = face->glyph('W', 3000, [&] { ++readyCalls; });
    EXPECT_TRUE(large.pending);
    EXPECT_TRUE(large.coverage.isNull());
    EXPECT_GT(large.advance, 2000);  // the layout goes on while its pixels are made
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return readyCalls == 1; }));
    const GlyphFace::Glyph& made = face->glyph('W', 3000);
    EXPECT_FALSE(made.pending);
    EXPECT_GT(made.coverage.width(), 2000);

    const GlyphFace::Glyph& beyond = face->glyph('W', 20000);  // about 19800 pixels wide
    EXPECT_FALSE(beyond.pending);
    EXPECT_TRUE(beyond.coverage.isNull());
    EXPECT_EQ(beyond.advance, 0);  // the game's pen does not move for a glyph it could not make
}

// Pictures are decoded off the window's thread by the pixels their header gives, not by their file's size: a 2048 x
// 2048 PNG of a few kilobytes is shown once decoded, while the window goes on.
TEST(SceneEditorPreview, PicturesOfManyPixelsAreDecodedOffTheWindowsThread) {
    SceneProject project;
    QImage wide(2048, 2048, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    ASSERT_TRUE(wide.save(project.root + "/resource/wide.png"));
    ASSERT_LT(QFileInfo(project.root + "/resource/wide.png").size(), 100000);
    writeFile(project.scenePath, sceneXml("<element type=\"Sprite\" name=\"s\">" +
                                          attrs({"Size", "20 20", "Texture", "wide.png"}) + "</element>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    auto* sprite = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/s").preview);
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->hasImage);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return sprite->hasImage; }));
    EXPECT_EQ(sprite->image.toImage().pixelColor(0, 0), QColor(Qt::blue));
}

// A picture larger than a screen reaches the window already scaled down, its shape kept, and its node still shows
// the whole picture scaled to the node's box, as the game draws it.
TEST(SceneEditorPreview, PicturesLargerThanTheScreenReachTheWindowScaledDown) {
    SceneProject project;
    QImage quarters(6144, 3072, QImage::Format_RGB32);
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int i = 0; i < 4; ++i) QPainter(&quarters).fillRect(i % 2 * 3072, i / 2 * 1536, 3072, 1536, colours[i]);
    ASSERT_TRUE(quarters.save(project.root + "/resource/quarters.png"));
    writeFile(project.scenePath, sceneXml("<element type=\"Sprite\" name=\"s\">" +
                                          attrs({"Size", "100 60", "Texture", "quarters.png"}) + "</element>"));
    GameScene scene;
    scene.openScene(project.scenePath);
    auto* sprite = qobject_cast<BorderImage*>(scene.elementIndex.value("scene/s").preview);
    ASSERT_NE(sprite, nullptr);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return sprite->hasImage; }, 30000));
    EXPECT_LT(sprite->image.width(), 6144);
    EXPECT_EQ(sprite->image.width(), 2 * sprite->image.height());
    const QImage shown = sprite->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_EQ(shown.size(), QSize(100, 60));
    EXPECT_EQ(shown.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(98, 1), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(1, 58), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(98, 58), QColor(Qt::yellow));
    EXPECT_EQ(shown.pixelColor(48, 28), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(51, 31), QColor(Qt::yellow));
}
