// The property panel as a designer uses it: the IDE's main window on a private X server, a project made with 新建工程
// and a scene made with 新建场景, the mouse and the keys sent through the X server with xdotool.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include "ide/editor/editor_tabs.h"
#include "ide/projects/CreatPro.h"
#include "ide/scene/border_image.h"
#include "ide/scene/game_scene_form.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/bmp_header.h"
#include "tests/support/process.h"
#include "tests/support/qt_wait.h"
#include "tests/support/x11_window_test.h"

using namespace sceneeditortest;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class ScenePanel : public testsupport::X11WindowTest {
protected:
    void SetUp() override {
        X11WindowTest::SetUp();
        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText("Fresh");
        form->findChild<QTextEdit*>("editPath")->setPlainText(root);
        form->findChild<QPushButton*>("btOk")->click();
        answer = "level";
        window->onNewSceneFile();
        bool parsed = false;
        window->whenScriptsParsed([&] { parsed = true; });
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return parsed; }, 30000));
        scenePath = root + "/Fresh/scene/level.scene";
        ASSERT_TRUE(QFileInfo::exists(scenePath));
        for (const TabInfo& tab : window->editorTabs().tabList)
            if (auto* sceneTab = dynamic_cast<GameSceneTab*>(tab.scene)) scene = &sceneTab->editor();
        ASSERT_NE(scene, nullptr);
        window->resize(1600, 1100);  // room for the panel's rows
        window->activateWindow();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == window.get(); }));
        ASSERT_TRUE(testsupport::processEventsUntilQuiet(30000));  // the window has its size and its layout
    }

    static void xdotool(std::vector<std::string> args) {
        testsupport::ProcessOptions options;
        options.env["DISPLAY"] = qgetenv("DISPLAY").toStdString();
        args.insert(args.begin(), "xdotool");
        const testsupport::ProcessResult result = testsupport::runProcess(args, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    static void clickAt(const QPoint& global) {
        xdotool({"mousemove", std::to_string(global.x()), std::to_string(global.y()), "click", "1"});
    }
    // Lets the window lay out what it was asked to show.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents();
        }
    }
    static QPoint centre(QWidget* widget) {
        settle();
        return widget->mapToGlobal(widget->rect().center());
    }
    // A click at the place on the screen; true once the field has the focus.
    static bool clickInto(QLineEdit* field, const QPoint& place) {
        clickAt(place);
        return testsupport::processEventsUntil([&] { return field->hasFocus(); }, 10000);
    }
    // Types over the text of the field that has the focus; true once the field shows the text.
    static bool typeInto(QLineEdit* field, const QString& text) {
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "5", text.toStdString()});
        return testsupport::processEventsUntil([&] { return field->text() == text; }, 10000);
    }
    // Ends the field's edit with the key; true once the edit had an outcome (the file written, the field's text put
    // back or corrected, a note, the focus gone).
    bool endEdit(QLineEdit* field, const char* key) {
        const QByteArray before = readFile(scenePath);
        const QString typed = field->text();
        xdotool({"key", key});
        return testsupport::processEventsUntil(
            [&] {
                return readFile(scenePath) != before || field->text() != typed || !note(field).isEmpty() ||
                       !field->hasFocus();
            },
            10000);
    }
    // Clicks into the field, types the text and ends the edit.
    bool enter(QLineEdit* field, const QString& text, const char* key = "Return") {
        return clickInto(field, place(field)) && typeInto(field, text) && endEdit(field, key);
    }
    // Where the field is on the screen, once the panel is scrolled as far as needed to show it whole.
    QPoint place(QLineEdit* field) const {
        settle();
        for (int tries = 0; tries < 5 && field->visibleRegion() != QRegion(field->rect()); ++tries) {
            scene->ui->scrollArea_2->ensureWidgetVisible(field, 0, 0);
            settle();
        }
        return centre(field);
    }

    // Adds a node of the kind below the element at parent and selects it; its path, or empty.
    QString add(const QString& parent, void (GameScene::*command)()) { return addNode(*scene, parent, command); }
    // Where each field shown in the panel is on the screen.
    QMap<QLineEdit*, QPoint> fieldPlaces() const {
        QMap<QLineEdit*, QPoint> places;
        for (QLineEdit* field : scene->getWidget()->findChildren<QLineEdit*>())
            if (field->isVisible()) places.insert(field, centre(field));
        return places;
    }
    QString output() const { return window->outputView()->toPlainText(); }

    GameScene* scene = nullptr;
    QString scenePath;
};

// A deleted node's name, and those of the nodes below it, can be given to new nodes.
TEST_F(ScenePanel, ADeletedNodesNameCanBeGivenAgain) {
    ASSERT_FALSE(add("scene", &GameScene::newNode).isEmpty());
    ASSERT_TRUE(enter(scene->nameEdit, "dialog"));
    ASSERT_FALSE(add("scene/dialog", &GameScene::newLabel).isEmpty());
    ASSERT_TRUE(enter(scene->nameEdit, "ok"));
    ASSERT_FALSE(savedElement(scenePath, "ok").isNull());
    ASSERT_TRUE(scene->selectPath("scene/dialog"));
    scene->deleNode();
    ASSERT_TRUE(savedElement(scenePath, "dialog").isNull());

    ASSERT_FALSE(add("scene", &GameScene::newNode).isEmpty());
    EXPECT_TRUE(enter(scene->nameEdit, "dialog"));
    EXPECT_EQ(note(scene->nameEdit), "");
    EXPECT_EQ(savedElement(scenePath, "dialog").attribute("type"), "Node");
    ASSERT_FALSE(add("scene/dialog", &GameScene::newLabel).isEmpty());
    EXPECT_TRUE(enter(scene->nameEdit, "ok"));
    EXPECT_EQ(savedProperty(scenePath, "ok", "Name"), "ok");
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  dialog", "    ok"}));
}

// No note moves a field: a value typed where the designer saw a field lands in that field. A slider deep in the tree
// has its fields where a top-level one has them, and a label keeps its rows when its font is set. The divider between
// the tree and the panel stays where the designer dragged it while the output panel comes and goes and the tabs
// change.
TEST_F(ScenePanel, FieldsStayWhereTheDesignerSawThem) {
    const QString sprite = add("scene", &GameScene::newSprite);
    ASSERT_FALSE(sprite.isEmpty());
    place(scene->colorEdit);
    const QMap<QLineEdit*, QPoint> places = fieldPlaces();
    ASSERT_TRUE(enter(scene->posXEdit, "12.7"));
    ASSERT_TRUE(note(scene->posXEdit).contains("不是整数")) << note(scene->posXEdit).toStdString();
    EXPECT_EQ(fieldPlaces(), places);
    // The field below X and the colour, clicked where they were before the note.
    ASSERT_TRUE(clickInto(scene->posYEdit, places.value(scene->posYEdit)));
    ASSERT_TRUE(typeInto(scene->posYEdit, "77"));
    ASSERT_TRUE(endEdit(scene->posYEdit, "Tab"));
    ASSERT_TRUE(clickInto(scene->colorEdit, places.value(scene->colorEdit)));
    ASSERT_TRUE(typeInto(scene->colorEdit, "#ff00ff"));
    ASSERT_TRUE(endEdit(scene->colorEdit, "Return"));
    const QString name = sprite.section('/', -1);
    EXPECT_EQ(savedProperty(scenePath, name, "Position"), "0 77");
    EXPECT_EQ(savedProperty(scenePath, name, "Color"), "#ff00ff");
    EXPECT_EQ(savedProperty(scenePath, name, "Texture"), "<absent>");

    // Sliders at the top and deep below a scroll view's node, one said not to drag.
    ASSERT_FALSE(add("scene", &GameScene::newSlide).isEmpty());
    const QMap<QLineEdit*, QPoint> slider = fieldPlaces();
    const QString view = add("scene", &GameScene::newScrollView);
    const QString node = add(view, &GameScene::newNode);
    ASSERT_FALSE(add(node, &GameScene::newSlide).isEmpty());
    EXPECT_TRUE(scene->dragNote->isVisible());
    EXPECT_EQ(fieldPlaces(), slider);

    // A label's font set: the note about a missing font goes, the rows stay.
    ASSERT_TRUE(QFile::copy(kDejaVu, root + "/Fresh/resource/f.ttf"));
    ASSERT_FALSE(add("scene", &GameScene::newLabel).isEmpty());
    place(scene->fontSizeEdit);
    const QMap<QLineEdit*, QPoint> label = fieldPlaces();
    ASSERT_TRUE(enter(scene->fontEdit, "f.ttf"));
    ASSERT_TRUE(enter(scene->fontSizeEdit, "20"));
    EXPECT_FALSE(scene->fontNote->isVisible());
    EXPECT_EQ(fieldPlaces(), label);

    // The divider dragged up by 80 pixels.
    QSplitter* splitter = scene->ui->splitter;
    const int tree = splitter->sizes().at(0);
    const QPoint handle = centre(splitter->handle(1));
    xdotool({"mousemove", std::to_string(handle.x()), std::to_string(handle.y()), "mousedown", "1"});
    xdotool({"mousemove", std::to_string(handle.x()), std::to_string(handle.y() - 80), "mouseup", "1"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return splitter->sizes().at(0) < tree - 40; }, 10000));
    const int dragged = splitter->sizes().at(0);
    window->on_btInfo_clicked();  // 切换面板
    settle();
    EXPECT_EQ(splitter->sizes().at(0), dragged);
    window->on_btInfo_clicked();
    window->openFileTab("Fresh/main.js");
    settle();
    window->openSceneTab("Fresh/scene/level.scene");
    settle();
    EXPECT_EQ(splitter->sizes().at(0), dragged);
}

// Text, picture and font fields save when their edit ends, as every field does, with the checks of their kind: a
// picture or a font must be such a file in the resource folder. Escape puts the saved value back and saves nothing.
TEST_F(ScenePanel, EveryFieldSavesWhenItsEditEndsAndEscapeCancels) {
    ASSERT_TRUE(QFile::copy(kDejaVu, root + "/Fresh/resource/f.ttf"));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(root + "/Fresh/resource/hero.png"));
    const QString label = add("scene", &GameScene::newLabel);
    ASSERT_FALSE(label.isEmpty());
    const QString name = label.section('/', -1);
    struct Case {
        QLineEdit* field;
        QString typed;
        const char* key;
        QString property;
        QString saved;  // "<absent>" when refused
        QString said;   // part of the note
    };
    const QList<Case> cases = {
        {scene->textEdit, "Hi there", "Tab", "Text", "Hi there", ""},
        {scene->textureEdit, "#ff00ff", "Return", "Texture", "<absent>", "图片"},
        {scene->textureEdit, "hero.png", "Tab", "Texture", "hero.png", ""},
        {scene->fontEdit, "f.png", "Return", "Font", "<absent>", "字体"},
        {scene->fontEdit, "f.ttf", "Return", "Font", "f.ttf", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QByteArray before = readFile(scenePath);
        ASSERT_TRUE(clickInto(c.field, place(c.field)));
        ASSERT_TRUE(typeInto(c.field, c.typed));
        EXPECT_EQ(readFile(scenePath), before);  // nothing while typing
        ASSERT_TRUE(endEdit(c.field, c.key));
        EXPECT_EQ(savedProperty(scenePath, name, c.property), c.saved);
        if (c.said.isEmpty()) {
            EXPECT_EQ(note(c.field), "");
        } else {
            EXPECT_TRUE(note(c.field).contains(c.said)) << note(c.field).toStdString();
            EXPECT_EQ(readFile(scenePath), before);
            EXPECT_EQ(c.field->text(), c.typed);
        }
    }

    // Escape: the field shows the saved value again; the focus leaving afterwards saves nothing.
    for (QLineEdit* field : {scene->posXEdit, scene->textEdit, scene->textureEdit}) {
        const QByteArray before = readFile(scenePath);
        const QString shown = field->text();
        ASSERT_TRUE(clickInto(field, place(field)));
        ASSERT_TRUE(typeInto(field, "99"));
        xdotool({"key", "Escape"});
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return field->text() == shown; }, 10000))
            << field->text().toStdString();
        ASSERT_TRUE(endEdit(field, "Tab"));
        EXPECT_EQ(readFile(scenePath), before);
    }
}

// A value refused when a click on another node ended its edit is said, naming the node it was typed for, while the
// other node is shown.
TEST_F(ScenePanel, ARefusalIsSaidForItsNode) {
    ASSERT_FALSE(add("scene", &GameScene::newNode).isEmpty());
    ASSERT_TRUE(enter(scene->nameEdit, "alpha"));
    ASSERT_FALSE(add("scene", &GameScene::newNode).isEmpty());
    ASSERT_TRUE(enter(scene->nameEdit, "beta"));
    ASSERT_TRUE(scene->selectPath("scene/alpha"));
    const QByteArray before = readFile(scenePath);
    ASSERT_TRUE(clickInto(scene->posXEdit, place(scene->posXEdit)));
    ASSERT_TRUE(typeInto(scene->posXEdit, "12.7"));
    QTreeView* tree = scene->ui->treeView;
    const QRect row = tree->visualRect(scene->indexOfPath("scene/beta"));
    clickAt(tree->viewport()->mapToGlobal(row.center()));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->currentPath == "scene/beta"; }, 10000));
    settle();
    EXPECT_EQ(readFile(scenePath), before);
    EXPECT_TRUE(scene->fieldNote->isVisible());
    EXPECT_EQ(scene->fieldNote->text(), "alpha 的 Position X：“12.7”不是整数，未保存");
}

// A pull that changes the open scene while a value is half typed: the scene is read again, the field keeps the
// designer's text and the focus, nothing is saved until the edit ends, and then the value goes into the file as it is
// now. When the pull removed the node, the value is not saved anywhere and the panel says so.
TEST_F(ScenePanel, AChangeOnDiskKeepsTheEditInProgress) {
    ASSERT_FALSE(add("scene", &GameScene::newLabel).isEmpty());
    ASSERT_TRUE(enter(scene->nameEdit, "title"));
    ASSERT_TRUE(enter(scene->textEdit, "Old"));
    ASSERT_TRUE(clickInto(scene->posXEdit, place(scene->posXEdit)));
    ASSERT_TRUE(typeInto(scene->posXEdit, "5"));
    const int reread = output().count("已重新读入");
    const QByteArray pulled = readFile(scenePath).replace("value=\"Old\"", "value=\"New\"");
    writeFile(scenePath, pulled);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return output().count("已重新读入") > reread; }, 10000));
    settle();
    EXPECT_EQ(scene->textEdit->text(), "New");
    EXPECT_TRUE(scene->posXEdit->hasFocus());
    EXPECT_EQ(scene->posXEdit->text(), "5");
    EXPECT_EQ(readFile(scenePath), pulled);
    xdotool({"type", "5"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->posXEdit->text() == "55"; }, 10000));
    ASSERT_TRUE(endEdit(scene->posXEdit, "Return"));
    EXPECT_EQ(savedProperty(scenePath, "title", "Position"), "55 0");
    EXPECT_EQ(savedProperty(scenePath, "title", "Text"), "New");

    ASSERT_TRUE(typeInto(scene->posXEdit, "7"));
    QByteArray removed = readFile(scenePath);
    const int from = removed.indexOf("<element type=\"Label\"");
    removed.remove(from, removed.indexOf("</element>", from) + int(strlen("</element>")) - from);
    writeFile(scenePath, removed);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return output().count("已重新读入") > reread + 1; }, 10000));
    settle();
    EXPECT_TRUE(note(scene->posXEdit).startsWith("title 已不在场景文件中")) << note(scene->posXEdit).toStdString();
    xdotool({"key", "Return"});
    settle();
    EXPECT_EQ(readFile(scenePath), removed);
}

// A node written by hand without Name and Position shows its own name and the game's position 0 0, never the values of
// the node selected before; a Y typed there is saved as the panel shows X, and Escape in its name field puts its name
// back.
TEST_F(ScenePanel, ANodeWithoutNameOrPositionShowsItsOwnValues) {
    ASSERT_FALSE(add("scene", &GameScene::newSprite).isEmpty());
    ASSERT_TRUE(enter(scene->nameEdit, "vol"));
    ASSERT_TRUE(enter(scene->posXEdit, "45"));
    ASSERT_TRUE(enter(scene->posYEdit, "400"));
    // Written beside it by hand, as in another editor.
    const int reread = output().count("已重新读入");
    QByteArray bytes = readFile(scenePath);
    bytes.insert(bytes.lastIndexOf("    </element>"),
                 "        <element type=\"Sprite\" name=\"hand\">\n"
                 "            <attribute name=\"Texture\" value=\"\"/>\n"
                 "            <attribute name=\"Size\" value=\"30 20\"/>\n"
                 "        </element>\n");
    writeFile(scenePath, bytes);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return output().count("已重新读入") > reread; }, 10000));
    settle();
    QTreeView* tree = scene->ui->treeView;
    clickAt(tree->viewport()->mapToGlobal(tree->visualRect(scene->indexOfPath("scene/hand")).center()));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->currentPath == "scene/hand"; }, 10000));
    settle();
    EXPECT_EQ(scene->nameEdit->text(), "hand");
    EXPECT_EQ(scene->posXEdit->text(), "0");
    EXPECT_EQ(scene->posYEdit->text(), "0");
    EXPECT_EQ(scene->widthEdit->text(), "30");

    ASSERT_TRUE(enter(scene->posYEdit, "100"));
    EXPECT_EQ(savedProperty(scenePath, "hand", "Position"), "0 100");
    EXPECT_EQ(scene->posXEdit->text(), "0");
    EXPECT_EQ(scene->elementIndex.value("scene/hand").preview->pos(), scene->sceneOrigin + QPoint(0, 100));

    ASSERT_TRUE(clickInto(scene->nameEdit, place(scene->nameEdit)));
    ASSERT_TRUE(typeInto(scene->nameEdit, "zzz"));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return scene->nameEdit->text() == "hand"; }, 10000))
        << scene->nameEdit->text().toStdString();
}

// Adding and deleting nodes keeps the rows the designer expanded and the selection, so no row moves and the next
// click selects the node it was aimed at.
TEST_F(ScenePanel, TheTreeKeepsItsRowsThroughAddsAndDeletes) {
    const QString dialog = add("scene", &GameScene::newNode);
    ASSERT_FALSE(dialog.isEmpty());
    const QString ok = add(dialog, &GameScene::newLabel);
    ASSERT_FALSE(ok.isEmpty());
    QTreeView* tree = scene->ui->treeView;
    const auto rowOf = [&](const QString& path) { return tree->visualRect(scene->indexOfPath(path)); };
    settle();
    ASSERT_FALSE(rowOf(ok).isEmpty());  // shown below its parent
    const QRect okRow = rowOf(ok);

    const QString other = add("scene", &GameScene::newSprite);
    ASSERT_FALSE(other.isEmpty());
    settle();
    EXPECT_TRUE(tree->isExpanded(scene->indexOfPath(dialog)));
    EXPECT_EQ(rowOf(ok), okRow);

    // A node added below the row clicked: that row stays selected and in its place.
    clickAt(tree->viewport()->mapToGlobal(okRow.center()));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->currentPath == ok; }, 10000));
    scene->newNode();
    settle();
    EXPECT_EQ(tree->currentIndex(), scene->indexOfPath(ok));
    EXPECT_EQ(rowOf(ok), okRow);

    ASSERT_TRUE(scene->selectPath(other));
    scene->deleNode();
    settle();
    EXPECT_TRUE(tree->isExpanded(scene->indexOfPath(dialog)));
    EXPECT_EQ(rowOf(ok), okRow);
    clickAt(tree->viewport()->mapToGlobal(okRow.center()));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return scene->currentPath == ok; }, 10000))
        << scene->currentPath.toStdString();
}

// The divider between the tree and the panel keeps its place for each scene: another scene has its own, and the
// dragged one is where it was after a restart of the IDE.
TEST_F(ScenePanel, TheDividerKeepsItsPlacePerSceneAndAcrossARestart) {
    QSplitter* splitter = scene->ui->splitter;
    const int tree = splitter->sizes().at(0);
    const QPoint handle = centre(splitter->handle(1));
    xdotool({"mousemove", std::to_string(handle.x()), std::to_string(handle.y()), "mousedown", "1"});
    xdotool({"mousemove", std::to_string(handle.x()), std::to_string(handle.y() - 80), "mouseup", "1"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return splitter->sizes().at(0) < tree - 40; }, 10000));
    const int dragged = splitter->sizes().at(0);

    answer = "other";
    window->onNewSceneFile();
    bool parsed = false;
    window->whenScriptsParsed([&] { parsed = true; });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return parsed; }, 30000));
    GameScene* other = nullptr;
    for (const TabInfo& tab : window->editorTabs().tabList)
        if (auto* sceneTab = dynamic_cast<GameSceneTab*>(tab.scene))
            if (&sceneTab->editor() != scene) other = &sceneTab->editor();
    ASSERT_NE(other, nullptr);
    settle();
    EXPECT_EQ(other->ui->splitter->sizes().at(0), tree);
    window->openSceneTab("Fresh/scene/level.scene");
    settle();
    EXPECT_EQ(splitter->sizes().at(0), dragged);

    // A restart: a new window on the same project.
    window.reset();
    window = std::make_unique<MainWindow>();
    window->resize(1600, 1100);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->openPro(root + "/Fresh/Fresh.gmp");
    window->openSceneTab("Fresh/scene/level.scene");
    ASSERT_TRUE(testsupport::processEventsUntilQuiet(30000));
    GameScene* reopened = nullptr;
    for (const TabInfo& tab : window->editorTabs().tabList)
        if (auto* sceneTab = dynamic_cast<GameSceneTab*>(tab.scene)) reopened = &sceneTab->editor();
    ASSERT_NE(reopened, nullptr);
    scene = reopened;
    EXPECT_EQ(reopened->ui->splitter->sizes().at(0), dragged);
}

}  // namespace

// Pictures are taken up to the game's own limits: a 70 MiB BMP and an 8200 × 8200 PNG are saved and shown; a picture
// wider than the game's largest texture is refused with that reason, and the node keeps its colour.
TEST_F(ScenePanel, PicturesAreTakenUpToTheGamesTextureLimit) {
    const QString resource = root + "/Fresh/resource/";
    {
        // 4096 × 5974 pixels of 24 bits: 70.0 MiB.
        QFile bmp(resource + "big.bmp");
        ASSERT_TRUE(bmp.open(QIODevice::WriteOnly));
        const qint32 width = 4096, height = 5974, row = width * 3;
        bmp.write(testsupport::bmp24Header(width, height));
        const QByteArray line(row, char(0x40));
        for (int y = 0; y < height; ++y) bmp.write(line);
        ASSERT_GE(bmp.size(), qint64(70) << 20);
    }
    QImage square(8200, 8200, QImage::Format_Grayscale8);
    square.fill(200);
    ASSERT_TRUE(square.save(resource + "square.png"));
    square = QImage();
    QImage wide(17000, 8, QImage::Format_RGB32);
    wide.fill(Qt::green);
    ASSERT_TRUE(wide.save(resource + "wide.png"));

    const QString sprite = add("scene", &GameScene::newSprite);
    ASSERT_FALSE(sprite.isEmpty());
    ASSERT_TRUE(enter(scene->widthEdit, "40"));
    ASSERT_TRUE(enter(scene->heightEdit, "30"));
    auto* preview = qobject_cast<BorderImage*>(scene->elementIndex.value(sprite).preview);
    ASSERT_NE(preview, nullptr);
    const QString name = sprite.section('/', -1);
    const struct {
        QString typed, saved, said;
        QRgb shown;  // the preview's centre
    } cases[] = {
        {"big.bmp", "big.bmp", "", qRgb(0x40, 0x40, 0x40)},
        {"square.png", "square.png", "", qRgb(200, 200, 200)},
        {"wide.png", "square.png", "“wide.png”不是游戏能读的图片（17000×8 像素，超过游戏能画的 16384×16384",
         qRgb(200, 200, 200)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ASSERT_TRUE(enter(scene->textureEdit, c.typed));
        EXPECT_EQ(savedProperty(scenePath, name, "Texture"), c.saved);
        if (c.said.isEmpty())
            EXPECT_EQ(note(scene->textureEdit), "");
        else
            EXPECT_TRUE(note(scene->textureEdit).contains(c.said)) << note(scene->textureEdit).toStdString();
        // A large picture is decoded off the window's thread and shown when it is done.
        EXPECT_TRUE(testsupport::processEventsUntil(
            [&] { return preview->hasImage && preview->grab().toImage().pixel(20, 15) == c.shown; }, 30000))
            << std::hex << preview->grab().toImage().pixel(20, 15);
    }
}
