// The scene editor as a designer uses it in the IDE's window, in a project made with 新建工程 and a scene made with the
// explorer's command: names typed key by key into the property panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/scene/scene_compiler.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/runtime/engine/scene/game_under_x.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/qt_wait.h"

namespace fs = std::filesystem;
using namespace sceneeditortest;

namespace {

class SceneDesigner : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString root = QString::fromStdString(dir.str());
    std::unique_ptr<MainWindow> window;
    GameScene* scene = nullptr;
    QString scenePath;

    void SetUp() override {
        fs::create_directories(dir.path() / "app");
        fs::create_directories(dir.path() / "games");
        fs::copy_file(testsupport::corvexBinary(), dir.path() / "app/Corvex");
        appfolder::setPath(root + "/app");
        qputenv("CORVEX_CHROME", (root + "/no-browser").toLocal8Bit());
        window = std::make_unique<MainWindow>();
        // 新建工程 as a user fills it in, then a new scene from the explorer's command.
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText("Fresh");
        form->findChild<QTextEdit*>("editPath")->setPlainText(root + "/games");
        form->findChild<QPushButton*>("btOk")->click();
        dialogs::setTextHandler([](QWidget*, const QString&, const QString&) { return QStringLiteral("hud"); });
        window->onNewSceneFile();
        // The command goes on once the project's scripts are parsed off the window's thread.
        bool parsed = false;
        window->whenScriptsParsed([&] { parsed = true; });
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return parsed; }));
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<GameScene*>(top)) scene = editor;
        ASSERT_NE(scene, nullptr);
        scenePath = root + "/games/Fresh/scene/hud.scene";
        ASSERT_TRUE(QFile::exists(scenePath));
    }
    void TearDown() override {
        dialogs::setTextHandler({});
        window.reset();
        appfolder::setPath(QString());
        qunsetenv("CORVEX_CHROME");
    }

    // Adds a node of the kind below the scene and selects it; its path, or empty.
    QString add(void (GameScene::*command)()) {
        if (!scene->selectPath("scene")) return QString();
        const QStringList before = scene->elementIndex.keys();
        (scene->*command)();
        for (const QString& key : scene->elementIndex.keys())
            if (!before.contains(key)) return scene->selectPath(key) ? key : QString();
        return QString();
    }
    // Selects the editor's whole text and types the keys, as a user replacing it does.
    static void typeKeys(QLineEdit* editor, const QString& keys) {
        editor->selectAll();
        QTest::keyClicks(editor, keys);
    }
    // What the note under the editor says; empty when it is hidden.
    static QString note(QLineEdit* editor) {
        auto* label = editor->parentWidget()->findChild<QLabel*>("fieldNote", Qt::FindDirectChildrenOnly);
        return label && !label->isHidden() ? label->text() : QString();
    }
};

}  // namespace

// A name is typed key by key: a name taken so far is shown as taken, no box, no key lost, nothing renamed; the node
// ends with the name typed. A name still taken when the edit ends is refused once, and the node keeps its name.
TEST_F(SceneDesigner, TypedNamesEndAsTypedAndARefusalIsSaidOnce) {
    ASSERT_FALSE(add(&GameScene::newLabel).isEmpty());
    typeKeys(scene->nameEdit, "nick");
    ASSERT_FALSE(add(&GameScene::newLabel).isEmpty());
    ModalAnswerer answerer;
    scene->nameEdit->selectAll();
    QTest::keyClicks(scene->nameEdit, "nick");
    EXPECT_EQ(scene->nameEdit->text(), "nick");
    EXPECT_EQ(note(scene->nameEdit), "控件名称已存在");
    EXPECT_EQ(savedElement(scenePath, "nick").attribute("type"), "Label");
    EXPECT_FALSE(savedElement(scenePath, "nic").isNull());  // the free name typed before
    QTest::keyClicks(scene->nameEdit, "2");
    EXPECT_EQ(scene->nameEdit->text(), "nick2");
    EXPECT_EQ(note(scene->nameEdit), "");
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join('\n').toStdString();
    EXPECT_FALSE(savedElement(scenePath, "nick2").isNull());
    EXPECT_TRUE(savedElement(scenePath, "nic").isNull());
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  nick", "  nick2"}));

    // Typing the node's own name again is no clash.
    typeKeys(scene->nameEdit, "nick2");
    EXPECT_EQ(note(scene->nameEdit), "");

    // Ended on a taken name: one box, the field shows the node's name again, the file keeps it.
    scene->nameEdit->setText("nick");
    emit scene->nameEdit->textEdited("nick");
    EXPECT_EQ(note(scene->nameEdit), "控件名称已存在");
    QTest::keyClick(scene->nameEdit, Qt::Key_Return);
    EXPECT_EQ(answerer.texts, QStringList({"错误:控件名称已存在"}));
    EXPECT_EQ(scene->nameEdit->text(), "nick2");
    EXPECT_EQ(note(scene->nameEdit), "");
    emit scene->nameEdit->editingFinished();  // the focus leaving as well
    EXPECT_EQ(answerer.texts.size(), 1);
    EXPECT_FALSE(savedElement(scenePath, "nick2").isNull());
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  nick", "  nick2"}));

    // A name that is no identifier so far is shown as such, then given once it is one.
    typeKeys(scene->nameEdit, "9");
    EXPECT_NE(note(scene->nameEdit), "");
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  nick", "  nick2"}));
    typeKeys(scene->nameEdit, "lives9");
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  nick", "  lives9"}));
    EXPECT_TRUE(answerer.texts.size() == 1) << answerer.texts.join('\n').toStdString();
}

// A colour is saved as the preview shows it: a name as typed, bare hex digits with their "#"; text that is no colour
// is noted under the field and not saved, and the saved colour comes back when the edit ends.
TEST_F(SceneDesigner, ColoursAreSavedAsShown) {
    const QString path = add(&GameScene::newLabel);
    ASSERT_FALSE(path.isEmpty());
    const QString name = path.section('/', -1);
    auto* preview = scene->elementIndex.value(path).preview;
    ASSERT_NE(preview, nullptr);
    type(scene->widthEdit, "40");
    type(scene->heightEdit, "20");
    const auto shown = [&] { return preview->grab().toImage().pixelColor(5, 5).name(); };

    typeKeys(scene->colorEdit, "red");
    EXPECT_EQ(savedProperty(scenePath, name, "Color"), "red");
    EXPECT_EQ(shown(), "#ff0000");
    EXPECT_EQ(note(scene->colorEdit), "");

    typeKeys(scene->colorEdit, "00ff00");
    EXPECT_EQ(savedProperty(scenePath, name, "Color"), "#00ff00");
    EXPECT_EQ(shown(), "#00ff00");
    QTest::keyClick(scene->colorEdit, Qt::Key_Return);
    EXPECT_EQ(scene->colorEdit->text(), "#00ff00");

    typeKeys(scene->colorEdit, "#zz");
    EXPECT_NE(note(scene->colorEdit), "");
    EXPECT_EQ(savedProperty(scenePath, name, "Color"), "#00ff00");
    EXPECT_EQ(shown(), "#00ff00");
    QTest::keyClick(scene->colorEdit, Qt::Key_Return);
    EXPECT_EQ(scene->colorEdit->text(), "#00ff00");
    EXPECT_EQ(note(scene->colorEdit), "");

    typeKeys(scene->textColorEdit, "blue");
    EXPECT_EQ(savedProperty(scenePath, name, "TextColor"), "blue");
}

// The preview draws what the game draws: a scroll view clips its items and shows its bar (clipped by the view's
// parents, not by the view), a slider its thumb, a label's text and each of its lines sit where the game puts them; a
// number field saves only whole numbers, which both read alike.
TEST_F(SceneDesigner, ThePreviewDrawsWhatTheGameDraws) {
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", root + "/games/Fresh/resource/f.ttf"));
    const auto set = [&](const QList<QPair<QLineEdit*, QString>>& values) {
        for (const auto& value : values) typeKeys(value.first, value.second);
    };
    const QString view = add(&GameScene::newScrollView);
    ASSERT_FALSE(view.isEmpty());
    set({{scene->posXEdit, "10"},
         {scene->posYEdit, "10"},
         {scene->widthEdit, "100"},
         {scene->heightEdit, "60"},
         {scene->contentWidthEdit, "100"},
         {scene->contentHeightEdit, "200"},
         {scene->colorEdit, "#0000ff"}});
    scene->newNode();  // below the scroll view
    QString item;
    for (const QString& key : scene->elementIndex.keys())
        if (key.startsWith(view + "/")) item = key;
    ASSERT_TRUE(scene->selectPath(item));
    set({{scene->posXEdit, "50"},
         {scene->posYEdit, "40"},
         {scene->widthEdit, "100"},
         {scene->heightEdit, "50"},
         {scene->colorEdit, "#00ff00"}});
    ASSERT_FALSE(add(&GameScene::newSlide).isEmpty());
    set({{scene->posXEdit, "200"},
         {scene->posYEdit, "10"},
         {scene->widthEdit, "100"},
         {scene->heightEdit, "20"},
         {scene->colorEdit, "#808080"},
         {scene->barColorEdit, "#ff00ff"}});
    // A narrow scroll view inside another: its bar, wider than the view, reaches out of it and stops at the outer
    // view's edge.
    const QString outer = add(&GameScene::newScrollView);
    ASSERT_FALSE(outer.isEmpty());
    set({{scene->posXEdit, "200"},
         {scene->posYEdit, "40"},
         {scene->widthEdit, "110"},
         {scene->heightEdit, "100"},
         {scene->colorEdit, "#0000ff"}});
    const QStringList before = scene->elementIndex.keys();
    scene->newScrollView();
    QString inner;
    for (const QString& key : scene->elementIndex.keys())
        if (!before.contains(key)) inner = key;
    ASSERT_TRUE(inner.startsWith(outer + "/") && scene->selectPath(inner));
    set({{scene->posXEdit, "5"},
         {scene->posYEdit, "10"},
         {scene->widthEdit, "10"},
         {scene->heightEdit, "60"},
         {scene->contentWidthEdit, "10"},
         {scene->contentHeightEdit, "200"},
         {scene->colorEdit, "#00ffff"}});
    // Two lines: the second starts 0.8 of the size and 10 pixels below the first, which starts 5 below the top; the
    // glyphs follow each other by whole advances, "W" and "o" not kerned.
    const QString lines = add(&GameScene::newLabel);
    ASSERT_FALSE(lines.isEmpty());
    set({{scene->posXEdit, "420"},
         {scene->posYEdit, "40"},
         {scene->widthEdit, "300"},
         {scene->heightEdit, "160"},
         {scene->fontEdit, "f.ttf"},
         {scene->fontSizeEdit, "60"}});
    QApplication::clipboard()->setText("HWo\nHWo");  // pasted: a line field takes a line break only so
    scene->textEdit->selectAll();
    QTest::keyClick(scene->textEdit, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(savedProperty(scenePath, lines.section('/', -1), "Text"), "HWo\nHWo");
    const QString label = add(&GameScene::newLabel);
    ASSERT_FALSE(label.isEmpty());
    set({{scene->posXEdit, "10"},
         {scene->posYEdit, "150"},
         {scene->widthEdit, "300"},
         {scene->heightEdit, "150"},
         {scene->fontEdit, "f.ttf"},
         {scene->fontSizeEdit, "96"},
         {scene->textEdit, "H"}});

    // Typed into a position key by key: "12.7" saves the whole number on the way, and the field shows it once the
    // edit ends; "abc" saves nothing. The preview and the game both place the label at 12.
    const QString name = label.section('/', -1);
    for (const char* typed : {"12.7", "abc"}) {
        typeKeys(scene->posXEdit, typed);
        EXPECT_NE(note(scene->posXEdit), "") << typed;
        EXPECT_EQ(savedProperty(scenePath, name, "Position"), "12 150") << typed;
        QTest::keyClick(scene->posXEdit, Qt::Key_Return);
        EXPECT_EQ(scene->posXEdit->text(), "12");
        EXPECT_EQ(note(scene->posXEdit), "");
    }
    EXPECT_EQ(scene->elementIndex.value(label).preview->geometry().topLeft(), scene->sceneOrigin + QPoint(12, 150));
    typeKeys(scene->posXEdit, "10");
    const QString slide = add(&GameScene::newSlide);
    typeKeys(scene->maxValueEdit, "#808080");
    EXPECT_NE(note(scene->maxValueEdit), "");
    EXPECT_EQ(savedProperty(scenePath, slide.section('/', -1), "MaxValue"), "<absent>");

    const QImage shot = scene->ui->scrollAreaWidgetContents->grab(QRect(scene->sceneOrigin, QSize(800, 600))).toImage();
    const auto at = [&](int x, int y) { return shot.pixelColor(x, y).name(); };
    EXPECT_EQ(at(70, 55), "#00ff00");    // the item inside the view
    EXPECT_NE(at(130, 55), "#00ff00");   // and not past its right edge
    EXPECT_NE(at(70, 80), "#00ff00");    // nor below it
    EXPECT_EQ(at(100, 15), "#ff0000");   // the vertical bar's thumb, 60 * 60 / 200 high
    EXPECT_EQ(at(100, 40), "#ffffff");   // its track
    EXPECT_EQ(at(210, 20), "#ff00ff");   // the slider's thumb, 20 x 20 at value 0
    EXPECT_EQ(at(250, 20), "#808080");   // its track
    EXPECT_EQ(at(202, 55), "#ff0000");   // the inner view's thumb, left of the view (x 205 to 215)
    EXPECT_EQ(at(202, 100), "#ffffff");  // and the track
    EXPECT_NE(at(198, 55), "#ff0000");   // not past the outer view

    // The glyph's top: the game's baseline (height - size) / 2 + 0.8 size below the label's top, less the cap height.
    int top = -1;
    for (int y = 150; y < 300 && top < 0; ++y)
        for (int x = 10; x < 310 && top < 0; ++x)
            if (shot.pixelColor(x, y).lightness() < 100) top = y;
    QFont font(
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(root + "/games/Fresh/resource/f.ttf"))
            .value(0));
    font.setPixelSize(96);
    EXPECT_NEAR(top, 150 + (150 - 96) / 2.0 + 0.8 * 96 - QFontMetricsF(font).capHeight(), 1.5);

    // The two lines: where each starts (its first row of dark pixels after a gap) and the columns where its glyphs
    // start and end.
    struct Line {
        int top;
        QList<int> edges;
    };
    const auto textLines = [](const std::function<bool(int, int)>& dark) {
        QList<Line> found;
        const auto inRow = [&](int y) {
            for (int x = 420; x < 720; ++x)
                if (dark(x, y)) return true;
            return false;
        };
        for (int y = 40; y < 200; ++y) {
            if (!inRow(y) || (y > 40 && inRow(y - 1))) continue;
            Line line{y, {}};
            int bottom = y;
            while (bottom < 200 && inRow(bottom)) ++bottom;
            bool before = false;
            for (int x = 420; x < 720; ++x) {
                bool column = false;
                for (int row = y; row < bottom && !column; ++row) column = dark(x, row);
                if (column != before) line.edges.append(x);
                before = column;
            }
            found.append(line);
        }
        return found;
    };
    const QList<Line> shownLines = textLines([&](int x, int y) { return shot.pixelColor(x, y).lightness() < 100; });
    font.setPixelSize(60);
    const double firstTop = 40 + 5 + 0.8 * 60 - QFontMetricsF(font).capHeight();
    ASSERT_EQ(shownLines.size(), 2);
    EXPECT_NEAR(shownLines.at(0).top, firstTop, 1.5);
    EXPECT_NEAR(shownLines.at(1).top, firstTop + 0.8 * 60 + 10, 1.5);
    EXPECT_EQ(shownLines.at(0).edges, shownLines.at(1).edges);

    // The compiled scene in the game shows the same at the same places.
    scenetest::GameUnderX game;
    const std::string corvex = testsupport::copyCorvexTo(game.dir());
    fs::create_directories(game.dir().path() / "Data");
    fs::copy_file(dir.path() / "games/Fresh/resource/f.ttf", game.dir().path() / "Data/f.ttf");
    const QString scriptPath = root + "/hud.js";
    ASSERT_TRUE(SceneCompiler().compileScene(scenePath, scriptPath, "Hud"));
    ASSERT_TRUE(game.start("game.init();\n" + readFile(scriptPath).toStdString() +
                               "\nvar ui = new Hud();\nvar frames = 0;\n"
                               "ui.scene.upDate(function () { if (++frames === 3) log('ready'); });\n"
                               "game.pushScene(ui.scene);\ngame.run();\n",
                           corvex));
    const scenetest::WindowPixels pixels = game.waitForPixels([](const scenetest::WindowPixels& p) {
        return scenetest::near(p.at(70, 55), {0, 255, 0});
    });
    // The inner view's bar too: drawn at the view in the game as in the preview, and cut at the outer view's edge.
    for (const QPoint& point : {QPoint(70, 55), QPoint(130, 55), QPoint(100, 15), QPoint(100, 40), QPoint(210, 20),
                                QPoint(250, 20), QPoint(202, 55), QPoint(202, 100), QPoint(198, 55)}) {
        const scenetest::Rgb drawn = pixels.at(point.x(), point.y());
        const QColor shown = shot.pixelColor(point);
        EXPECT_TRUE(scenetest::near(drawn, {shown.red(), shown.green(), shown.blue()}))
            << point.x() << "," << point.y() << ": " << scenetest::describe(drawn) << " in the game, "
            << shown.name().toStdString() << " in the preview";
    }
    const QList<Line> drawnLines = textLines([&](int x, int y) {
        const scenetest::Rgb c = pixels.at(x, y);
        return std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b}) < 200;
    });
    ASSERT_EQ(drawnLines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(drawnLines.at(i).top, shownLines.at(i).top, 1.5);
        ASSERT_EQ(drawnLines.at(i).edges.size(), shownLines.at(i).edges.size());
        for (int edge = 0; edge < drawnLines.at(i).edges.size(); ++edge)
            EXPECT_NEAR(drawnLines.at(i).edges.at(edge), shownLines.at(i).edges.at(edge), 1) << edge;
    }
    game.close();
}
