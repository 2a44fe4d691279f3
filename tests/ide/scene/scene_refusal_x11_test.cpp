// A refused scene value in the real main window on a private X server, a project made with 新建工程 and a scene made
// with 新建场景: what it stops (only what uses the scene), how closing and a logout's signals ask about it, and what
// becomes of it when the scene changes on disk. Commands are started with the keys and with the mouse.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "ide/editor/MycodeEdit.h"
#include "ide/editor/editor_tabs.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/project_session.h"
#include "ide/scene/game_scene_form.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/menus.h"
#include "ide/shell/scene_tab.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/process.h"
#include "tests/support/qt_wait.h"
#include "tests/support/x11_window.h"
#include "tests/support/x11_window_test.h"

using namespace sceneeditortest;

namespace {

// The scene with a label lbl and a sprite pic, as the project's level.scene; `label` is lbl's type.
QByteArray levelScene(const QString& label) {
    return sceneXml("<element type=\"" + label +
                    "\" name=\"lbl\"><attribute name=\"Name\" value=\"lbl\"/>"
                    "<attribute name=\"Text\" value=\"hi\"/></element>"
                    "<element type=\"Sprite\" name=\"pic\"><attribute name=\"Name\" value=\"pic\"/></element>");
}

class SceneRefusal : public testsupport::X11WindowTest {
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
        scriptPath = root + "/Fresh/main.js";
        for (const TabInfo& tab : window->editorTabs().tabList) {
            if (auto* sceneTab = dynamic_cast<GameSceneTab*>(tab.scene)) scene = &sceneTab->editor();
            if (tab.isEditor && tab.path.endsWith("main.js")) script = tab.editor;
        }
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(script, nullptr);
        window->resize(1600, 1100);
        window->activateWindow();
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return QApplication::activeWindow() == window.get(); }));
        ASSERT_TRUE(testsupport::processEventsUntilQuiet(30000));

        // lbl's 字体大小 typed as 12.5 and ended with Return: refused.
        writeFile(scenePath, levelScene("Label"));
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->indexOfPath("scene/lbl").isValid(); }));
        QTreeView* tree = scene->ui->treeView;
        settle();
        clickAt(tree->viewport()->mapToGlobal(tree->visualRect(scene->indexOfPath("scene/lbl")).center()));
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->currentPath == "scene/lbl"; }));
        ASSERT_TRUE(enter(scene->fontSizeEdit, "12.5"));
        ASSERT_EQ(note(scene->fontSizeEdit), kRefused);
    }
    void TearDown() override {
        ExportFrontEnd::setFolderChooser({});
        X11WindowTest::TearDown();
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
    bool enter(QLineEdit* field, const QString& text) {
        settle();
        scene->ui->scrollArea_2->ensureWidgetVisible(field, 0, 0);
        clickAt(centre(field));
        if (!testsupport::processEventsUntil([&] { return field->hasFocus(); }, 10000)) return false;
        xdotool({"key", "ctrl+a"});
        xdotool({"type", "--delay", "5", text.toStdString()});
        if (!testsupport::processEventsUntil([&] { return field->text() == text; }, 10000)) return false;
        xdotool({"key", "Return"});
        return testsupport::processEventsUntil([&] { return !note(field).isEmpty(); }, 10000);
    }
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
    QTabWidget* tabs() const { return window->editorTabs().codeTabWidget; }
    int tabOf(const QString& ending) const {
        for (int i = 0; i < window->editorTabs().tabList.size(); ++i)
            if (window->editorTabs().tabList.at(i).path.endsWith(ending)) return i;
        return -1;
    }
    // Clicks the tab of the file and types a line at the start of its text, leaving it unsaved.
    bool editScript(const QString& line) {
        window->activateWindow();
        clickAt(tabs()->tabBar()->mapToGlobal(tabs()->tabBar()->tabRect(tabOf("main.js")).center()));
        if (!testsupport::processEventsUntil([&] { return tabs()->currentIndex() == tabOf("main.js"); })) return false;
        clickAt(script->viewport()->mapToGlobal(QPoint(5, 5)));
        if (!testsupport::processEventsUntil([&] { return script->hasFocus(); })) return false;
        xdotool({"key", "ctrl+Home"});
        xdotool({"type", "--delay", "5", line.toStdString()});
        xdotool({"key", "Return"});
        return testsupport::processEventsUntil([&] { return script->toPlainText().startsWith(line + "\n"); });
    }
    // The refused value is in front: its scene's tab, its node, its field with the focus and the note.
    bool refusalInFront() const {
        return tabs()->currentIndex() == tabOf("level.scene") && scene->currentPath == "scene/lbl" &&
               scene->fontSizeEdit->hasFocus() && scene->fontSizeEdit->text() == "12.5" &&
               note(scene->fontSizeEdit) == kRefused;
    }
    QString output() const { return window->outputView()->toPlainText(); }
    QString refusedLine() const {
        return "错误：场景 " + scenePath + " 中输入的值未保存（原因见场景编辑器下方），未执行";
    }

    const QString kRefused = "lbl 的 字体大小：“12.5”不是整数，未保存";
    GameScene* scene = nullptr;
    MycodeEdit* script = nullptr;
    QString scenePath, scriptPath;
};

// With main.js in front, its save (Ctrl+S, 文件→保存文件) writes it whatever the scene holds; what uses the scene (▶,
// Ctrl+F5, F5, an export) stops with one line and brings the scene, the node and the field forward.
TEST_F(SceneRefusal, AScriptIsSavedAndWhatUsesTheSceneShowsTheValue) {
    struct Save {
        const char* what;
        std::function<void()> act;
    };
    const Save saves[] = {
        {"Ctrl+S",
         [&] {
             xdotool({"key", "ctrl+s"});
         }},
        {"文件→保存文件", [&] { EXPECT_TRUE(clickMenu("文件(&F)", "保存文件")); }},
    };
    for (const Save& c : saves) {
        SCOPED_TRACE(c.what);
        const QString line = QString("// saved by %1").arg(c.what == saves[0].what ? "key" : "menu");
        ASSERT_TRUE(editScript(line));
        c.act();
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return readFile(scriptPath).startsWith(line.toUtf8()); }))
            << readFile(scriptPath).left(80).toStdString();
        EXPECT_FALSE(output().contains(refusedLine())) << output().toStdString();
        EXPECT_EQ(tabs()->currentIndex(), tabOf("main.js"));
    }

    const QString exports = root + "/exports";
    ExportFrontEnd::setFolderChooser([&](const QString&) { return exports; });
    struct Command {
        const char* what;
        std::function<void()> act;
    };
    const Command commands[] = {
        {"Ctrl+F5",
         [&] {
             xdotool({"key", "ctrl+F5"});
         }},
        {"F5",
         [&] {
             xdotool({"key", "F5"});
         }},
        {"▶", [&] { clickAt(centre(window->findChild<QPushButton*>("btStar"))); }},
        {"调试→游戏运行", [&] { EXPECT_TRUE(clickMenu("调试(&D)", "游戏运行")); }},
        {"构建→Linux 应用", [&] { EXPECT_TRUE(clickMenu("构建(&B)", "Linux 应用")); }},
    };
    const QByteArray sceneBefore = readFile(scenePath);
    for (const Command& c : commands) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(editScript("// unsaved"));
        const int lines = output().count(refusedLine());
        c.act();
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return output().count(refusedLine()) > lines; }))
            << output().toStdString();
        EXPECT_TRUE(testsupport::processEventsUntil([&] { return refusalInFront(); }));
        EXPECT_EQ(readFile(scenePath), sceneBefore);
        EXPECT_FALSE(output().contains("开始运行"));
        EXPECT_FALSE(QFileInfo::exists(exports));
    }
}

// Closing the window (its ✕, the window manager's close), closing the project and closing the scene's tab ask as for
// unsaved scripts, naming the refused value, with its scene and field in front. Cancel or No keeps everything open.
TEST_F(SceneRefusal, ClosingAsksAndNamesTheRefusedValue) {
    QStringList questions;
    QMessageBox::StandardButton reply = QMessageBox::Cancel;
    dialogs::setQuestionHandler([&](QWidget*, const QString&, const QString& text) {
        questions << text;
        return reply;
    });
    testsupport::X11Client x11(qgetenv("DISPLAY").toStdString());
    ASSERT_TRUE(x11.ok());
    const QString lost = "场景中输入的值无法保存，关闭会放弃：\n场景 " + scenePath + " 中 " + kRefused;
    struct Case {
        const char* what;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"the title bar's ✕", [&] { clickAt(centre(window->findChild<QPushButton*>("btclose"))); }},
        {"the window manager's close", [&] { EXPECT_TRUE(x11.requestClose(window->winId())); }},
        {"文件→关闭工程", [&] { EXPECT_TRUE(clickMenu("文件(&F)", "关闭工程")); }},
    };
    for (bool scriptEdited : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (scriptEdited ? " with main.js edited" : ""));
            if (scriptEdited) {
                ASSERT_TRUE(editScript("// unsaved"));
            } else {
                ASSERT_TRUE(editScript("x"));
                xdotool({"key", "ctrl+s"});
                ASSERT_TRUE(testsupport::processEventsUntil([&] { return readFile(scriptPath).startsWith("x\n"); }));
            }
            questions.clear();
            reply = scriptEdited ? QMessageBox::Cancel : QMessageBox::No;
            c.act();
            ASSERT_TRUE(testsupport::processEventsUntil([&] { return !questions.isEmpty(); }))
                << output().toStdString();
            EXPECT_EQ(questions,
                      QStringList({scriptEdited ? "文件未保存，需要保存吗？\n\n" + lost : lost + "\n\n确认关闭吗？"}));
            EXPECT_TRUE(testsupport::processEventsUntil([&] { return refusalInFront(); }));
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->session().isOpen());
            EXPECT_FALSE(output().contains(refusedLine())) << output().toStdString();
        }
    }

    // The scene's tab closed with its ✕ (from main.js in front): No keeps it, with the value in front; Yes closes it.
    const QString tabQuestion = scenePath + " 有未保存的修改（" + kRefused + "），关闭会放弃这些修改。确认关闭吗？";
    for (QMessageBox::StandardButton button : {QMessageBox::No, QMessageBox::Yes}) {
        ASSERT_TRUE(editScript("// unsaved"));
        questions.clear();
        reply = button;
        QTabBar* bar = tabs()->tabBar();
        QWidget* close = bar->tabButton(tabOf("level.scene"), QTabBar::RightSide);
        ASSERT_NE(close, nullptr);
        clickAt(centre(close));
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return !questions.isEmpty(); }));
        EXPECT_EQ(questions, QStringList({tabQuestion}));
        if (button == QMessageBox::No) {
            EXPECT_TRUE(testsupport::processEventsUntil([&] { return refusalInFront(); }));
        }
    }
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return tabOf("level.scene") < 0; }));
    // Nothing is refused any more: closing asks about the script alone.
    questions.clear();
    reply = QMessageBox::Cancel;
    clickAt(centre(window->findChild<QPushButton*>("btclose")));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !questions.isEmpty(); }));
    EXPECT_EQ(questions, QStringList({"文件未保存，需要保存吗？"}));
}

// A logout's SIGTERM, SIGINT or SIGHUP with a refused value in a scene that is not in front and main.js unsaved: the
// first asks the save question, naming the value; a second while it is open ends the window's event loop at once.
TEST_F(SceneRefusal, ASecondSignalEndsTheWindowWhileTheFirstAsks) {
    dialogs::setQuestionHandler({});  // the real box, whose event loop the second signal ends
    ideplatform::quitOnTerminationSignals();
    MainWindow* shown = window.get();
    ideplatform::setTerminationHandler([shown] { shown->closeAndQuit(); }, true);
    const QByteArray saved = readFile(scriptPath);
    const QString expected =
        "文件未保存，需要保存吗？\n\n场景中输入的值无法保存，关闭会放弃：\n场景 " + scenePath + " 中 " + kRefused;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ASSERT_TRUE(editScript("// unsaved"));
        ASSERT_EQ(tabs()->currentIndex(), tabOf("main.js"));
        QStringList asked;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !asked.isEmpty()) return;
            asked << box->text();
            ::kill(::getpid(), signal);
        });
        watch.start();
        QTimer::singleShot(0, [signal] { ::kill(::getpid(), signal); });
        QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
        EXPECT_EQ(QApplication::exec(), 0);
        watch.stop();
        EXPECT_EQ(asked, QStringList({expected}));
        EXPECT_EQ(readFile(scriptPath), saved);
    }
    ideplatform::setTerminationHandler({});
}

// A signal that the window's close path turns down without asking anything (nobody chose to keep it) leaves the next
// signal to end the window's event loop at once.
TEST_F(SceneRefusal, ASignalTurnedDownWithoutAQuestionLeavesTheNextToEndTheWindow) {
    ideplatform::quitOnTerminationSignals();
    int calls = 0;
    ideplatform::setTerminationHandler([&calls] { ++calls; }, true);
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return calls == 1; }));
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    QTimer::singleShot(30000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(calls, 1);
    ideplatform::setTerminationHandler({});
}

// The scene changed on disk so that lbl is a Sprite, which has no 字体大小: the value is dropped with a line, and the
// scene's save (Ctrl+S, 文件→保存文件) and ▶ are no longer stopped. A note about a field of a scene that was not UTF-8
// goes once the file is UTF-8 again without that node.
TEST_F(SceneRefusal, AValueWhoseFieldWentIsDroppedWithALine) {
    writeFile(scenePath, levelScene("Sprite"));
    const QString dropped =
        "警告：场景 " + scenePath + " 中的 lbl 已没有 字体大小（它现在是 Sprite），输入的“12.5”已放弃";
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return output().contains(dropped); })) << output().toStdString();
    EXPECT_EQ(note(scene->fontSizeEdit), "");
    xdotool({"key", "ctrl+s"});
    EXPECT_TRUE(clickMenu("文件(&F)", "保存文件"));
    EXPECT_TRUE(testsupport::processEventsUntilQuiet(10000));
    EXPECT_FALSE(output().contains(refusedLine())) << output().toStdString();
    EXPECT_EQ(output().count(dropped), 1);
    EXPECT_TRUE(window->editorTabs().endSceneEdits());

    // Shown read-only as GBK: a typed text is not written and the note says why.
    writeFile(scenePath, levelScene("Label").replace("value=\"hi\"", "value=\"\xD6\xD0\""));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return output().contains("不是 UTF-8 文本"); }));
    QTreeView* tree = scene->ui->treeView;
    settle();
    clickAt(tree->viewport()->mapToGlobal(tree->visualRect(scene->indexOfPath("scene/lbl")).center()));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return scene->currentPath == "scene/lbl"; }));
    ASSERT_TRUE(enter(scene->textEdit, "new"));
    ASSERT_TRUE(note(scene->textEdit).contains("不是 UTF-8 文本")) << note(scene->textEdit).toStdString();
    // UTF-8 again, and lbl gone.
    writeFile(scenePath, sceneXml("<element type=\"Sprite\" name=\"pic\"/>"));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return !scene->indexOfPath("scene/lbl").isValid(); }));
    EXPECT_EQ(scene->fieldNote->text(), "");
}

}  // namespace
