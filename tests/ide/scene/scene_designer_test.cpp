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
    QString add(void (GameScene::*command)()) { return addNode(*scene, "scene", command); }
    // Selects the editor's whole text and types the keys, as a user replacing it does, then Enter.
    static void typeKeys(QLineEdit* editor, const QString& keys) {
        editor->selectAll();
        QTest::keyClicks(editor, keys);
        QTest::keyClick(editor, Qt::Key_Return);
    }
    // The scene's area of the preview canvas, without the selection frame.
    QImage preview() const {
        scene->selectionFrame->hide();
        const QImage shot =
            scene->ui->scrollAreaWidgetContents->grab(QRect(scene->sceneOrigin, QSize(800, 600))).toImage();
        scene->showSelectionFrame();
        return shot;
    }
    // 关闭工程, open the project again and its scene as the explorer does.
    void reopen() {
        QPointer<GameScene> old = scene;
        ASSERT_TRUE(window->closePro());
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return old.isNull(); }));
        window->openPro(root + "/games/Fresh/Fresh.gmp");
        window->openSceneTab("Fresh/scene/hud.scene");
        scene = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = qobject_cast<GameScene*>(top)) scene = editor;
        ASSERT_NE(scene, nullptr);
    }
    // Runs the scene compiled as a run compiles it in Corvex, as `ui`, with more script before the frame loop.
    ::testing::AssertionResult runScene(scenetest::GameUnderX& game, const std::string& more = std::string()) {
        const QString scriptPath = root + "/hud.js";
        if (!SceneCompiler().compileScene(scenePath, scriptPath, "Hud", ProjectRoot()))
            return ::testing::AssertionFailure() << "the scene did not compile";
        return game.start("game.init();\n" + readFile(scriptPath).toStdString() +
                          "\nvar ui = new Hud();\nvar frames = 0;\n"
                          "ui.scene.upDate(function () { if (++frames === 3) log('ready'); });\n" +
                          more + "\ngame.pushScene(ui.scene);\ngame.run();\n");
    }
};

// The pixels where a preview and the game differ by more than a rounding step, as "x,y game/preview".
QStringList differences(const QImage& shown, const scenetest::WindowPixels& drawn) {
    QStringList found;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            const QColor c = shown.pixelColor(x, y);
            const scenetest::Rgb d = drawn.at(x, y);
            if (!scenetest::near(d, {c.red(), c.green(), c.blue()}))
                found << QString("%1,%2 %3/%4")
                             .arg(x)
                             .arg(y)
                             .arg(QString::fromStdString(scenetest::describe(d)), c.name());
        }
    return found;
}

}  // namespace

// A name, a number or a colour takes effect once, when the edit ends (Enter, or Tab taking the focus away), with the
// text the field then holds: nothing is saved while it is typed. A value that cannot be used leaves the file byte for
// byte as it was; the field keeps what was typed and the panel says why, under the field, once.
TEST_F(SceneDesigner, AnEditTakesEffectWhenItEndsAndARefusalChangesNothing) {
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_FALSE(add(&GameScene::newLabel).isEmpty());
    typeKeys(scene->nameEdit, "nick");
    ASSERT_FALSE(add(&GameScene::newLabel).isEmpty());
    typeKeys(scene->nameEdit, "nick2");
    typeKeys(scene->posXEdit, "30");
    typeKeys(scene->posYEdit, "240");
    typeKeys(scene->colorEdit, "#123456");
    ASSERT_EQ(treeLines(*scene), QStringList({"scene", "  nick", "  nick2"}));
    ASSERT_EQ(savedProperty(scenePath, "nick2", "Position"), "30 240");
    ASSERT_EQ(savedProperty(scenePath, "nick2", "Color"), "#123456");

    ModalAnswerer answerer;
    struct Case {
        QLineEdit* editor;
        QString typed;
        bool tab;  // the edit ends with Tab rather than Enter
        QString shown;
        QString said;  // part of what the panel says
    };
    const QList<Case> refused = {
        {scene->nameEdit, "nick", false, "nick", "控件名称已存在"},
        {scene->nameEdit, "a b", true, "a b", "控件名称只能"},
        {scene->posXEdit, "12.7", false, "12.7", "不是整数"},
        {scene->posYEdit, "abc", true, "abc", "不是整数"},
        {scene->colorEdit, "#12345", false, "#12345", "不是可用的颜色"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed.toStdString());
        const QByteArray before = readFile(scenePath);
        c.editor->setFocus();
        c.editor->selectAll();
        QTest::keyClicks(c.editor, c.typed);
        EXPECT_EQ(readFile(scenePath), before);  // nothing while typing
        EXPECT_EQ(note(c.editor), "");
        QTest::keyClick(c.editor, c.tab ? Qt::Key_Tab : Qt::Key_Return);
        if (c.tab) {
            EXPECT_FALSE(c.editor->hasFocus());
        }
        EXPECT_EQ(readFile(scenePath), before);
        EXPECT_EQ(c.editor->text(), c.shown);
        EXPECT_TRUE(note(c.editor).contains(c.said)) << note(c.editor).toStdString();
        emit c.editor->editingFinished();  // the focus leaving after Enter: nothing more happens
        EXPECT_EQ(readFile(scenePath), before);
    }
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join('\n').toStdString();
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  nick", "  nick2"}));
    const QString compiled = root + "/hud.js";
    ASSERT_TRUE(SceneCompiler().compileScene(scenePath, compiled, "Hud", ProjectRoot()));
    EXPECT_TRUE(readFile(compiled).contains("this.nick2 ="));

    // Typing on takes the note away; a usable value is saved when the edit ends.
    const QList<Case> taken = {
        {scene->nameEdit, "lives", true, "lives", ""},
        {scene->posXEdit, "12", false, "12", ""},
        {scene->colorEdit, "00ff00", true, "#00ff00", ""},
    };
    for (const Case& c : taken) {
        SCOPED_TRACE(c.typed.toStdString());
        const QByteArray before = readFile(scenePath);
        c.editor->setFocus();
        c.editor->selectAll();
        QTest::keyClicks(c.editor, c.typed);
        EXPECT_EQ(note(c.editor), "");
        EXPECT_EQ(readFile(scenePath), before);
        QTest::keyClick(c.editor, c.tab ? Qt::Key_Tab : Qt::Key_Return);
        EXPECT_EQ(c.editor->text(), c.shown);
    }
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  nick", "  lives"}));
    EXPECT_EQ(savedProperty(scenePath, "lives", "Position"), "12 240");
    EXPECT_EQ(savedProperty(scenePath, "lives", "Color"), "#00ff00");
    EXPECT_TRUE(answerer.texts.isEmpty()) << answerer.texts.join('\n').toStdString();
}

// A colour is saved as the preview shows it: a name as typed, bare hex digits with their "#".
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
    typeKeys(scene->colorEdit, "00ff00");
    EXPECT_EQ(savedProperty(scenePath, name, "Color"), "#00ff00");
    EXPECT_EQ(shown(), "#00ff00");
    EXPECT_EQ(scene->colorEdit->text(), "#00ff00");
    typeKeys(scene->textColorEdit, "blue");
    EXPECT_EQ(savedProperty(scenePath, name, "TextColor"), "blue");
}

// The preview stacks every part of every node as the game draws it: a node's box, its children, then its bars or
// thumb, later siblings over earlier ones whatever order they were added in, nothing below a label. It is the same
// after 关闭工程 and reopening, and equal to the game by pixels both times.
TEST_F(SceneDesigner, ThePreviewIsTheGamesWhileEditingAndAfterReopening) {
    const auto set = [&](const QString& path, const QList<QPair<QLineEdit*, QString>>& values) {
        ASSERT_TRUE(scene->selectPath(path));
        for (const auto& value : values) typeKeys(value.first, value.second);
    };
    // A slider whose thumb a later sibling covers.
    const QString slide = add(&GameScene::newSlide);
    ASSERT_FALSE(slide.isEmpty());
    set(slide, {{scene->posXEdit, "100"},
                {scene->posYEdit, "100"},
                {scene->widthEdit, "200"},
                {scene->heightEdit, "40"},
                {scene->colorEdit, "#808080"},
                {scene->barColorEdit, "#ff00ff"}});
    const QString dialog = add(&GameScene::newNode);
    set(dialog, {{scene->posXEdit, "90"},
                 {scene->posYEdit, "90"},
                 {scene->widthEdit, "80"},
                 {scene->heightEdit, "80"},
                 {scene->colorEdit, "#0000ff"}});
    // A scroll view with a bar, holding another at its right edge whose own bar the outer bar half covers.
    const QString outer = add(&GameScene::newScrollView);
    set(outer, {{scene->posXEdit, "400"},
                {scene->posYEdit, "100"},
                {scene->widthEdit, "200"},
                {scene->heightEdit, "200"},
                {scene->contentWidthEdit, "200"},
                {scene->contentHeightEdit, "500"},
                {scene->colorEdit, "#00ffff"}});
    const auto addBelow = [&](const QString& parent, void (GameScene::*command)()) {
        if (!scene->selectPath(parent)) return QString();
        const QStringList before = scene->elementIndex.keys();
        (scene->*command)();
        for (const QString& key : scene->elementIndex.keys())
            if (!before.contains(key)) return key;
        return QString();
    };
    const QString inner = addBelow(outer, &GameScene::newScrollView);
    ASSERT_TRUE(inner.startsWith(outer + "/"));
    set(inner, {{scene->posXEdit, "160"},
                {scene->posYEdit, "20"},
                {scene->widthEdit, "30"},
                {scene->heightEdit, "100"},
                {scene->contentWidthEdit, "30"},
                {scene->contentHeightEdit, "250"},
                {scene->colorEdit, "#ffff00"}});
    // Two overlapping nodes; a child added to the first afterwards still lies under the second.
    const QString first = add(&GameScene::newNode);
    set(first, {{scene->posXEdit, "50"},
                {scene->posYEdit, "300"},
                {scene->widthEdit, "100"},
                {scene->heightEdit, "100"},
                {scene->colorEdit, "#ff0000"}});
    const QString second = add(&GameScene::newNode);
    set(second, {{scene->posXEdit, "100"},
                 {scene->posYEdit, "350"},
                 {scene->widthEdit, "100"},
                 {scene->heightEdit, "100"},
                 {scene->colorEdit, "#00ff00"}});
    const QString child = addBelow(first, &GameScene::newNode);
    set(child, {{scene->posXEdit, "20"},
                {scene->posYEdit, "20"},
                {scene->widthEdit, "80"},
                {scene->heightEdit, "80"},
                {scene->colorEdit, "#800080"}});
    // A label's children are never drawn.
    const QString label = add(&GameScene::newLabel);
    set(label, {{scene->posXEdit, "300"},
                {scene->posYEdit, "400"},
                {scene->widthEdit, "100"},
                {scene->heightEdit, "50"},
                {scene->colorEdit, "#804000"}});
    const QString hidden = addBelow(label, &GameScene::newNode);
    set(hidden, {{scene->widthEdit, "40"}, {scene->heightEdit, "40"}, {scene->colorEdit, "#000080"}});

    const QImage editing = preview();
    const auto at = [](const QImage& image, int x, int y) { return image.pixelColor(x, y).name(); };
    EXPECT_EQ(at(editing, 120, 120), "#0000ff");  // the dialog over the thumb
    EXPECT_EQ(at(editing, 565, 150), "#ffff00");  // the inner view
    EXPECT_EQ(at(editing, 575, 150), "#ff0000");  // its thumb, left of the outer bar
    EXPECT_EQ(at(editing, 575, 160), "#ffffff");  // its track
    EXPECT_EQ(at(editing, 585, 160), "#ff0000");  // the outer view's thumb over the inner view's track
    EXPECT_EQ(at(editing, 130, 380), "#00ff00");  // the second node over the first one's child
    EXPECT_EQ(at(editing, 310, 410), "#804000");  // the label, not its child

    reopen();
    const QImage reopened = preview();
    EXPECT_TRUE(reopened == editing) << "the preview changed on reopening";

    scenetest::GameUnderX game;
    ASSERT_TRUE(runScene(game));
    const scenetest::WindowPixels drawn = game.grab();
    ASSERT_FALSE(drawn.empty());
    const QStringList differ = differences(reopened, drawn);
    EXPECT_TRUE(differ.isEmpty()) << differ.size() << " pixels differ, first "
                                  << differ.mid(0, 10).join("; ").toStdString();
    game.close();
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
    QTest::keyClick(scene->textEdit, Qt::Key_Return);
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
    ASSERT_TRUE(SceneCompiler().compileScene(scenePath, scriptPath, "Hud", ProjectRoot()));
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

// A slider the game gives no pointer moves (inside a node inside a scroll view) is said to be one under its position,
// and the game indeed drags only the slider that is a top-level node's child. The reference says which nodes take
// pointer moves and how a label's text gets a line break from the editor.
TEST_F(SceneDesigner, ASliderThatCannotBeDraggedIsSaidToBeOne) {
    const auto addBelow = [&](const QString& parent, void (GameScene::*command)()) {
        return addNode(*scene, parent, command);
    };
    const auto said = [&] {
        return scene->positionRow->isHidden() || scene->dragNote->isHidden() ? QString() : scene->dragNote->text();
    };
    const QString view = add(&GameScene::newScrollView);
    typeKeys(scene->widthEdit, "800");
    typeKeys(scene->heightEdit, "600");
    EXPECT_EQ(said(), "");
    const QString node = addBelow(view, &GameScene::newNode);
    typeKeys(scene->widthEdit, "800");
    typeKeys(scene->heightEdit, "600");
    const QString deep = addBelow(node, &GameScene::newSlide);
    ASSERT_FALSE(deep.isEmpty());
    typeKeys(scene->nameEdit, "deep");
    EXPECT_TRUE(said().contains("拖不动")) << said().toStdString();
    typeKeys(scene->posXEdit, "100");
    typeKeys(scene->posYEdit, "100");
    typeKeys(scene->widthEdit, "200");
    typeKeys(scene->heightEdit, "40");
    ASSERT_FALSE(addBelow(node, &GameScene::newScrollView).isEmpty());
    EXPECT_NE(said(), "");
    ASSERT_FALSE(addBelow(view, &GameScene::newSlide).isEmpty());
    EXPECT_EQ(said(), "");
    typeKeys(scene->nameEdit, "direct");
    typeKeys(scene->posXEdit, "100");
    typeKeys(scene->posYEdit, "300");
    typeKeys(scene->widthEdit, "200");
    typeKeys(scene->heightEdit, "40");
    ASSERT_FALSE(add(&GameScene::newSlide).isEmpty());
    EXPECT_EQ(said(), "");
    ASSERT_TRUE(scene->selectPath(view + "/" + node.section('/', -1) + "/deep"));
    EXPECT_NE(said(), "");

    scenetest::GameUnderX game;
    ASSERT_TRUE(runScene(game,
                         "ui.deep.valueChange(function (v) { log('deep ' + v); });\n"
                         "ui.direct.valueChange(function (v) { log('direct ' + v); });\n"));
    const std::string window = std::to_string(game.window());
    for (int y : {120, 320}) {
        ASSERT_EQ(game.xdotool({"mousemove", "--window", window, "110", std::to_string(y)}), 0);
        ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
        ASSERT_EQ(game.xdotool({"mousemove", "--window", window, "200", std::to_string(y)}), 0);
        ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    }
    // The drags are handled in order: once the second has moved its slider, the first has had its turn.
    ASSERT_TRUE(testsupport::waitUntil([&] { return game.out().find(" direct ") != std::string::npos; },
                                       std::chrono::seconds(20)))
        << game.out();
    EXPECT_EQ(game.out().find(" deep "), std::string::npos) << game.out();
    game.close();

    const QString text = QString::fromUtf8(readFile(AI_KNOWLEDGE_BASE));
    EXPECT_TRUE(text.contains("指针移动只送给顶层节点（`scene.addNode` 加入的）和它们的直接子节点"));
    EXPECT_TRUE(text.contains("要在编辑器里换行，先复制一段带换行的文字再粘贴进输入框"));
}

namespace {

// An uncompressed 32-bit TGA picture of one colour, top row first.
bool writeTga(const QString& path, int width, int height, QColor colour) {
    QByteArray bytes(18, '\0');
    bytes[2] = 2;  // true colour
    bytes[12] = char(width & 0xff);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xff);
    bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;  // 8 alpha bits, top-left origin
    for (int i = 0; i < width * height; ++i) {
        const char pixel[] = {char(colour.blue()), char(colour.green()), char(colour.red()), char(0xff)};
        bytes.append(pixel, 4);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The box around the dark pixels inside area, as a label's black text is drawn on its white box.
QRect darkBox(const std::function<bool(int, int)>& dark, const QRect& area) {
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (dark(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

// The fonts Debian installs for Chinese (a TrueType collection) and a TGA picture named with a Windows separator are
// taken, and the preview draws them where and as the game draws them; a text file named like a picture and a name
// that is not there are refused with the true reason.
TEST_F(SceneDesigner, RealFontsAndPicturesAreTakenAndDrawnAsInTheGame) {
    const QString notoCjk = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
    const QString resource = root + "/games/Fresh/resource";
    QDir().mkpath(resource + "/img");
    ASSERT_TRUE(QFile::copy(notoCjk, resource + "/cjk.ttc"));
    ASSERT_TRUE(writeTga(resource + "/img/hero.tga", 8, 8, QColor(0, 160, 255)));
    writeFile(resource + "/notpic.png", "just text");

    const QString sprite = add(&GameScene::newSprite);
    ASSERT_FALSE(sprite.isEmpty());
    typeKeys(scene->posXEdit, "10");
    typeKeys(scene->posYEdit, "10");
    typeKeys(scene->widthEdit, "40");
    typeKeys(scene->heightEdit, "30");
    const struct {
        QString typed, said;
    } refused[] = {
        {"notpic.png", "“notpic.png”不是游戏能读的图片"},
        {"img/nothere.png", "“img/nothere.png”在 resource 文件夹中不存在"},
        {"../main.js", "“../main.js”不在工程的 resource 文件夹中"},
    };
    for (const auto& c : refused) {
        typeKeys(scene->textureEdit, c.typed);
        EXPECT_TRUE(note(scene->textureEdit).contains(c.said)) << note(scene->textureEdit).toStdString();
        EXPECT_EQ(savedProperty(scenePath, sprite.section('/', -1), "Texture"), "<absent>");
    }
    typeKeys(scene->textureEdit, "img\\hero.tga");
    EXPECT_EQ(note(scene->textureEdit), "");
    EXPECT_EQ(savedProperty(scenePath, sprite.section('/', -1), "Texture"), "img\\hero.tga");

    const QString label = add(&GameScene::newLabel);
    ASSERT_FALSE(label.isEmpty());
    typeKeys(scene->posXEdit, "100");
    typeKeys(scene->posYEdit, "10");
    typeKeys(scene->widthEdit, "200");
    typeKeys(scene->heightEdit, "80");
    typeKeys(scene->fontEdit, "cjk.ttc");
    typeKeys(scene->fontSizeEdit, "48");
    type(scene->textEdit, "中文");
    EXPECT_EQ(note(scene->fontEdit), "");
    EXPECT_EQ(savedProperty(scenePath, label.section('/', -1), "Font"), "cjk.ttc");

    const QRect labelBox(100, 10, 200, 80);
    const QImage shown = preview();
    EXPECT_EQ(shown.pixelColor(30, 25).name(), "#00a0ff");
    const QRect shownText = darkBox([&](int x, int y) { return shown.pixelColor(x, y).lightness() < 100; }, labelBox);
    ASSERT_GT(shownText.width(), 60);  // two glyphs of 48 pixels

    scenetest::GameUnderX game;
    const std::string corvex = testsupport::copyCorvexTo(game.dir());
    fs::create_directories(game.dir().path() / "Data/img");
    fs::copy_file(dir.path() / "games/Fresh/resource/cjk.ttc", game.dir().path() / "Data/cjk.ttc");
    fs::copy_file(dir.path() / "games/Fresh/resource/img/hero.tga", game.dir().path() / "Data/img/hero.tga");
    const QString scriptPath = root + "/hud.js";
    ASSERT_TRUE(SceneCompiler().compileScene(scenePath, scriptPath, "Hud", ProjectRoot()));
    ASSERT_TRUE(game.start("game.init();\n" + readFile(scriptPath).toStdString() +
                               "\nvar ui = new Hud();\nvar frames = 0;\n"
                               "ui.scene.upDate(function () { if (++frames === 3) log('ready'); });\n"
                               "game.pushScene(ui.scene);\ngame.run();\n",
                           corvex));
    const scenetest::WindowPixels drawn = game.waitForPixels([](const scenetest::WindowPixels& p) {
        return scenetest::near(p.at(30, 25), {0, 160, 255});
    });
    EXPECT_TRUE(scenetest::near(drawn.at(30, 25), {0, 160, 255})) << scenetest::describe(drawn.at(30, 25));
    const QRect drawnText = darkBox(
        [&](int x, int y) {
            const scenetest::Rgb c = drawn.at(x, y);
            return std::max({c.r, c.g, c.b}) + std::min({c.r, c.g, c.b}) < 200;
        },
        labelBox);
    EXPECT_LE((drawnText.topLeft() - shownText.topLeft()).manhattanLength(), 4)
        << drawnText.x() << "," << drawnText.y() << " in the game, " << shownText.x() << "," << shownText.y()
        << " in the preview";
    EXPECT_LE((drawnText.bottomRight() - shownText.bottomRight()).manhattanLength(), 4)
        << drawnText.right() << "," << drawnText.bottom() << " in the game, " << shownText.right() << ","
        << shownText.bottom() << " in the preview";
    game.close();
}

// Pictures that once crashed or hung the window: a JPEG that ends inside a segment, one with a Huffman table of more
// codes than a table holds and a picture without pixels are refused at once with the reader's reason (the game
// refuses each alike); a 16-bit PGM of a million pixels, as ImageMagick writes it, is shown, and its scene opens
// again.
TEST_F(SceneDesigner, PicturesThatStoppedTheWindowAreRefusedOrShown) {
    const QString resource = root + "/games/Fresh/resource";
    const QString fixtures = QString::fromStdString(testsupport::fixturesDir()) + "/images/reader/";
    for (const char* name : {"hang_9_bytes.jpg", "huffman_300_codes.jpg", "zero_size.gif"})
        ASSERT_TRUE(QFile::copy(fixtures + name, resource + "/" + name));
    {
        QFile pgm(resource + "/deep.pgm");
        ASSERT_TRUE(pgm.open(QIODevice::WriteOnly));
        pgm.write("P5\n1000 1000\n65535\n");
        pgm.write(QByteArray(2000000, '\x40'));  // 0x4040 of 65535: grey 64
    }
    const QString sprite = add(&GameScene::newSprite);
    ASSERT_FALSE(sprite.isEmpty());
    typeKeys(scene->posXEdit, "10");
    typeKeys(scene->posYEdit, "10");
    typeKeys(scene->widthEdit, "40");
    typeKeys(scene->heightEdit, "30");
    const struct {
        QString typed, said;
    } refused[] = {
        {"hang_9_bytes.jpg", "“hang_9_bytes.jpg”不是游戏能读的图片（no SOF）"},
        {"huffman_300_codes.jpg", "（Huffman table of 300 codes (at most 256)）"},
        {"zero_size.gif", "（the picture has no pixels (0x0)）"},
    };
    for (const auto& c : refused) {
        typeKeys(scene->textureEdit, c.typed);
        EXPECT_TRUE(note(scene->textureEdit).contains(c.said)) << note(scene->textureEdit).toStdString();
        EXPECT_EQ(savedProperty(scenePath, sprite.section('/', -1), "Texture"), "<absent>");
    }
    typeKeys(scene->textureEdit, "deep.pgm");
    EXPECT_EQ(note(scene->textureEdit), "");
    EXPECT_EQ(savedProperty(scenePath, sprite.section('/', -1), "Texture"), "deep.pgm");
    const auto shown = [&] { return preview().pixelColor(30, 25) == QColor(64, 64, 64); };
    EXPECT_TRUE(testsupport::processEventsUntil(shown)) << preview().pixelColor(30, 25).name().toStdString();
    reopen();
    EXPECT_TRUE(testsupport::processEventsUntil(shown)) << preview().pixelColor(30, 25).name().toStdString();
}

// A label whose font is named with a Windows separator, a DejaVu label with Chinese text (glyphs DejaVu lacks, drawn
// as its missing glyph, not borrowed from another font) and a new progress bar with its default colours: the preview
// is the game's picture, pixel for pixel within a rounding step.
TEST_F(SceneDesigner, FontPathsMissingGlyphsAndADefaultProgressBarLookAsInTheGame) {
    const QString resource = root + "/games/Fresh/resource";
    QDir().mkpath(resource + "/fonts");
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
                            resource + "/fonts/NotoSansCJK-Regular.ttc"));
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", resource + "/f.ttf"));
    ASSERT_TRUE(scene->selectPath("scene"));
    typeKeys(scene->colorEdit, "#336699");
    const struct {
        void (GameScene::*command)();
        QList<QPair<QLineEdit*, QString>> values;
    } nodes[] = {
        {&GameScene::newLabel,
         {{scene->posXEdit, "10"},
          {scene->posYEdit, "10"},
          {scene->widthEdit, "300"},
          {scene->heightEdit, "70"},
          {scene->fontEdit, "fonts\\NotoSansCJK-Regular.ttc"},
          {scene->fontSizeEdit, "40"},
          {scene->textEdit, "中文字体"}}},
        {&GameScene::newLabel,
         {{scene->posXEdit, "10"},
          {scene->posYEdit, "100"},
          {scene->widthEdit, "300"},
          {scene->heightEdit, "70"},
          {scene->fontEdit, "f.ttf"},
          {scene->fontSizeEdit, "40"},
          {scene->textEdit, "中文 Ab"}}},
        {&GameScene::newProgressBar,
         {{scene->posXEdit, "10"}, {scene->posYEdit, "200"}, {scene->widthEdit, "300"}, {scene->heightEdit, "24"}}},
    };
    for (const auto& node : nodes) {
        const QString path = add(node.command);
        ASSERT_FALSE(path.isEmpty());
        for (const auto& value : node.values) {
            if (value.first == scene->textEdit)
                type(value.first, value.second);  // Chinese text is no key of the keyboard
            else
                typeKeys(value.first, value.second);
            EXPECT_EQ(note(value.first), "") << value.second.toStdString();
        }
    }
    const QImage shown = preview();

    scenetest::GameUnderX game;
    const std::string corvex = testsupport::copyCorvexTo(game.dir());
    fs::copy(dir.path() / "games/Fresh/resource", game.dir().path() / "Data", fs::copy_options::recursive);
    const QString scriptPath = root + "/hud.js";
    ASSERT_TRUE(SceneCompiler().compileScene(scenePath, scriptPath, "Hud", ProjectRoot()));
    ASSERT_TRUE(game.start("game.init();\n" + readFile(scriptPath).toStdString() +
                               "\nvar ui = new Hud();\nvar frames = 0;\n"
                               "ui.scene.upDate(function () { if (++frames === 3) log('ready'); });\n"
                               "game.pushScene(ui.scene);\ngame.run();\n",
                           corvex));
    const scenetest::WindowPixels drawn = game.waitForPixels([](const scenetest::WindowPixels& p) {
        return scenetest::near(p.at(400, 400), {0x33, 0x66, 0x99});
    });
    // The text is there at all: each label has dark pixels.
    for (const QRect& box : {QRect(10, 10, 300, 70), QRect(10, 100, 300, 70)})
        EXPECT_GT(darkBox([&](int x, int y) { return shown.pixelColor(x, y).lightness() < 100; }, box).width(), 40);
    const QStringList different = differences(shown, drawn);
    EXPECT_LE(different.size(), 30) << different.mid(0, 20).join("; ").toStdString();
    game.close();
}
