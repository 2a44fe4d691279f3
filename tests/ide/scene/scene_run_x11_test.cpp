// Running a scene being edited, as a designer does: the IDE's main window on a private X server with a copy of the
// real Corvex, a project made with 新建工程 and a scene made with 新建场景, the keys sent through the X server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSharedMemory>
#include <QTextEdit>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "ide/debug/run_control.h"
#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/project_session.h"
#include "ide/scene/game_scene_form.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/qt_wait.h"
#include "tests/support/x11_window.h"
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
        ExportFrontEnd::setFolderChooser({});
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
        // Emptied first: the field may show the text already (a value refused before), and the keys must have
        // arrived before anything else happens.
        xdotool({"key", "ctrl+a", "BackSpace"});
        if (!testsupport::processEventsUntil([&] { return field->text().isEmpty(); }, 10000)) return false;
        xdotool({"type", "--delay", "5", text.toStdString()});
        return testsupport::processEventsUntil([&] { return field->text() == text; }, 10000);
    }
    QString output() const { return window->outputView()->toPlainText(); }
    static void clickAt(const QPoint& global) {
        xdotool({"mousemove", std::to_string(global.x()), std::to_string(global.y()), "click", "1"});
    }
    static QPoint centre(QWidget* widget) { return widget->mapToGlobal(widget->rect().center()); }
    // Opens the title bar's menu with a click on its title, then clicks its entry whose text starts with `entry`.
    bool clickMenu(const QString& title, const QString& entry) {
        QMenuBar* bar = window->titleMenus().menuBar;
        QMenu* menu = nullptr;
        for (QAction* action : bar->actions())
            if (action->text() == title && action->menu()) {
                menu = action->menu();
                clickAt(bar->mapToGlobal(bar->actionGeometry(action).center()));
            }
        if (!menu || !testsupport::processEventsUntil([&] { return QApplication::activePopupWidget() == menu; }))
            return false;
        for (QAction* action : menu->actions())
            if (action->text().startsWith(entry)) {
                clickAt(menu->mapToGlobal(menu->actionGeometry(action).center()));
                return testsupport::processEventsUntil([&] { return !menu->isVisible(); });
            }
        return false;
    }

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

// X typed as 12.7 (refused), then a click or a menu takes the focus from the field: what it starts stops on the value
// as a key does, with the field's note and one line, and nothing runs, exports or saves; closing asks instead, naming
// the value, and nothing closes when the question is cancelled. An export started while the field keeps the focus
// says the same line. The value stays refused whatever took the focus, until Escape puts the saved value back; then
// ▶ runs.
TEST_F(SceneRun, ARefusedValueStopsWhatAClickOrAMenuStarts) {
    ASSERT_FALSE(addNode(*scene, "scene", &GameScene::newLabel).isEmpty());
    type(scene->nameEdit, "title");
    QStringList questions;
    dialogs::setQuestionHandler([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return QMessageBox::Cancel;
    });
    const QString exports = root + "/exports";
    ExportFrontEnd::setFolderChooser([&](const QString&) { return exports; });
    testsupport::X11Client x11(qgetenv("DISPLAY").toStdString());
    ASSERT_TRUE(x11.ok());
    struct Case {
        const char* what;
        std::function<void()> act;
        bool asks;  // a close: the question names the value
    };
    const Case cases[] = {
        {"▶", [&] { clickAt(centre(window->findChild<QPushButton*>("btStar"))); }, false},
        {"调试→游戏运行", [&] { EXPECT_TRUE(clickMenu("调试(&D)", "游戏运行")); }, false},
        {"构建→Linux 应用", [&] { EXPECT_TRUE(clickMenu("构建(&B)", "Linux 应用")); }, false},
        {"文件→关闭工程", [&] { EXPECT_TRUE(clickMenu("文件(&F)", "关闭工程")); }, true},
        {"文件→保存文件", [&] { EXPECT_TRUE(clickMenu("文件(&F)", "保存文件")); }, false},
        {"Ctrl+S",
         [&] {
             xdotool({"key", "ctrl+s"});
         },
         false},
        {"the title bar's ✕", [&] { clickAt(centre(window->findChild<QPushButton*>("btclose"))); }, true},
        {"the window manager's close after a click beside the tree's rows",
         [&] {
             QWidget* rows = scene->ui->treeView->viewport();
             clickAt(rows->mapToGlobal(QPoint(rows->width() / 2, rows->height() - 5)));
             EXPECT_TRUE(testsupport::processEventsUntil([&] { return !scene->posXEdit->hasFocus(); }));
             EXPECT_TRUE(x11.requestClose(window->winId()));
         },
         true},
        {"an export started while the field has the focus", [&] { window->exportFrontEnd().exportExe(exports, false); },
         false},
    };
    const QByteArray before = readFile(scenePath);
    const int tabs = int(window->editorTabs().tabList.size());
    const QByteArray script = readFile(root + "/Fresh/main.js");
    const QString line = "错误：场景 " + scenePath + " 中输入的值未保存（原因见场景编辑器下方），未执行";
    const QString asked = "文件未保存，需要保存吗？\n\n场景中输入的值无法保存，关闭会放弃：\n场景 " + scenePath +
                          " 中 title 的 Position X：“12.7”不是整数，未保存";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(typeInto(scene->posXEdit, "12.7"));
        const int lines = output().count(line);
        const int shown = output().size();
        questions.clear();
        c.act();
        if (c.asks) {
            EXPECT_TRUE(testsupport::processEventsUntil([&] { return !questions.isEmpty(); }, 10000));
            EXPECT_EQ(questions, QStringList({asked}));
            questions.clear();
        } else {
            EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().count(line) > lines; }, 10000))
                << output().toStdString();
        }
        EXPECT_TRUE(testsupport::processEventsUntilQuiet(10000));
        const QString added = output().mid(shown);
        EXPECT_EQ(added, c.asks ? QString() : line + "\n");
        EXPECT_TRUE(window->isVisible());
        ASSERT_TRUE(window->session().isOpen());
        ASSERT_EQ(int(window->editorTabs().tabList.size()), tabs);
        EXPECT_EQ(note(scene->posXEdit), "title 的 Position X：“12.7”不是整数，未保存");
        EXPECT_EQ(scene->posXEdit->text(), "12.7");
        EXPECT_EQ(readFile(scenePath), before);
        EXPECT_EQ(readFile(root + "/Fresh/main.js"), script);
        EXPECT_TRUE(questions.isEmpty()) << questions.join('\n').toStdString();
        EXPECT_FALSE(RunControl(nullptr).isGameRunning());
        EXPECT_FALSE(QFileInfo::exists(exports));
    }

    // Escape in the field puts the saved X back and takes the note away: ▶ runs.
    window->activateWindow();
    xdotool({"windowfocus", "--sync", std::to_string(window->winId())});
    clickAt(centre(scene->posXEdit));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->posXEdit->hasFocus(); }, 10000));
    xdotool({"key", "Escape"});
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return scene->posXEdit->text() == "0"; }, 10000));
    EXPECT_EQ(note(scene->posXEdit), "");
    const int starts = output().count("开始运行");
    clickAt(centre(window->findChild<QPushButton*>("btStar")));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().count("开始运行") > starts; }, 30000))
        << output().toStdString();
    EXPECT_EQ(readFile(scenePath), before);
}

// The game's line about a picture beyond the GPU's texture limit names the project's resource file, not the copy
// staged beside the IDE, which the designer never edits.
TEST_F(SceneRun, AGameLineNamesTheProjectsFileNotTheStagedCopy) {
    QImage wide(40000, 1, QImage::Format_RGB32);
    wide.fill(Qt::red);
    ASSERT_TRUE(wide.save(root + "/Fresh/resource/wide.png"));
    MycodeEdit* script = nullptr;
    for (const TabInfo& tab : window->editorTabs().tabList)
        if (tab.isEditor && tab.path.endsWith("main.js")) script = tab.editor;
    ASSERT_NE(script, nullptr);
    script->setText(
        "game.init();\n"
        "var scene = new Scene();\n"
        "var wide = new Sprite();\n"
        "wide.setTexture(game.getResource().getTexture('wide.png'));\n"
        "wide.setSize(100, 10);\n"
        "scene.addNode(wide);\n"
        "game.pushScene(scene);\n"
        "game.run();\n");
    clickAt(centre(window->findChild<QPushButton*>("btStar")));
    const QString line = "Texture too large: " + root + "/Fresh/resource/wide.png is 40000x1 pixels";
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().contains(line); }, 30000))
        << output().toStdString();
    EXPECT_FALSE(output().contains("/Data/")) << output().toStdString();
}

// A scene that a Windows editor saved with GBK text under its UTF-8 declaration: the open tab shows it again, read
// only, with the bytes it cannot read as U+FFFD, and ▶ and 构建→Linux 应用 refuse it at the line and column of the
// first such byte.
TEST_F(SceneRun, ASceneWithBytesThatAreNotUtf8IsShownAndRefusedWhereTheBytesAre) {
    const QByteArray gbk =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<UI>\n"
        "    <element type=\"Scene\" name=\"scene\">\n"
        "        <attribute name=\"Name\" value=\"scene\"/>\n"
        "        <attribute name=\"Size\" value=\"800 600\"/>\n"
        "        <element type=\"Label\" name=\"title\">\n"
        "            <attribute name=\"Text\" value=\"\xD6\xD0\xCE\xC4\"/>\n"
        "        </element>\n"
        "    </element>\n"
        "</UI>\n";
    writeFile(scenePath, gbk);
    const QString shownLine = "场景文件不是 UTF-8 文本（无效的 UTF-8 字节），编辑器只显示它，不写入：" + scenePath;
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return output().contains("已在 IDE 之外修改，已重新读入"); }))
        << output().toStdString();
    EXPECT_EQ(output().count(shownLine), 1) << output().toStdString();
    EXPECT_EQ(treeLines(*scene), QStringList({"scene", "  title"}));
    QTreeView* tree = scene->ui->treeView;
    clickAt(tree->viewport()->mapToGlobal(tree->visualRect(scene->indexOfPath("scene/title")).center()));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->currentPath == "scene/title"; }, 10000));
    EXPECT_EQ(scene->textEdit->text(), QString(4, QChar(0xFFFD)));

    const QString reason = "（第 7 行，第 43 列：Encountered incorrectly encoded content.）";
    const QString exports = root + "/exports";
    ExportFrontEnd::setFolderChooser([&](const QString&) { return exports; });
    const int starts = output().count("开始运行");
    clickAt(centre(window->findChild<QPushButton*>("btStar")));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().count(reason) == 1; }, 30000))
        << output().toStdString();
    EXPECT_TRUE(clickMenu("构建(&B)", "Linux 应用"));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().count(reason) == 2; }, 30000))
        << output().toStdString();
    EXPECT_TRUE(testsupport::processEventsUntilQuiet(10000));
    EXPECT_EQ(output().count("错误：场景编译失败：" + scenePath + reason), 2) << output().toStdString();
    EXPECT_EQ(output().count("开始运行"), starts);
    EXPECT_FALSE(output().contains("成功"));
    EXPECT_FALSE(output().contains("第 1 行"));
    EXPECT_EQ(readFile(scenePath), gbk);
}

}  // namespace
