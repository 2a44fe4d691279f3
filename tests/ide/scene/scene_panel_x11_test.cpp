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
#include <QTextEdit>
#include <QTreeView>

#include "ide/editor/editor_tabs.h"
#include "ide/projects/CreatPro.h"
#include "ide/scene/game_scene_form.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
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
    QString add(const QString& parent, void (GameScene::*command)()) {
        if (!scene->selectPath(parent)) return QString();
        const QStringList before = scene->elementIndex.keys();
        (scene->*command)();
        for (const QString& key : scene->elementIndex.keys())
            if (!before.contains(key)) return scene->selectPath(key) ? key : QString();
        return QString();
    }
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

}  // namespace
