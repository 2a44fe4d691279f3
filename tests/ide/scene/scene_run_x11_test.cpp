// Running a scene being edited, as a designer does: the IDE's main window on a private X server with a copy of the
// real Corvex, a project made with 新建工程 and a scene made with 新建场景, the keys sent through the X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QTextEdit>
#include <filesystem>
#include <memory>

#include "ide/debug/run_control.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/CreatPro.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/qt_wait.h"
#include "tests/support/x11_window_test.h"

using namespace sceneeditortest;

namespace {

// Logs every text the game gives a label, then shows the scene.
const char kMain[] =
    "game.init();\n"
    "var setText = Label.prototype.setText;\n"
    "Label.prototype.setText = function (text) { log('label text ' + text); return setText.call(this, text); };\n"
    "var level = new Level();\n"
    "game.pushScene(level.scene);\n"
    "game.run();\n";

class SceneRun : public testsupport::X11WindowTest {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "app");
        std::filesystem::copy_file(testsupport::corvexBinary(), dir.path() / "app/Corvex");
        appfolder::setPath(root + "/app");
        qputenv("CORVEX_CHROME", (root + "/no-browser").toLocal8Bit());
        X11WindowTest::SetUp();
        if (HasFatalFailure()) return;
        game = std::make_unique<QSharedMemory>();
        debug = std::make_unique<QSharedMemory>();
        ASSERT_TRUE(ideplatform::createSharedBlock(*game, "game_corvex", 4096));
        ASSERT_TRUE(ideplatform::createSharedBlock(*debug, "game_debug", 4096));
        window->setSharedMemory(game.get(), debug.get());

        CreatPro* form = window->newProjectWindow();
        window->onNewProAction();
        form->findChild<QTextEdit*>("editName")->setPlainText("Fresh");
        form->findChild<QTextEdit*>("editPath")->setPlainText(root);
        form->findChild<QPushButton*>("btOk")->click();
        window->editorTabs().currentEdit->setText(kMain);
        answer = "level";
        window->onNewSceneFile();
        bool parsed = false;
        window->whenScriptsParsed([&] { parsed = true; });
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return parsed; }, 30000));
        scenePath = root + "/Fresh/scene/level.scene";
        for (const TabInfo& tab : window->editorTabs().tabList)
            if (auto* sceneTab = dynamic_cast<GameSceneTab*>(tab.scene)) scene = &sceneTab->editor();
        ASSERT_NE(scene, nullptr);
        window->resize(1600, 1100);
        window->activateWindow();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == window.get(); }));
        ASSERT_TRUE(testsupport::processEventsUntilQuiet(30000));
    }
    void TearDown() override {
        RunControl(nullptr).killGame();
        X11WindowTest::TearDown();
        appfolder::setPath(QString());
        qunsetenv("CORVEX_CHROME");
    }

    static void xdotool(std::vector<std::string> args) {
        testsupport::ProcessOptions options;
        options.env["DISPLAY"] = qgetenv("DISPLAY").toStdString();
        args.insert(args.begin(), "xdotool");
        const testsupport::ProcessResult result = testsupport::runProcess(args, options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
    }
    // Clicks into the field and types over its text, without ending the edit. The IDE's window is given the keys
    // again first: a game's window took them while it ran.
    bool typeInto(QLineEdit* field, const QString& text) {
        window->activateWindow();
        xdotool({"windowfocus", "--sync", std::to_string(window->winId())});
        if (!testsupport::processEventsUntil([&] { return QApplication::activeWindow() == window.get(); }, 10000))
            return false;
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        const QPoint place = field->mapToGlobal(field->rect().center());
        xdotool({"mousemove", std::to_string(place.x()), std::to_string(place.y()), "click", "1"});
        if (!testsupport::processEventsUntil([&] { return field->hasFocus(); }, 10000)) return false;
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "5", text.toStdString()});
        return testsupport::processEventsUntil([&] { return field->text() == text; }, 10000);
    }
    QString output() const { return window->outputView()->toPlainText(); }

    std::unique_ptr<QSharedMemory> game, debug;
    GameScene* scene = nullptr;
    QString scenePath;
};

// Text typed into a label's field without Enter, then F5 (debug), Ctrl+F5 or Shift+F5 (run): the scene file, its
// compiled script and the game hold what was typed. A value the field refuses stops the run, with the field's note.
TEST_F(SceneRun, EveryWayToRunTakesTheValueBeingTyped) {
    ASSERT_FALSE(addNode(*scene, "scene", &GameScene::newLabel).isEmpty());
    type(scene->nameEdit, "title");
    type(scene->textEdit, "oldtext");
    ASSERT_EQ(savedProperty(scenePath, "title", "Text"), "oldtext");

    struct Case {
        const char* key;
        const char* started;
    };
    for (const Case& c : {Case{"F5", "开始调试"}, Case{"ctrl+F5", "开始运行"}, Case{"shift+F5", "开始运行"}}) {
        SCOPED_TRACE(c.key);
        // Lower case: no Shift typed before the keys.
        const QString typed = QString("new%1").arg(QString(c.key).remove('+').toLower());
        ASSERT_TRUE(typeInto(scene->textEdit, typed));
        const int starts = output().count(c.started);
        xdotool({"key", c.key});
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().contains("label text " + typed); }, 30000))
            << output().toStdString();
        EXPECT_EQ(output().count(c.started), starts + 1);
        EXPECT_FALSE(output().contains("label text oldtext"));
        EXPECT_EQ(savedProperty(scenePath, "title", "Text"), typed);
        EXPECT_TRUE(readFile(root + "/Fresh/scene/level.js").contains(typed.toUtf8()));
        // Stopped, and gone before the next keys: its window going takes the keyboard from the IDE's window.
        window->findChild<QPushButton*>("btEnd")->click();
        ASSERT_TRUE(testsupport::processEventsUntil([] { return !RunControl(nullptr).isGameRunning(); }, 20000));
    }

    // A refused value: nothing runs, the field's note says why.
    const QByteArray before = readFile(scenePath);
    ASSERT_TRUE(typeInto(scene->posXEdit, "12.7"));
    const int starts = output().count("开始运行");
    xdotool({"key", "ctrl+F5"});
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return output().contains("中输入的值未保存"); }, 10000))
        << output().toStdString();
    EXPECT_EQ(note(scene->posXEdit), "title 的 Position X：“12.7”不是整数，未保存");
    EXPECT_EQ(readFile(scenePath), before);
    EXPECT_EQ(output().count("开始运行"), starts);
}

}  // namespace
