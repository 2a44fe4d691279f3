// The open project and the editor tabs of the main window, on Qt's offscreen platform with scripted dialog answers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDomDocument>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <vector>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/xattr.h>

#include "ide/debug/debug_mark_files.h"
#include "ide/editor/editor_tabs.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/explorer_commands.h"
#include "ide/projects/project_session.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/window_run_host.h"
#include "tests/ide/editor/editor_test_util.h"
#include "tests/support/file_opens.h"
#include "tests/support/full_disk.h"
#include "tests/support/other_user.h"
#include "tests/support/process.h"
#include "tests/support/project_fixture.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

void type(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// A project folder <tmp>/<name> whose project file lists main.js and ui/menu.js.
struct Project {
    explicit Project(const std::string& name = "Demo",
                     const std::string& gmp =
                         R"({"proName":"Demo","file":{"n":["ui","main.js"],"c":{"ui":{"n":["menu.js"]}}},"scene":{}})")
        : name(name) {
        dir.write(name + "/" + name + ".gmp", gmp);
        dir.write(name + "/main.js", "var a = 1;\n");
        dir.write(name + "/ui/menu.js", "menu();\n");
    }
    QString gmp() const { return qs(dir.str() + "/" + name + "/" + name + ".gmp"); }
    std::string file(const std::string& relative) const { return testsupport::readFile(dir.path() / name / relative); }
    std::filesystem::path path(const std::string& relative) const { return dir.path() / name / relative; }
    testsupport::TempDir dir;
    std::string name;
};

class EditorTabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::setQuestionHandler([this](QWidget*, const QString& title, const QString& text) {
            questions << title + "|" + text;
            return answer;
        });
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + "|" + text; });
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        window.reset();
        dialogs::setQuestionHandler({});
        dialogs::setInformationHandler({});
        dialogs::setOpenFileHandler({});
        dialogs::setSaveFileHandler({});
    }
    QTabWidget* tabs() { return window->editorTabs().codeTabWidget; }
    QTreeView* tree() { return window->findChild<QTreeView*>("treeViewGc"); }
    QString title(int i) { return tabs()->tabText(i); }
    MycodeEdit* editor(int i) { return window->editorTabs().tabList.at(i).editor; }

    std::unique_ptr<MainWindow> window;
    QMessageBox::StandardButton answer = QMessageBox::No;
    QStringList questions;
    QStringList boxes;
};

TEST_F(EditorTabsTest, OpeningAProjectShowsItsTreeAndMainScriptInOneTab) {
    Project project;
    window->openPro(project.gmp());
    EXPECT_TRUE(window->session().proLoaded);
    EXPECT_EQ(window->session().proName, "Demo");
    EXPECT_EQ(window->session().proPath, qs(project.dir.str()));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();

    auto* model = qobject_cast<QStandardItemModel*>(tree()->model());
    ASSERT_NE(model, nullptr);
    QStandardItem* root = model->item(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->text(), "Demo");
    EXPECT_FALSE(root->icon().isNull());
    ASSERT_EQ(root->rowCount(), 4);  // ui, main.js, scene, resource
    for (int i = 0; i < root->rowCount(); ++i) EXPECT_FALSE(root->child(i)->icon().isNull()) << i;
    EXPECT_EQ(root->child(0)->child(0)->text(), "menu.js");

    ASSERT_EQ(tabs()->count(), 1);
    ASSERT_EQ(window->editorTabs().tabList.size(), 1);
    EXPECT_EQ(window->editorTabs().tabList.at(0).path, "Demo/main.js");
    EXPECT_EQ(title(0), " main.js  ");  // loading the text was its first change
    EXPECT_EQ(editor(0)->getText(), "var a = 1;\n");
    EXPECT_EQ(window->editorTabs().currentEdit, editor(0));
    EXPECT_EQ(window->editorTabs().tabList.at(0).pathLabel->text(), qs(project.dir.str() + "/Demo/main.js"));
    EXPECT_EQ(window->centerArea()->currentWidget(), tabs());
    EXPECT_EQ(window->windowTitle(), "main.js");

    // One tab per file: a second opening only selects it.
    window->openFileTab("Demo/ui/menu.js");
    window->openFileTab("Demo/main.js");
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabs()->currentIndex(), 0);
    EXPECT_EQ(window->editorTabs().currentEdit, editor(0));
    window->openFileTab("Demo/ui/menu.js");
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(window->editorTabs().currentEdit, editor(1));
    EXPECT_EQ(window->editorTabs().savePath, qs(project.dir.str() + "/Demo/ui/menu.js"));
    EXPECT_EQ(window->windowTitle(), "menu.js");

    window->closePro();
    EXPECT_EQ(tabs()->count(), 0);
    EXPECT_TRUE(window->editorTabs().tabList.isEmpty());
    EXPECT_TRUE(window->session().proName.isEmpty());
    EXPECT_EQ(tree()->model()->rowCount(), 0);
    EXPECT_EQ(window->windowTitle(), "Plarnix游戏引擎");
    EXPECT_EQ(window->centerArea()->currentWidget(), window->welcomeWidget());
    EXPECT_NE(window->editorTabs().currentEdit, nullptr);
    EXPECT_TRUE(questions.isEmpty());
}

// A large main.js is read from disk once, and the tab leaves laying out its text to the event loop, as a bare
// QTextEdit does: laying out all of it first would keep the window from painting for seconds.
TEST_F(EditorTabsTest, OpeningAProjectReadsMainScriptOnceAndLaysItOutLazily) {
    Project project;
    std::string script;
    for (int i = 0; i < 5000; ++i)
        script += "var value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");\n";
    project.dir.write("Demo/main.js", script);
    testsupport::FileOpenCounter opens(project.path("main.js").string());
    ASSERT_TRUE(opens.watching());
    window->show();
    window->openPro(project.gmp());
    EXPECT_EQ(opens.opens(), 1);
    MycodeEdit* main = editor(0);
    EXPECT_EQ(main->getText(), qs(script));
    EXPECT_EQ(title(0), " main.js  ");
    const auto laidOut = [main] { return main->document()->lastBlock().layout()->lineCount() > 0; };
    EXPECT_FALSE(laidOut());
    // The current-line band and the colours are there all the same.
    ASSERT_EQ(main->extraSelections().size(), 1);
    EXPECT_EQ(main->extraSelections().first().cursor.blockNumber(), 0);
    EXPECT_FALSE(main->document()->firstBlock().layout()->formats().isEmpty());
    EXPECT_TRUE(testsupport::processEventsUntil(laidOut));

    // Edits compare with what was read, not with the file read again.
    main->moveCursor(QTextCursor::End);
    type(main, "x");
    EXPECT_EQ(title(0), " main.js *  ");
    main->undo();
    EXPECT_EQ(title(0), " main.js  ");
    EXPECT_EQ(opens.opens(), 1);
}

TEST_F(EditorTabsTest, ModifiedMarkFollowsEditsAndUndo) {
    Project project;
    project.dir.write("Demo/ui/menu.js", "menu();\r\nmore();\r\n");
    window->openPro(project.gmp());
    window->openFileTab("Demo/ui/menu.js");
    ASSERT_EQ(tabs()->currentIndex(), 1);
    MycodeEdit* menu = editor(1);
    EXPECT_EQ(menu->getText(), "menu();\nmore();\n");

    menu->moveCursor(QTextCursor::End);
    type(menu, "x");
    EXPECT_EQ(title(1), " menu.js *  ");
    menu->undo();
    EXPECT_EQ(title(1), " menu.js  ");  // CR LF on disk and LF in the editor count as equal
    type(menu, "yz");
    EXPECT_EQ(title(1), " menu.js *  ");
    menu->undo();
    menu->undo();
    EXPECT_EQ(title(1), " menu.js  ");
    menu->setPlainText("menu();\nmorf();\n");  // same length, other text
    EXPECT_EQ(title(1), " menu.js *  ");
    menu->setPlainText("menu();\nmore();\n");
    EXPECT_EQ(title(1), " menu.js  ");

    // The file changing on disk is no edit: the tab takes the new text.
    project.dir.write("Demo/ui/menu.js", "changed elsewhere, longer than before\n");
    EXPECT_TRUE(testsupport::processEventsUntil(
        [menu] { return menu->getText() == "changed elsewhere, longer than before\n"; }));
    EXPECT_EQ(title(1), " menu.js  ");
}

TEST_F(EditorTabsTest, ClosingATabAsksOnlyWhenModifiedAndNeverSaves) {
    Project project;
    window->openPro(project.gmp());
    window->openFileTab("Demo/ui/menu.js");

    window->tabCloseRequested(1);  // unchanged: closes without a question
    EXPECT_TRUE(questions.isEmpty());
    ASSERT_EQ(tabs()->count(), 1);

    editor(0)->setPlainText("edited");
    answer = QMessageBox::No;
    window->tabCloseRequested(0);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.at(0),
              "确认|" + qs(project.path("main.js").string()) + " 有未保存的修改，关闭会放弃这些修改。确认关闭吗？");
    EXPECT_EQ(tabs()->count(), 1);

    answer = QMessageBox::Yes;
    window->tabCloseRequested(0);
    EXPECT_EQ(tabs()->count(), 0);
    EXPECT_TRUE(window->editorTabs().tabList.isEmpty());
    EXPECT_EQ(project.file("main.js"), "var a = 1;\n");
    EXPECT_EQ(window->windowTitle(), "Demo");
    EXPECT_EQ(window->centerArea()->currentWidget(), window->welcomeWidget());
    window->editorTabs().currentEdit->setPlainText("the placeholder is still alive");
}

TEST_F(EditorTabsTest, SaveWritesUtf8WithoutByteOrderMark) {
    Project project;
    project.dir.write("Demo/main.js", "// old\n");
    window->openPro(project.gmp());
    EXPECT_EQ(editor(0)->getText(), "// old\n");
    editor(0)->setPlainText(QStringLiteral("// 中文注释\nlog('é');\n"));
    EXPECT_EQ(title(0), " main.js *  ");
    window->onSaveFileAction();
    EXPECT_EQ(project.file("main.js"), "// \xE4\xB8\xAD\xE6\x96\x87\xE6\xB3\xA8\xE9\x87\x8A\nlog('\xC3\xA9');\n");
    EXPECT_EQ(title(0), " main.js  ");
    EXPECT_TRUE(boxes.isEmpty());
    // No temporary file is left beside it.
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(project.path(""))) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2);  // Demo.gmp and main.js
}

TEST_F(EditorTabsTest, FailedSaveKeepsTheOldFileAndTheMark) {
    Project project;
    window->openPro(project.gmp());
    editor(0)->setPlainText(QString(4096, QChar('x')));
    testsupport::onFullDisk([this] { window->onSaveFileAction(); });

    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes.at(0), "|保存文件失败");
    EXPECT_EQ(project.file("main.js"), "var a = 1;\n");
    EXPECT_EQ(title(0), " main.js *  ");
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(project.path(""))) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2);
}

TEST_F(EditorTabsTest, SaveAsAndOpenFileNeverWriteAnotherFilesTextIntoTheTabsFile) {
    Project project;
    window->openPro(project.gmp());
    const QString other = qs(project.dir.str() + "/other.js");
    project.dir.write("other.js", "other();\n");

    // 另存为 writes the chosen file; the tab keeps its path and compares with its own file.
    editor(0)->setPlainText("saved as\n");
    QString caption;
    dialogs::setSaveFileHandler([&](QWidget*, const QString& c, const QString&) {
        caption = c;
        return qs(project.dir.str() + "/copy.js");
    });
    window->onSaveFileAsAction();
    EXPECT_EQ(caption, "保存文件");
    EXPECT_EQ(testsupport::readFile(project.dir.path() / "copy.js"), "saved as\n");
    EXPECT_EQ(project.file("main.js"), "var a = 1;\n");
    EXPECT_EQ(window->editorTabs().tabList.at(0).path, "Demo/main.js");
    EXPECT_EQ(title(0), " main.js *  ");

    // 打开文件 shows the chosen file in the current tab, named by its title; a save then goes to that file.
    answer = QMessageBox::No;
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString& filter) {
        EXPECT_EQ(filter, "Js File (*.js)");
        return other;
    });
    window->onOpenFileAction();
    EXPECT_EQ(editor(0)->getText(), "other();\n");
    EXPECT_EQ(window->editorTabs().tabList.at(0).path, "Demo/main.js");
    type(editor(0), "z");
    EXPECT_EQ(title(0), " other.js *  ");
    EXPECT_EQ(window->windowTitle(), "other.js");
    window->onSaveFileAction();
    EXPECT_EQ(testsupport::readFile(project.dir.path() / "other.js"), "zother();\n");
    EXPECT_EQ(project.file("main.js"), "var a = 1;\n");
    EXPECT_EQ(title(0), " other.js  ");
}

// 打开文件 over unsaved edits asks first: save them, drop them, or keep the tab as it is. Run and the exports then
// save only the project's own scripts: the opened file is written by the user's own save alone.
TEST_F(EditorTabsTest, OpenFileOffersUnsavedEditsAndOnlyTheUsersSaveWritesTheOpenedFile) {
    const struct {
        QMessageBox::StandardButton answer;
        std::string mainAfter;
        const char* shown;
    } cases[] = {
        {QMessageBox::Cancel, "var a = 1;\n", "typed var a = 1;\n"},
        {QMessageBox::No, "var a = 1;\n", "other();\n"},
        {QMessageBox::Yes, "typed var a = 1;\n", "other();\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Project project;
        project.dir.write("other.js", "other();\n");
        const QString other = qs(project.dir.str() + "/other.js");
        window = std::make_unique<MainWindow>();
        window->openPro(project.gmp());
        type(editor(0), "typed ");
        questions.clear();
        answer = c.answer;
        dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return other; });
        window->onOpenFileAction();
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions.at(0).startsWith("确认|" + qs(project.path("main.js").string()) +
                                               " 有未保存的修改，打开 " + other + " 之前需要保存吗？"))
            << questions.at(0).toStdString();
        EXPECT_EQ(editor(0)->getText(), c.shown);
        EXPECT_EQ(project.file("main.js"), c.mainAfter);
        if (c.answer == QMessageBox::Cancel) {
            EXPECT_EQ(title(0), " main.js *  ");
            continue;
        }
        EXPECT_EQ(title(0), " other.js  ");
        EXPECT_TRUE(window->editorTabs().tabList.at(0).pathLabel->text().startsWith(other));

        type(editor(0), "edited ");
        WindowRunHost run(*window);
        EXPECT_TRUE(run.saveScripts());
        EXPECT_EQ(project.file("../other.js"), "other();\n");
        EXPECT_EQ(title(0), " other.js *  ");
        window->onSaveFileAction();
        EXPECT_EQ(project.file("../other.js"), "edited other();\n");
        EXPECT_EQ(project.file("main.js"), c.mainAfter);
    }
}

TEST_F(EditorTabsTest, UnsavedEditsAreOfferedBeforeAnotherProjectReplacesTheTabs) {
    struct Case {
        const char* how;
        QMessageBox::StandardButton answer;
        std::string mainAfter;
    };
    const Case cases[] = {
        {"open", QMessageBox::Yes, "edited\n"},
        {"open", QMessageBox::No, "var a = 1;\n"},
        {"create", QMessageBox::Yes, "edited\n"},
        {"close", QMessageBox::No, "var a = 1;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.answer == QMessageBox::Yes ? " yes" : " no"));
        window = std::make_unique<MainWindow>();
        questions.clear();
        Project first;
        Project second("Other", R"({"proName":"Other","file":{"n":["main.js"]},"scene":{}})");
        window->openPro(first.gmp());
        editor(0)->setPlainText("edited\n");
        answer = c.answer;
        if (std::string(c.how) == "open")
            window->openPro(second.gmp());
        else if (std::string(c.how) == "create")
            window->creatProData("Other", qs(second.dir.str()));
        else
            window->closePro();
        ASSERT_EQ(questions.size(), 1);
        EXPECT_EQ(questions.at(0), "确认|文件未保存，需要保存吗？");
        EXPECT_EQ(first.file("main.js"), c.mainAfter);
        if (std::string(c.how) != "close") {
            EXPECT_EQ(window->session().proName, "Other");
        }
    }
    // Nothing modified: no question.
    window = std::make_unique<MainWindow>();
    questions.clear();
    Project plain;
    window->openPro(plain.gmp());
    window->openPro(plain.gmp());
    EXPECT_TRUE(questions.isEmpty());
}

// Yes to saving, and a save fails: nothing closes, so the typed text stays in its tab.
TEST_F(EditorTabsTest, FailedSaveKeepsTheWindowTheProjectAndTheTabsOpen) {
    for (const char* how : {"open", "create", "close project", "close window"}) {
        SCOPED_TRACE(how);
        window = std::make_unique<MainWindow>();
        boxes.clear();
        Project first;
        Project second("Other", R"({"proName":"Other","file":{"n":["main.js"]},"scene":{}})");
        window->openPro(first.gmp());
        window->show();
        const QString typed(4096, QChar('x'));
        editor(0)->setPlainText(typed);
        answer = QMessageBox::Yes;
        bool closed = false;
        testsupport::onFullDisk([&] {
            if (std::string(how) == "open")
                window->openPro(second.gmp());
            else if (std::string(how) == "create")
                window->creatProData("Other", qs(second.dir.str()));
            else if (std::string(how) == "close project")
                closed = window->closePro();
            else
                closed = window->close();
        });
        EXPECT_FALSE(closed);
        EXPECT_EQ(boxes, QStringList{"|保存文件失败"});
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->session().proName, "Demo");
        ASSERT_EQ(window->editorTabs().tabList.size(), 1);
        EXPECT_EQ(editor(0)->getText(), typed);
        EXPECT_EQ(first.file("main.js"), "var a = 1;\n");
    }
}

// Whether a tab differs from its file compares texts: an inline image is one character in the editor and a whole data
// URL in the file.
TEST_F(EditorTabsTest, ATabWithAnInlineImageIsUnmodifiedOnceSaved) {
    Project project;
    window->openPro(project.gmp());
    MycodeEdit* main = editor(0);
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    main->moveCursor(QTextCursor::End);
    QApplication::clipboard()->setText("var icon = \"data:image/png;base64," + QString::fromLatin1(png.toBase64()) +
                                       "\";\n");
    main->paste();
    ASSERT_EQ(main->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    EXPECT_EQ(title(0), " main.js *  ");
    window->onSaveFileAction();
    EXPECT_EQ(title(0), " main.js  ");
    type(main, "x");
    EXPECT_EQ(title(0), " main.js *  ");
    main->undo();
    EXPECT_EQ(title(0), " main.js  ");
}

// 全部替换 of the find bar is one edit that one Ctrl+Z takes back whole; search marks are never edits, so nothing is
// left to undo after it and no mark comes back. The bar's close button takes every mark away.
TEST_F(EditorTabsTest, FindBarReplaceIsOneUndoableEditAndClosingClearsTheMarks) {
    Project project;
    const QString script = "let total = hit;\nhit(hit);\n";
    project.dir.write("Demo/main.js", script.toStdString());
    window->openPro(project.gmp());
    MycodeEdit* main = editor(0);
    window->showSeachView();
    const TabInfo& tab = window->editorTabs().tabList.at(0);
    QPushButton *search = nullptr, *replace = nullptr, *close = nullptr;
    for (QPushButton* button : tab.findBar->findChildren<QPushButton*>()) {
        if (button->text() == "搜索") search = button;
        if (button->text() == "全部替换") replace = button;
        if (button->text().isEmpty()) close = button;
    }
    const QList<QLineEdit*> fields = tab.findBar->findChildren<QLineEdit*>();
    ASSERT_TRUE(search && replace && close && fields.size() == 2);
    const auto undoKey = [main] { editortest::press(main, Qt::Key_Z, Qt::ControlModifier); };

    tab.findEdit->setText("hit");
    search->click();
    search->click();
    EXPECT_EQ(editortest::searchMarks(*main), "12-15 17-20* 21-24");
    fields.at(1)->setText("miss");
    replace->click();
    EXPECT_EQ(main->getText(), "let total = miss;\nmiss(miss);\n");
    EXPECT_EQ(editortest::searchMarks(*main), "");
    EXPECT_FALSE(main->document()->firstBlock().layout()->formats().isEmpty());  // still highlighted
    undoKey();
    EXPECT_EQ(main->getText(), script);
    EXPECT_EQ(editortest::searchMarks(*main), "");
    EXPECT_FALSE(main->document()->isUndoAvailable());
    EXPECT_EQ(title(0), " main.js  ");

    // Marks that an edit has moved, then the close button.
    tab.findEdit->setText("total");
    search->click();
    ASSERT_EQ(editortest::searchMarks(*main), "4-9*");
    main->moveCursor(QTextCursor::Start);
    type(main, "x");
    EXPECT_EQ(editortest::searchMarks(*main), "5-10*");
    close->click();
    EXPECT_FALSE(tab.findBar->isVisibleTo(window.get()));
    EXPECT_EQ(editortest::searchMarks(*main), "");
    EXPECT_TRUE(main->searchHits.empty());
    undoKey();
    EXPECT_EQ(main->getText(), script);
    EXPECT_EQ(editortest::searchMarks(*main), "");
    EXPECT_FALSE(main->document()->isUndoAvailable());
}

// Run saves every modified tab, the ones behind the front tab too, and each saved title loses its " * ".
TEST_F(EditorTabsTest, RunSavesEveryModifiedTabAndTheirTitlesFollow) {
    Project project;
    window->openPro(project.gmp());
    editor(0)->setPlainText("var a = 2;\n");
    window->openFileTab("Demo/ui/menu.js");
    editor(1)->setPlainText("menu(2);\n");
    ASSERT_EQ(title(0), " main.js *  ");
    ASSERT_EQ(title(1), " menu.js *  ");
    WindowRunHost run(*window);
    EXPECT_TRUE(run.saveScripts());
    EXPECT_EQ(project.file("main.js"), "var a = 2;\n");
    EXPECT_EQ(project.file("ui/menu.js"), "menu(2);\n");
    EXPECT_EQ(title(0), " main.js  ");
    EXPECT_EQ(title(1), " menu.js  ");
}

// Every export reads the scripts from their files, so each saves the modified tabs first; a save that fails stops it
// before anything is staged or started.
TEST_F(EditorTabsTest, EveryExportSavesModifiedTabsFirst) {
    testsupport::TempDir apps;
    appfolder::setPath(qs(apps.str()));
    Project project;
    window->openPro(project.gmp());
    editor(0)->setPlainText(QString(4096, QChar('x')));
    ExportFrontEnd& exports = window->exportFrontEnd();
    const QString folder = qs(project.dir.str() + "/out");
    const struct {
        const char* name;
        std::function<void()> start;
    } starts[] = {
        {"program", [&] { exports.exportExe(folder, false); }},
        {"web page", [&] { exports.exportWeb(folder, false); }},
        {"mini game", [&] { exports.exportWeixin(folder, false); }},
        {"Android", [&] { exports.exportAndroid(folder, false, AndroidReleaseConfig()); }},
    };
    // The save fails as on a full disk.
    const QString failed = "错误：保存失败，导出已取消：" + qs(project.path("main.js").string());
    int count = 0;
    for (const auto& start : starts) {
        testsupport::onFullDisk([&] { start.start(); });
        EXPECT_EQ(window->outputView()->toPlainText().count(failed), ++count) << start.name;
        EXPECT_FALSE(window->outputView()->toPlainText().contains("资源整理失败")) << start.name;
        EXPECT_EQ(exports.latestWorker(), nullptr) << start.name;
        EXPECT_FALSE(std::filesystem::exists(apps.path() / "Data")) << start.name;
    }
    EXPECT_EQ(title(0), " main.js *  ");

    EXPECT_EQ(project.file("main.js"), "var a = 1;\n");
    editor(0)->setPlainText("var a = 2;\n");
    exports.exportWeb(folder, false);
    EXPECT_EQ(project.file("main.js"), "var a = 2;\n");
    EXPECT_EQ(title(0), " main.js  ");
    EXPECT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return !exports.anyRunning();
    }));
    appfolder::setPath(QString());
}

TEST_F(EditorTabsTest, SceneAndImageTabs) {
    Project project;
    project.dir.write("Demo/resource/dot.png", "");
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(qs(project.dir.str() + "/Demo/resource/dot.png")));
    window->openPro(project.gmp());

    window->openSceneTab("Demo/scene/Hero.scene");
    window->openSceneTab("Demo/scene/Hero.scene");
    ASSERT_EQ(tabs()->count(), 2);
    EXPECT_EQ(title(1), "Hero.scene");
    EXPECT_FALSE(window->editorTabs().tabList.at(1).isEditor);
    const std::string scene = project.file("scene/Hero.scene");
    // The order of XML attributes within an element carries no meaning; compare the parsed file.
    QDomDocument document;
    ASSERT_TRUE(document.setContent(QByteArray::fromStdString(scene))) << scene;
    const QDomElement sceneElement = document.documentElement().firstChildElement("element");
    EXPECT_EQ(sceneElement.attribute("type"), "Scene") << scene;
    EXPECT_EQ(sceneElement.attribute("name"), "scene") << scene;
    const QDomElement size = sceneElement.firstChildElement("attribute").nextSiblingElement("attribute");
    EXPECT_EQ(size.attribute("name") + "=" + size.attribute("value"), "Size=800 600") << scene;

    window->show();
    QApplication::processEvents();
    window->openImageTab("Demo/resource/dot.png");
    ASSERT_EQ(tabs()->count(), 3);
    auto* label = tabs()->widget(2)->findChild<QLabel*>("imageLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->minimumSize(), QSize(40, 30));
    EXPECT_EQ(label->maximumSize(), QSize(40, 30));
    EXPECT_FALSE(label->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(window->editorTabs().currentEdit, editor(0));  // scene and image tabs leave the script editor current

    // Saving with a scene or image tab in front does nothing.
    editor(0)->setPlainText("edited");
    window->onSaveFileAction();
    EXPECT_EQ(project.file("main.js"), "var a = 1;\n");

    window->tabCloseRequested(1);
    window->tabCloseRequested(1);
    EXPECT_EQ(tabs()->count(), 1);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(EditorTabsTest, NamesThatAreNotOnePathComponentNeverBecomePaths) {
    Project project(
        "Demo",
        R"({"proName":"Demo","file":{"n":["main.js","../outside.js","a/b.js"]},"scene":{"name":["../x.scene"]}})");
    project.dir.write("outside.js", "secret\n");
    window->openPro(project.gmp());
    EXPECT_TRUE(window->session().proLoaded);
    boxes.clear();
    auto* model = tree()->model();
    const QModelIndex root = model->index(0, 0);
    for (int row = 1; row <= 2; ++row) {
        window->on_treeViewGc_doubleClicked(model->index(row, 0, root));
        window->on_treeViewGc_doubleClicked(model->index(0, 0, model->index(3, 0, root)));
    }
    window->openFileTab("Demo/../outside.js");
    window->openSceneTab("Demo/scene/../../x.scene");
    EXPECT_EQ(tabs()->count(), 1);
    EXPECT_FALSE(std::filesystem::exists(project.dir.path() / "x.scene"));
    EXPECT_EQ(testsupport::readFile(project.dir.path() / "outside.js"), "secret\n");
}

TEST_F(EditorTabsTest, ProjectFilesThatCannotBeOpenedAreReportedAndLeftUntouched) {
    Project broken("Demo", "{ not json");
    window->openPro(broken.gmp());
    EXPECT_FALSE(window->session().proLoaded);
    ASSERT_FALSE(boxes.isEmpty());
    EXPECT_TRUE(boxes.at(0).startsWith("警告|打开工程失败！")) << boxes.at(0).toStdString();
    EXPECT_EQ(broken.file("Demo.gmp"), "{ not json");

    boxes.clear();
    window->openPro(qs(broken.dir.str() + "/Demo/Missing.gmp"));
    EXPECT_FALSE(window->session().proLoaded);
    // The project file with its reason, and no tab for a project that did not open.
    EXPECT_EQ(boxes, QStringList({"警告|打开工程失败！工程文件不存在：" + qs(broken.dir.str() + "/Demo/Missing.gmp")}));
    EXPECT_EQ(tabs()->count(), 0);
}

// A relative project path counts from the working folder, as on the command line.
TEST_F(EditorTabsTest, RelativeProjectPathOpensFromTheWorkingFolder) {
    Project project;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(qs(project.dir.str())));
    window->openPro("Demo/Demo.gmp");
    QDir::setCurrent(before);
    EXPECT_TRUE(window->session().proLoaded);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("\n").toStdString();
    EXPECT_EQ(window->session().projectFilePath(), project.gmp());
    ASSERT_EQ(tabs()->count(), 1);
    EXPECT_EQ(editor(0)->toPlainText(), "var a = 1;\n");
}

TEST_F(EditorTabsTest, MissingSceneMemberIsAddedAndTheFileRewrittenIndented) {
    Project project("Demo", R"({"proName":"Demo","file":{"n":["main.js"]}})");
    window->openPro(project.gmp());
    EXPECT_TRUE(window->session().proLoaded);
    EXPECT_EQ(
        project.file("Demo.gmp"),
        "{\n    \"file\": {\n        \"n\": [\n            \"main.js\"\n        ]\n    },\n    \"proName\": \"Demo\",\n"
        "    \"scene\": {\n    }\n}\n");
    EXPECT_TRUE(std::filesystem::is_directory(project.path("scene")));
    EXPECT_TRUE(std::filesystem::is_directory(project.path("resource")));
}

// Marks come back in the gutter whenever a script is opened: from the files a previous session left, after closing
// and reopening a tab through the project tree, and in a new window (a restart).
TEST_F(EditorTabsTest, OpenedScriptsShowTheirBreakpointsAndBookmarks) {
    Project project;
    project.dir.write("Demo/main.js", "a\nb\nc\n");
    project.dir.write("Demo/ui/menu.js", "1\n2\n3\n");
    project.dir.write("Demo/debug", R"({"main.js":"2","ui/menu.js":"1,3"})");
    project.dir.write("Demo/bookmark", R"({"arr":["ui/menu.js,2"],"data":{"ui/menu.js":",2"}})");
    using Lines = QVector<int>;
    const auto tabOf = [this](const QString& path) -> MycodeEdit* {
        for (const TabInfo& tab : window->editorTabs().tabList)
            if (tab.path == path) return tab.editor;
        return nullptr;
    };
    const auto openFromTree = [this](int row, int childRow) {
        auto* model = tree()->model();
        QModelIndex item = model->index(row, 0, model->index(0, 0));
        if (childRow >= 0) item = model->index(childRow, 0, item);
        window->on_treeViewGc_doubleClicked(item);
    };

    window->openPro(project.gmp());
    ASSERT_NE(tabOf("Demo/main.js"), nullptr);
    EXPECT_EQ(tabOf("Demo/main.js")->debugLines.toVector(), Lines({2}));
    EXPECT_EQ(tabOf("Demo/main.js")->bookMarkLines.toVector(), Lines());
    openFromTree(0, 0);  // ui/menu.js
    ASSERT_NE(tabOf("Demo/ui/menu.js"), nullptr);
    EXPECT_EQ(tabOf("Demo/ui/menu.js")->debugLines.toVector(), Lines({1, 3}));
    EXPECT_EQ(tabOf("Demo/ui/menu.js")->bookMarkLines.toVector(), Lines({2}));

    // New marks on line 3 of main.js (F9, Ctrl+K), then the tab closes and opens again from the tree.
    window->openFileTab("Demo/main.js");
    MycodeEdit* main = tabOf("Demo/main.js");
    QTextCursor cursor(main->document()->findBlockByNumber(2));
    main->setTextCursor(cursor);
    main->setDebugFlag();
    main->setBookMark();
    window->tabCloseRequested(tabs()->currentIndex());
    ASSERT_EQ(tabOf("Demo/main.js"), nullptr);
    openFromTree(1, -1);  // main.js
    ASSERT_NE(tabOf("Demo/main.js"), nullptr);
    EXPECT_EQ(tabOf("Demo/main.js")->debugLines.toVector(), Lines({2, 3}));
    EXPECT_EQ(tabOf("Demo/main.js")->bookMarkLines.toVector(), Lines({3}));

    window = std::make_unique<MainWindow>();
    window->openPro(project.gmp());
    ASSERT_NE(tabOf("Demo/main.js"), nullptr);
    EXPECT_EQ(tabOf("Demo/main.js")->debugLines.toVector(), Lines({2, 3}));
    EXPECT_EQ(tabOf("Demo/main.js")->bookMarkLines.toVector(), Lines({3}));
    EXPECT_TRUE(questions.isEmpty());
}

// The mark files hold the lines of the text on disk: edits move the marks shown at once, the files only with a save,
// and an edit thrown away leaves the marks where the saved text has them.
TEST_F(EditorTabsTest, MarkFilesHoldTheSavedTextsLines) {
    Project project;
    project.dir.write("Demo/main.js", "a\nb\nc\n");
    const std::string debugFile = R"({"main.js":"2","ui/menu.js":"1"})";
    const std::string bookmarkFile =
        R"({"arr":["main.js,3","ui/menu.js,1"],"data":{"main.js":",3","ui/menu.js":",1"}})";
    project.dir.write("Demo/debug", debugFile);
    project.dir.write("Demo/bookmark", bookmarkFile);
    window->openPro(project.gmp());
    const auto insertTwoLinesAtTop = [this] {
        MycodeEdit* main = editor(0);
        main->moveCursor(QTextCursor::Start);
        for (const char* text : {"x", "y"}) {
            type(main, text);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
            QApplication::sendEvent(main, &enter);
        }
        ASSERT_EQ(main->getText(), "x\ny\na\nb\nc\n");
    };
    const auto toggleAt = [this](int line, void (MycodeEdit::*toggle)()) {
        editor(0)->setTextCursor(QTextCursor(editor(0)->document()->findBlockByNumber(line - 1)));
        (editor(0)->*toggle)();
    };
    insertTwoLinesAtTop();
    EXPECT_EQ(editor(0)->debugLines.toVector(), QVector<int>({4}));
    EXPECT_EQ(editor(0)->bookMarkLines.toVector(), QVector<int>({5}));
    EXPECT_EQ(project.file("debug"), debugFile);
    EXPECT_EQ(project.file("bookmark"), bookmarkFile);

    // Toggles in the edited text reach the files on the saved text's lines; a line the saved text lacks waits.
    toggleAt(5, &MycodeEdit::setDebugFlag);  // "c", line 3 on disk
    toggleAt(1, &MycodeEdit::setDebugFlag);  // new
    toggleAt(4, &MycodeEdit::setBookMark);   // "b", line 2 on disk
    EXPECT_EQ(project.file("debug"), "{\n    \"main.js\": \"2,3\",\n    \"ui/menu.js\": \"1\"\n}\n\n");
    EXPECT_EQ(project.file("bookmark"),
              "{\n    \"arr\": [\n        \"main.js,3\",\n        \"ui/menu.js,1\",\n        \"main.js,2\"\n    ],\n"
              "    \"data\": {\n        \"main.js\": \",3,2\",\n        \"ui/menu.js\": \",1\"\n    }\n}\n\n");

    // Closed without saving: the saved text's marks come back.
    answer = QMessageBox::Yes;
    window->tabCloseRequested(0);
    window->openFileTab("Demo/main.js");
    ASSERT_EQ(editor(0)->getText(), "a\nb\nc\n");
    EXPECT_EQ(editor(0)->debugLines.toVector(), QVector<int>({2, 3}));
    EXPECT_EQ(editor(0)->bookMarkLines.toVector(), QVector<int>({3, 2}));

    // Saved: the files take the lines shown, the bookmark walk keeps its order.
    insertTwoLinesAtTop();
    window->onSaveFileAction();
    EXPECT_EQ(project.file("debug"), "{\n    \"main.js\": \"4,5\",\n    \"ui/menu.js\": \"1\"\n}\n\n");
    EXPECT_EQ(project.file("bookmark"),
              "{\n    \"arr\": [\n        \"main.js,5\",\n        \"ui/menu.js,1\",\n        \"main.js,4\"\n    ],\n"
              "    \"data\": {\n        \"main.js\": \",5,4\",\n        \"ui/menu.js\": \",1\"\n    }\n}\n\n");
    window = std::make_unique<MainWindow>();
    window->openPro(project.gmp());
    EXPECT_EQ(editor(0)->debugLines.toVector(), QVector<int>({4, 5}));
    EXPECT_EQ(editor(0)->bookMarkLines.toVector(), QVector<int>({5, 4}));
}

// Control with Home or End moves to the document's edge; the status line and the current-line band follow.
TEST_F(EditorTabsTest, StatusLineFollowsControlHomeAndEnd) {
    Project project;
    project.dir.write("Demo/main.js", "ab\ncd\nef\n");
    window->openPro(project.gmp());
    MycodeEdit* main = editor(0);
    auto* status = window->findChild<QLabel*>("lblCursorInfo");
    ASSERT_NE(status, nullptr);
    QTextCursor cursor(main->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::Right);
    main->setTextCursor(cursor);
    ASSERT_EQ(status->text(), "行 2, 列 2    总共: 4 行");
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(main, &control);
    const struct {
        int key;
        const char* shown;
        int line;
    } steps[] = {{Qt::Key_Home, "行 1, 列 1    总共: 4 行", 0}, {Qt::Key_End, "行 4, 列 1    总共: 4 行", 3}};
    for (const auto& step : steps) {
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::ControlModifier);
        QApplication::sendEvent(main, &press);
        EXPECT_EQ(status->text().toStdString(), step.shown);
        const QList<QTextEdit::ExtraSelection> band = main->extraSelections();
        ASSERT_EQ(band.size(), 1);
        EXPECT_EQ(band.first().cursor.blockNumber(), step.line);
    }
}

TEST_F(EditorTabsTest, F2WalksTheBookmarksInOrder) {
    Project project;
    project.dir.write("Demo/a.js", "1\n2\n3\n4\n");
    window->openPro(project.gmp());
    window->marks().bookMarkJson = QJsonDocument::fromJson(R"({"arr":["a.js,3","nocomma","ui/menu.js,1"]})").object();
    const struct {
        const char* path;
        int line;
    } steps[] = {{"Demo/a.js", 3}, {"Demo/a.js", 3}, {"Demo/ui/menu.js", 1}, {"Demo/a.js", 3}};
    for (const auto& step : steps) {
        window->seachBookMark();
        const int current = tabs()->currentIndex();
        ASSERT_GE(current, 0);
        EXPECT_EQ(window->editorTabs().tabList.at(current).path, step.path);
        EXPECT_EQ(window->editorTabs().currentEdit->textCursor().blockNumber() + 1, step.line);
    }
}

}  // namespace

namespace {

// A script of the project that is a link to a file outside it opens read-only, with a line saying where it points;
// it is never written through.
TEST_F(EditorTabsTest, LinksOutOfTheProjectOpenReadOnlyAndAreNeverWritten) {
    Project project;
    project.dir.write("outside/secret.js", "secret();\n");
    project.dir.write("outside/target.js", "target();\n");
    std::filesystem::remove(project.path("ui/menu.js"));
    const auto secret = project.dir.path() / "outside/secret.js";
    std::filesystem::create_symlink(secret, project.path("ui/menu.js"));
    window->openPro(project.gmp());
    ASSERT_EQ(window->editorTabs().tabList.size(), 1);
    const QModelIndex row = projecttest::treeRow(tree()->model(), "Demo/ui/menu.js");
    ASSERT_TRUE(row.isValid());
    EXPECT_FALSE(row.data(Qt::ForegroundRole).isValid());

    window->openFileTab("Demo/ui/menu.js");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(';').toStdString();
    ASSERT_EQ(tabs()->count(), 2);
    EXPECT_EQ(editor(1)->getText(), "secret();\n");
    EXPECT_TRUE(editor(1)->isReadOnly());
    const QString output = window->outputView()->toPlainText();
    EXPECT_TRUE(output.contains(qs(project.path("ui/menu.js").string()) + " 是指向工程文件夹之外 " +
                                qs(secret.string()) + " 的链接，已只读打开"))
        << output.toStdString();
    editor(1)->setReadOnly(false);
    editor(1)->setPlainText("typed();\n");
    window->onSaveFileAction();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.at(0).contains("指向工程文件夹之外 " + qs(secret.string()))) << boxes.at(0).toStdString();
    EXPECT_EQ(testsupport::readFile(secret), "secret();\n");
    EXPECT_TRUE(std::filesystem::is_symlink(project.path("ui/menu.js")));

    // The tab's own file turns into a link out after it was opened: the file is gone for the tab, and saving
    // refuses and reports even when the user wants it written again.
    boxes.clear();
    std::filesystem::remove(project.path("main.js"));
    std::filesystem::create_symlink(project.dir.path() / "outside/target.js", project.path("main.js"));
    tabs()->setCurrentIndex(0);
    editor(0)->setPlainText("typed();\n");
    answer = QMessageBox::Yes;
    window->onSaveFileAction();
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(boxes, QStringList{"|保存文件失败"});
    EXPECT_TRUE(window->outputView()->toPlainText().contains("通往工程文件夹之外"));
    EXPECT_EQ(testsupport::readFile(project.dir.path() / "outside/target.js"), "target();\n");
    EXPECT_TRUE(std::filesystem::is_symlink(project.path("main.js")));

    // A project whose main script links out opens it read-only, once.
    window = std::make_unique<MainWindow>();
    boxes.clear();
    Project linked("Linked", R"({"proName":"Linked","file":{"n":["main.js"]},"scene":{}})");
    std::filesystem::remove(linked.path("main.js"));
    std::filesystem::create_symlink(secret, linked.path("main.js"));
    window->openPro(linked.gmp());
    window->openFileTab("Linked/main.js");
    ASSERT_EQ(window->editorTabs().tabList.size(), 1);
    EXPECT_TRUE(editor(0)->isReadOnly());
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(';').toStdString();
}

// Another user keeps swapping main.js, in a project folder everyone may write to, between the script and a link to
// the owner's own file: no save ever writes through the link.
TEST_F(EditorTabsTest, ASaveNeverFollowsALinkAnotherUserSwapsIn) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    Project project;
    const auto profile = project.dir.write("home/.profile", "export PATH\n");
    fs::permissions(project.path(""), fs::perms::all);
    window->openPro(project.gmp());
    answer = QMessageBox::Yes;  // the tab's text over what the other user made of the file
    {
        testsupport::OtherUserSwapper other(project.path(""), "main.js", ".swap", profile);
        for (int i = 0; i < 300; ++i) {
            editor(0)->setPlainText(QStringLiteral("save(%1);\n").arg(i));
            window->onSaveFileAction();
        }
        ASSERT_TRUE(other.running());
    }
    EXPECT_EQ(testsupport::readFile(profile), "export PATH\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(profile)));
}

// Another user keeps swapping the folder ui/ for a link to the owner's other project: no save of ui/menu.js or
// ui/.profile ever reaches that project, and each refused save says why.
TEST_F(EditorTabsTest, ASaveNeverFollowsAFolderAnotherUserSwapsForALink) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    Project project;
    project.dir.write("Demo/ui/.profile", "profile\n");
    const auto otherMain = project.dir.write("Other/menu.js", "other();\n");
    const auto profile = project.dir.write("Other/.profile", "export PATH\n");
    fs::permissions(project.path(""), fs::perms::all);
    window->openPro(project.gmp());
    window->openFileTab("Demo/ui/menu.js");
    window->openFileTab("Demo/ui/.profile");
    ASSERT_EQ(tabs()->count(), 3);
    answer = QMessageBox::Yes;  // the tab's text over what the other user made of the file
    {
        testsupport::OtherUserSwapper other(project.path(""), "ui", ".swap", project.dir.path() / "Other");
        for (int i = 0; i < 200; ++i) {
            for (int tab : {1, 2}) {
                tabs()->setCurrentIndex(tab);
                editor(tab)->setPlainText(QStringLiteral("save(%1);\n").arg(i));
                window->onSaveFileAction();
            }
        }
        ASSERT_TRUE(other.running());
    }
    EXPECT_EQ(testsupport::readFile(otherMain), "other();\n");
    EXPECT_EQ(testsupport::readFile(profile), "export PATH\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(profile)));
    EXPECT_TRUE(window->outputView()->toPlainText().contains("通往工程文件夹之外，IDE 不经由它写入"));
}

namespace {

std::vector<char> aclOf(const std::filesystem::path& file) {
    std::vector<char> bytes(256);
    const ssize_t n = ::getxattr(file.c_str(), "system.posix_acl_access", bytes.data(), bytes.size());
    bytes.resize(n > 0 ? size_t(n) : 0);
    return bytes;
}

// Presses Enter on every message box that comes up, the way a user in a hurry does, and records their texts.
struct EnterOnBoxes {
    EnterOnBoxes() {
        dialogs::setQuestionHandler({});
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            texts << box->text();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &press);
            if (QApplication::activeModalWidget() == box) box->done(QMessageBox::Cancel);  // never hang the test
        });
        poll.start();
    }
    QStringList texts;
    QTimer poll;
};

}  // namespace

// A save in the window writes into the file the user opened: a teammate's group-shared file with an ACL and a second
// hard link keeps its owner, group, mode, ACL and inode, the other link shows the new text, and a script that is a
// link inside the project stays a link whose target takes the text.
TEST_F(EditorTabsTest, ASaveKeepsTheFileItsOwnerAclAndLinks) {
    namespace fs = std::filesystem;
    Project project;
    const auto foe = project.dir.write("Demo/foe.js", "foe(1);\n");
    const auto other = project.dir.path() / "elsewhere/foe.js";
    fs::create_directories(other.parent_path());
    fs::create_hard_link(foe, other);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(foe.c_str(), 1000, 1000), 0);
    }
    ASSERT_EQ(::chmod(foe.c_str(), 0664), 0);
    const char acl[] = {2, 0, 0,  0,  1,  0,  6,  0, -1, -1, -1, -1, 2,  0,  6,  0, (char)0xE9, 3, 0,  0,  4,  0,
                        6, 0, -1, -1, -1, -1, 16, 0, 6,  0,  -1, -1, -1, -1, 32, 0, 4,          0, -1, -1, -1, -1};
    const bool hasAcl = ::setxattr(foe.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
    struct stat before {};
    ASSERT_EQ(::stat(foe.c_str(), &before), 0);
    project.dir.write("Demo/lib/shared.js", "shared();\n");
    fs::create_symlink("lib/shared.js", project.path("linked.js"));

    window->openPro(project.gmp());
    window->openFileTab("Demo/foe.js");
    window->openFileTab("Demo/linked.js");
    ASSERT_EQ(tabs()->count(), 3);
    for (int tab : {1, 2}) {
        tabs()->setCurrentIndex(tab);
        editor(tab)->moveCursor(QTextCursor::End);
        type(editor(tab), "more();");
        window->onSaveFileAction();
        EXPECT_EQ(title(tab).count('*'), 0);
    }
    struct stat after {};
    ASSERT_EQ(::stat(foe.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (hasAcl) {
        EXPECT_EQ(aclOf(foe), std::vector<char>(acl, acl + sizeof acl));
    }
    EXPECT_EQ(testsupport::readFile(other), "foe(1);\nmore();");
    EXPECT_TRUE(fs::is_symlink(project.path("linked.js")));
    EXPECT_EQ(project.file("lib/shared.js"), "shared();\nmore();");
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(';').toStdString();
}

// After a pull changed a file whose tab holds edits, Enter on Run's question keeps both: the teammate's bytes stay in
// the file (byte-order mark and CR LF too), the editor's text goes beside it as main.js.mine, and the tab shows the
// pulled text. Closing a tab with edits and Enter keeps the tab. Each question names the file.
TEST_F(EditorTabsTest, EnterNeverOverwritesATeammatesPulledFile) {
    Project project;
    window->openPro(project.gmp());
    WindowRunHost run(*window);
    editor(0)->moveCursor(QTextCursor::End);
    type(editor(0), "mine();");
    const std::string pulled = "\xEF\xBB\xBFvar a = 1;\r\nteam(1);\r\nteam(2);\r\nteam(3);\r\n";
    project.dir.write("Demo/main.js", pulled);
    const QString file = qs(project.path("main.js").string());
    {
        EnterOnBoxes enter;
        run.saveScripts();
        ASSERT_EQ(enter.texts.size(), 1);
        EXPECT_TRUE(enter.texts.at(0).contains(file) && enter.texts.at(0).contains("main.js.mine"))
            << enter.texts.at(0).toStdString();
    }
    EXPECT_EQ(project.file("main.js"), pulled);
    EXPECT_EQ(project.file("main.js.mine"), "var a = 1;\nmine();");
    EXPECT_EQ(editor(0)->getText(), "var a = 1;\nteam(1);\nteam(2);\nteam(3);\n");
    EXPECT_TRUE(window->outputView()->toPlainText().contains(file + ".mine"));

    // A second time: the first copy stays, the new one takes the next free name.
    editor(0)->moveCursor(QTextCursor::End);
    type(editor(0), "again();");
    project.dir.write("Demo/main.js", "team(4);\n");
    {
        EnterOnBoxes enter;
        run.saveScripts();
        ASSERT_EQ(enter.texts.size(), 1);
        EXPECT_TRUE(enter.texts.at(0).contains("main.js.mine.2")) << enter.texts.at(0).toStdString();
    }
    EXPECT_EQ(project.file("main.js.mine"), "var a = 1;\nmine();");
    EXPECT_EQ(project.file("main.js.mine.2"), pulled + "again();");
    EXPECT_EQ(project.file("main.js"), "team(4);\n");

    type(editor(0), "x");
    {
        EnterOnBoxes enter;
        window->tabCloseRequested(0);
        ASSERT_EQ(enter.texts.size(), 1);
        EXPECT_TRUE(enter.texts.at(0).contains(file)) << enter.texts.at(0).toStdString();
    }
    EXPECT_EQ(tabs()->count(), 1);
    EXPECT_EQ(project.file("main.js"), "team(4);\n");
}

// Another user flips main.js.mine, in a project folder everyone may write to, between nothing and a link to
// lib/other.js: the editor's copy beside a pulled file is always a file of its own, never written through the link.
// On a full disk the copy that could not be written is not left behind.
TEST_F(EditorTabsTest, TheCopyBesideAPulledFileIsAlwaysANewFile) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    Project project;
    const auto other = project.dir.write("Demo/lib/other.js", "other();\n");
    fs::permissions(project.path(""), fs::perms::all);
    window->openPro(project.gmp());
    WindowRunHost run(*window);
    const auto pull = [&](int i) {
        editor(0)->moveCursor(QTextCursor::End);
        type(editor(0), "mine();");
        project.dir.write("Demo/main.js", "team(" + std::to_string(i) + ");\n");
        EnterOnBoxes enter;
        run.saveScripts();
    };
    const pid_t flipper = ::fork();
    if (flipper == 0) {
        const int fd = ::open(project.path("").c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0 || ::setgroups(0, nullptr) != 0 || ::setresgid(testsupport::kOtherUser, testsupport::kOtherUser,
                                                                   testsupport::kOtherUser) != 0 ||
            ::setresuid(testsupport::kOtherUser, testsupport::kOtherUser, testsupport::kOtherUser) != 0)
            ::_exit(2);
        for (;;) {
            ::symlinkat("lib/other.js", fd, "main.js.mine");
            ::unlinkat(fd, "main.js.mine", 0);
        }
    }
    for (int i = 0; i < 60; ++i) {
        pull(i);
        // The copies made are taken away again, so the name is free for the next one.
        for (const auto& entry : fs::directory_iterator(project.path("")))
            if (entry.path().filename().string().rfind("main.js.mine", 0) == 0 && !entry.is_symlink())
                fs::remove(entry.path());
    }
    int status = 0;
    EXPECT_EQ(::waitpid(flipper, &status, WNOHANG), 0) << "the other user could not start";
    ::kill(flipper, SIGKILL);
    ::waitpid(flipper, &status, 0);
    EXPECT_EQ(testsupport::readFile(other), "other();\n");

    // Full: nothing is left where the copy would have gone.
    for (const auto& entry : fs::directory_iterator(project.path("")))
        if (entry.path().filename().string().rfind("main.js.mine", 0) == 0) fs::remove(entry.path());
    editor(0)->moveCursor(QTextCursor::End);
    type(editor(0), "mine();");
    project.dir.write("Demo/main.js", "team();\n");
    {
        EnterOnBoxes enter;
        testsupport::onFullDisk([&] { run.saveScripts(); }, 8);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(project.path("main.js.mine"))));
    EXPECT_EQ(project.file("main.js"), "team();\n");
}

// A project file grown past the limit is not read by the watcher on the window's thread: a line names it and the
// limit, and the project stays as it was.
TEST_F(EditorTabsTest, AProjectFileOverTheLimitIsNamedAndNotRead) {
    Project project;
    window->openPro(project.gmp());
    ASSERT_EQ(tabs()->count(), 1);
    std::filesystem::resize_file(project.path("Demo.gmp"), std::uintmax_t{500} << 20);  // sparse
    const QString line =
        QStringLiteral("工程文件 ") + project.gmp() + QStringLiteral(" 有 500.0 MB，超过工程文件的上限 32 MB");
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return window->outputView()->toPlainText().contains(line); }))
        << window->outputView()->toPlainText().toStdString();
    EXPECT_EQ(tabs()->count(), 1);
}

}  // namespace

// ---- What a tab holds: the user's edits, the file's text as read, and the disk's changes as they happen ----

namespace {

// The file's modification time is set back, so that any write, even of the same bytes, shows.
std::filesystem::file_time_type agedFile(const std::filesystem::path& file) {
    const auto old = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, old);
    return old;
}

}  // namespace

// What a save writes is exactly the text shown, every character as the file held it; opening and Run write nothing.
TEST_F(EditorTabsTest, AScriptKeepsEveryCharacterOfItsFileAndOpeningWritesNothing) {
    const struct {
        const char* name;
        std::string bytes;
        int lines;  // as the editor shows them
    } cases[] = {
        {"no-break space, line separator",
         "var s = 'a\xC2\xA0"
         "b';\nvar t = 'x\xE2\x80\xA8y';\n",
         3},
        {"paragraph separator", "var p = '\xE2\x80\xA9';\n", 2},
        {"noncharacters U+FDD0, U+FDD1", "var n = '\xEF\xB7\x90\xEF\xB7\x91';\n", 2},
        {"lone CR", "var a = 1;\rvar b = 2;\n", 2},
        {"CR LF line ends", "var a = 1;\r\nvar b = 2;\r\n", 3},
        {"mixed line ends", "a();\r\nb();\n", 3},
        {"byte-order mark", "\xEF\xBB\xBFvar a = 1;\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.dir.write("Demo/main.js", c.bytes);
        const auto written = agedFile(project.path("main.js"));
        window = std::make_unique<MainWindow>();
        window->openPro(project.gmp());
        ASSERT_EQ(tabs()->count(), 1);
        EXPECT_EQ(title(0), " main.js  ");
        EXPECT_EQ(editor(0)->document()->blockCount(), c.lines);
        WindowRunHost run(*window);
        EXPECT_TRUE(run.saveScripts());
        window->onSaveFileAction();  // nothing of the user's to save
        EXPECT_EQ(std::filesystem::last_write_time(project.path("main.js")), written);

        editor(0)->moveCursor(QTextCursor::End);
        type(editor(0), "x");
        EXPECT_EQ(title(0), " main.js *  ");
        EXPECT_TRUE(run.saveScripts());
        EXPECT_EQ(project.file("main.js"), c.bytes + "x");
        EXPECT_EQ(title(0), " main.js  ");
        // Copying takes the characters too.
        editor(0)->selectAll();
        editor(0)->copy();
        EXPECT_EQ(QApplication::clipboard()->text(), editor(0)->getText());
    }
}

// Ctrl+C, Ctrl+X and Ctrl+V carry every character of a script, within a tab and between tabs, and a pasted character
// the document cannot hold stands in it as it does in a tab that opened a file holding it.
TEST_F(EditorTabsTest, CopyCutAndPasteKeepEveryCharacter) {
    const auto press = [](QWidget* widget, Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier);
        QApplication::sendEvent(widget, &event);
    };
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"paragraph separator", QString::fromUtf8("var p = '\u2029';\n")},
        {"line separator", QString::fromUtf8("var l = 'a\u2028b';\n")},
        {"no-break space", QString::fromUtf8("var s = 'a\u00A0b';\n")},
        {"lone CR", QStringLiteral("a();\rb();\n")},
        {"noncharacter", QString::fromUtf8("var n = '\uFDD0';\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.dir.write("Demo/ui/menu.js", c.text.toStdString());
        window = std::make_unique<MainWindow>();
        window->openPro(project.gmp());
        window->openFileTab("Demo/ui/menu.js");
        ASSERT_EQ(tabs()->count(), 2);
        const QString opened = editor(1)->document()->toRawText();

        // Copied from the tab that opened it, pasted over main.js's text and saved.
        editor(1)->selectAll();
        press(editor(1), Qt::Key_C);
        EXPECT_EQ(QApplication::clipboard()->text(), c.text);
        tabs()->setCurrentIndex(0);
        editor(0)->selectAll();
        press(editor(0), Qt::Key_V);
        EXPECT_EQ(editor(0)->document()->toRawText(), opened);
        window->onSaveFileAction();
        EXPECT_EQ(project.file("main.js"), c.text.toStdString());

        // Cut and pasted back within one tab.
        editor(1)->selectAll();
        press(editor(1), Qt::Key_X);
        EXPECT_EQ(editor(1)->getText(), "");
        press(editor(1), Qt::Key_V);
        EXPECT_EQ(editor(1)->getText(), c.text);
        EXPECT_EQ(editor(1)->document()->toRawText(), opened);
    }
}

// A tab counts as modified only by the user's edits. A tab without edits takes its file's new text; one with edits
// asks before anything writes over the outside change.
TEST_F(EditorTabsTest, ChangesOnDiskReachTheTabsAndNothingWritesOverThem) {
    Project project;
    project.dir.write("Demo/main.js", "");
    window->openPro(project.gmp());
    window->openFileTab("Demo/ui/menu.js");
    WindowRunHost run(*window);
    const auto output = [this] { return window->outputView()->toPlainText(); };

    // Written outside while its empty tab is open, then Run at once: the tab takes the text, the file keeps it.
    std::string lines;
    for (int i = 1; i <= 36; ++i) lines += "log(" + std::to_string(i) + ");\n";
    project.dir.write("Demo/main.js", lines);
    EXPECT_TRUE(run.saveScripts());
    EXPECT_EQ(project.file("main.js"), lines);
    EXPECT_EQ(editor(0)->getText(), qs(lines));
    EXPECT_EQ(title(0), " main.js  ");
    EXPECT_TRUE(output().contains(qs(project.path("main.js").string()) + " 已在 IDE 之外修改，已重新读入"))
        << output().toStdString();
    // The watcher brings a change in without any command.
    project.dir.write("Demo/ui/menu.js", "menu(6);\n");
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return editor(1)->getText() == "menu(6);\n"; }));
    EXPECT_EQ(title(1), " menu.js  ");
    EXPECT_TRUE(questions.isEmpty());

    // With edits: the question comes before the write. Cancel writes nothing and stops Run, No takes the disk's
    // text, Yes writes the editor's.
    const struct {
        QMessageBox::StandardButton answer;
        bool runs;
        const char* disk;
        const char* file;  // afterwards
        const char* shown;
    } answers[] = {
        {QMessageBox::Cancel, false, "outside(1);\n", "outside(1);\n", "mine();\n"},
        {QMessageBox::No, true, "outside(2);\n", "outside(2);\n", "outside(2);\n"},
        {QMessageBox::Yes, true, "outside(3);\n", "mine();\n", "mine();\n"},
    };
    for (const auto& a : answers) {
        SCOPED_TRACE(a.disk);
        editor(1)->setPlainText("mine();\n");
        project.dir.write("Demo/ui/menu.js", a.disk);
        questions.clear();
        answer = a.answer;
        EXPECT_EQ(run.saveScripts(), a.runs);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions.at(0).startsWith("文件已在外部修改|")) << questions.at(0).toStdString();
        EXPECT_EQ(project.file("ui/menu.js"), a.file);
        EXPECT_EQ(editor(1)->getText(), a.shown);
    }

    // Closing the window: Yes to saving still asks about the outside change first.
    editor(1)->setPlainText("mine(2);\n");
    project.dir.write("Demo/ui/menu.js", "outside(4);\n");
    questions.clear();
    answer = QMessageBox::Cancel;
    EXPECT_FALSE(window->saveModifiedTabs());
    EXPECT_EQ(project.file("ui/menu.js"), "outside(4);\n");
    answer = QMessageBox::Yes;
    EXPECT_TRUE(window->saveModifiedTabs());
    ASSERT_EQ(questions.size(), 3);
    EXPECT_EQ(questions.at(1), "确认|文件未保存，需要保存吗？");
    EXPECT_TRUE(questions.at(2).startsWith("文件已在外部修改|"));
    EXPECT_EQ(project.file("ui/menu.js"), "mine(2);\n");
}

// Deleting in the tree closes the tabs of what it deleted; a file removed outside leaves its tab saying so, and only
// an explicit save that the user confirms writes it again.
TEST_F(EditorTabsTest, DeletedScriptsAndScenesDoNotComeBackFromTheirTabs) {
    Project project;
    window->openPro(project.gmp());
    QString name = "player";
    bool sceneMade = false;
    dialogs::setTextHandler([&](QWidget*, const QString&, const QString&) { return name; });
    window->explorerCommands().currentTreeIndex = projecttest::treeRow(tree()->model(), "Demo");
    window->onNewSceneFile();
    sceneMade = false;
    window->whenScriptsParsed([&] { sceneMade = true; });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return sceneMade; }));
    ASSERT_EQ(tabs()->count(), 3);  // main.js, player.js, player.scene
    ASSERT_TRUE(std::filesystem::exists(project.path("scene/player.scene")));

    answer = QMessageBox::Yes;
    window->explorerCommands().currentTreeIndex = projecttest::treeRow(tree()->model(), "Demo/player.js");
    window->deleteJsFile();
    ASSERT_FALSE(std::filesystem::exists(project.path("player.js")));
    EXPECT_EQ(tabs()->count(), 1);
    EXPECT_EQ(window->editorTabs().tabList.at(0).path, "Demo/main.js");
    WindowRunHost run(*window);
    EXPECT_TRUE(run.saveScripts());
    EXPECT_TRUE(window->saveModifiedTabs());
    EXPECT_FALSE(std::filesystem::exists(project.path("player.js")));
    EXPECT_FALSE(std::filesystem::exists(project.path("scene/player.scene")));
    // The same scene can be made again.
    boxes.clear();
    window->explorerCommands().currentTreeIndex = projecttest::treeRow(tree()->model(), "Demo");
    window->onNewSceneFile();
    sceneMade = false;
    window->whenScriptsParsed([&] { sceneMade = true; });
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return sceneMade; }));
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(", ").toStdString();
    EXPECT_TRUE(std::filesystem::exists(project.path("scene/player.scene")));

    // Removed outside the IDE: the tab stays and says so; Run and closing leave it removed.
    window->openFileTab("Demo/ui/menu.js");
    const int menu = tabs()->currentIndex();
    std::filesystem::remove(project.path("ui/menu.js"));
    EXPECT_TRUE(testsupport::processEventsUntil(
        [&] { return window->editorTabs().tabList.at(menu).pathLabel->text().contains("文件已不在磁盘上"); }));
    EXPECT_EQ(title(menu), " menu.js  ");
    editor(menu)->setPlainText("menu(2);\n");
    EXPECT_TRUE(run.saveScripts());
    EXPECT_FALSE(std::filesystem::exists(project.path("ui/menu.js")));
    // An explicit save asks first.
    questions.clear();
    answer = QMessageBox::No;
    window->onSaveFileAction();
    EXPECT_FALSE(std::filesystem::exists(project.path("ui/menu.js")));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions.at(0).startsWith("文件已不在磁盘上|")) << questions.at(0).toStdString();
    answer = QMessageBox::Yes;
    window->onSaveFileAction();
    EXPECT_EQ(project.file("ui/menu.js"), "menu(2);\n");
    EXPECT_FALSE(window->editorTabs().tabList.at(menu).pathLabel->text().contains("文件已不在磁盘上"));
}

// A decode that was only a guess is never written unless the user edits and saves its tab.
TEST_F(EditorTabsTest, AGuessedEncodingIsWrittenOnlyAfterAnEditAndASave) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"Latin-1", "// na\xEFve r\xF4le \xE9l\xE8ve\n"},
        {"Big5", "// \xA4\xA4\xA4\xE5\n"},
        {"Shift-JIS", "// \x93\xFA\x96\x7B\n"},
        {"EUC-KR", "// \xC7\xD1\xB1\xB9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Project project;
        project.dir.write("Demo/main.js", c.bytes);
        const auto written = agedFile(project.path("main.js"));
        window = std::make_unique<MainWindow>();
        questions.clear();
        window->openPro(project.gmp());
        ASSERT_EQ(tabs()->count(), 1);
        const QString output = window->outputView()->toPlainText();
        EXPECT_TRUE(output.contains("已按 GBK 读入。这只是猜测，可能猜错")) << output.toStdString();
        EXPECT_TRUE(output.contains("不保存直接关闭则文件的字节保持不变")) << output.toStdString();
        EXPECT_EQ(title(0), " main.js  ");
        WindowRunHost run(*window);
        EXPECT_TRUE(run.saveScripts());
        window->onSaveFileAction();
        EXPECT_TRUE(window->saveModifiedTabs());
        EXPECT_TRUE(questions.isEmpty());
        EXPECT_EQ(std::filesystem::last_write_time(project.path("main.js")), written);
        EXPECT_EQ(project.file("main.js"), c.bytes);

        const QString shown = editor(0)->getText();
        editor(0)->moveCursor(QTextCursor::End);
        type(editor(0), "x");
        window->onSaveFileAction();
        EXPECT_EQ(project.file("main.js"), (shown + "x").toUtf8().toStdString());
    }
}

// A script with a NUL byte opens read-only and whole, and a save says why it refuses; one too large to edit is
// refused before it is read, with a line naming it, and everything else stays as it was.
TEST_F(EditorTabsTest, ScriptsWithNulBytesOrTooLargeToEdit) {
    Project project;
    const std::string withNul("a();\n// \0 after\nb();\n", 21);
    project.dir.write("Demo/ui/menu.js", withNul);
    window->openPro(project.gmp());
    window->openFileTab("Demo/ui/menu.js");
    ASSERT_EQ(tabs()->count(), 2);
    EXPECT_TRUE(editor(1)->isReadOnly());
    EXPECT_EQ(editor(1)->getText(), QString::fromUtf8(withNul.data(), int(withNul.size())));
    EXPECT_EQ(editor(1)->document()->blockCount(), 4);
    const QString file = qs(project.path("ui/menu.js").string());
    EXPECT_TRUE(window->outputView()->toPlainText().contains("警告：" + file + " 含有 NUL 字节，已只读打开整个文件"));
    window->onSaveFileAction();
    EXPECT_EQ(boxes, QStringList{"|无法保存 " + file + "：文件中有 NUL 字节，只读打开，以免保存时改动其中的字节"});
    EXPECT_EQ(project.file("ui/menu.js"), withNul);

    // 1.2 GB, sparse: only its size is looked at.
    const auto big = project.path("big.js");
    project.dir.write("Demo/big.js", "");
    std::filesystem::resize_file(big, 1200ull << 20);
    editor(0)->setPlainText("unsaved();\n");
    const QString line = "错误：" + qs(big.string()) + " 有 1200.0 MB，超过编辑器能打开的 32 MB，未打开";
    window->openFileTab("Demo/big.js");
    EXPECT_EQ(tabs()->count(), 2);
    EXPECT_EQ(window->outputView()->toPlainText().count(line), 1);
    // 打开文件 into the tab in front refuses it the same way.
    tabs()->setCurrentIndex(0);
    dialogs::setOpenFileHandler([&](QWidget*, const QString&, const QString&) { return qs(big.string()); });
    window->onOpenFileAction();
    EXPECT_EQ(window->outputView()->toPlainText().count(line), 2);
    EXPECT_EQ(editor(0)->getText(), "unsaved();\n");
    EXPECT_EQ(title(0), " main.js *  ");
}
