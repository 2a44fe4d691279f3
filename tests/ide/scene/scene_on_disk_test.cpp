// A scene tab of the main window and its files on disk: the scene file changed outside the IDE, and the fonts and
// pictures its previews show going and coming back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextCodec>
#include <filesystem>
#include <memory>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/scene/border_image.h"
#include "ide/search/search_panel.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/other_user.h"
#include "tests/support/project_fixture.h"
#include "tests/support/qt_wait.h"

using namespace sceneeditortest;

namespace {

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

QString attrs(const QStringList& pairs) {
    QString text;
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        text += "<attribute name=\"" + pairs.at(i) + "\" value=\"" + pairs.at(i + 1) + "\"/>";
    return text;
}

// A scene file in the editor's own layout: the scene element holding a label "title" and the given lines, each line
// ended by eol.
QByteArray sceneText(const QString& position, const QString& text, const QString& fontSize, const QStringList& more,
                     const QByteArray& eol) {
    QStringList lines = {R"(<?xml version="1.0" encoding="UTF-8"?>)",
                         "<UI>",
                         R"(    <element type="Scene" name="scene">)",
                         R"(        <attribute name="Name" value="scene"/>)",
                         R"(        <attribute name="Size" value="800 600"/>)",
                         R"(        <element type="Label" name="title">)",
                         R"(            <attribute name="Name" value="title"/>)",
                         R"(            <attribute name="Size" value="200 40"/>)",
                         R"(            <attribute name="Position" value=")" + position + R"("/>)",
                         R"(            <attribute name="Text" value=")" + text + R"("/>)",
                         R"(            <attribute name="FontSize" value=")" + fontSize + R"("/>)",
                         "        </element>"};
    lines << more << "    </element>"
          << "</UI>";
    return (lines.join(QString::fromLatin1(eol)) + QString::fromLatin1(eol)).toUtf8();
}

const QStringList kHint = {R"(        <element type="Sprite" name="hint">)",
                           R"(            <attribute name="Name" value="hint"/>)", "        </element>"};

// A project made in the main window with one scene, scene/Main.scene, open in a tab.
class SceneTab : public ::testing::Test {
protected:
    void SetUp() override {
        project = std::make_unique<projecttest::ProjectDir>(
            R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{"name":["Main.scene"],"path":{}}})");
        project->file("main.js", "");
        root = QString::fromStdString(project->folder());
        QDir().mkpath(root + "/resource");
        QDir().mkpath(root + "/scene");
        scenePath = root + "/scene/Main.scene";
    }
    void open(const QByteArray& scene) {
        writeFile(scenePath, scene);
        window = std::make_unique<MainWindow>();
        window->resize(1200, 800);
        window->openPro(project->gmp());
        window->openSceneTab("Demo/scene/Main.scene");
        EditorTabs& tabs = window->editorTabs();
        ASSERT_EQ(tabs.tabList.size(), 2);
        auto* tab = dynamic_cast<GameSceneTab*>(tabs.tabList.at(1).scene);
        ASSERT_NE(tab, nullptr);
        editor = &tab->editor();
    }
    void TearDown() override {
        window.reset();
        project.reset();
    }

    template <class T>
    T* preview(const QString& path) {
        return qobject_cast<T*>(editor->elementIndex.value(path).preview);
    }

    std::unique_ptr<projecttest::ProjectDir> project;
    std::unique_ptr<MainWindow> window;
    GameScene* editor = nullptr;
    QString root, scenePath;
};

// Fonts and pictures removed and copied back (as a checkout does), and one that was missing at open: the previews
// show each file as it is on disk, without any edit.
TEST_F(SceneTab, PreviewsFollowFontsAndPicturesThatGoAndComeBack) {
    QDir().mkpath(root + "/resource/fonts");
    const QString font = root + "/resource/fonts/f.ttf", picture = root + "/resource/p.png",
                  late = root + "/resource/late.png";
    ASSERT_TRUE(QFile::copy(kDejaVu, font));
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    open(sceneXml("<element type=\"Label\" name=\"l\">" +
                  attrs({"Size", "200 40", "Text", "Hi", "Font", "fonts/f.ttf", "FontSize", "20"}) +
                  "</element><element type=\"Sprite\" name=\"s\">" + attrs({"Size", "4 4", "Texture", "p.png"}) +
                  "</element><element type=\"Sprite\" name=\"t\">" + attrs({"Size", "4 4", "Texture", "late.png"}) +
                  "</element>"));
    auto* label = preview<QLabel>("scene/l");
    auto* sprite = preview<BorderImage>("scene/s");
    auto* lateSprite = preview<BorderImage>("scene/t");
    ASSERT_TRUE(label && sprite && lateSprite);
    EXPECT_EQ(drawnFamily(label), "DejaVu Sans");
    EXPECT_TRUE(sprite->hasImage);
    EXPECT_FALSE(lateSprite->hasImage);

    // Gone, the font's folder too.
    QDir(root + "/resource/fonts").removeRecursively();
    QFile::remove(picture);
    EXPECT_TRUE(
        testsupport::processEventsUntil([&] { return !sprite->hasImage && drawnFamily(label).isEmpty(); }, 5000));

    // Back, and the missing picture appears.
    QDir().mkpath(root + "/resource/fonts");
    ASSERT_TRUE(QFile::copy(kDejaVu, font));
    ASSERT_TRUE(red.save(picture));
    ASSERT_TRUE(red.save(late));
    EXPECT_TRUE(testsupport::processEventsUntil(
        [&] { return sprite->hasImage && lateSprite->hasImage && drawnFamily(label) == "DejaVu Sans"; }, 5000))
        << sprite->hasImage << lateSprite->hasImage << drawnFamily(label).toStdString();
    EXPECT_EQ(drawnSize(label), 20);
}

// A pull moved and retitled the label and added a node while the scene is open; an edit made before the IDE looked
// applies to the file as it is now: only the edited value changes, CR LF stays.
TEST_F(SceneTab, AnEditAppliesToTheSceneFileAsItIsOnDisk) {
    open(sceneText("10 10", "Old", "12", {}, "\n"));
    const QByteArray pulled = sceneText("50 60", "New", "12", kHint, "\r\n");
    writeFile(scenePath, pulled);
    ASSERT_TRUE(editor->selectPath("scene/title"));
    type(editor->fontSizeEdit, "30");
    EXPECT_EQ(readFile(scenePath), sceneText("50 60", "New", "30", kHint, "\r\n"));
    EXPECT_TRUE(treeLines(*editor).contains("  hint")) << treeLines(*editor).join("|").toStdString();
    EXPECT_EQ(editor->textEdit->text(), "New");
    EXPECT_TRUE(
        window->outputView()->toPlainText().contains("场景文件 " + scenePath + " 已在 IDE 之外修改，已重新读入"));
}

// The tab follows its file: a change on disk is reread and shown with a line; the file keeps its byte-order mark and
// CR LF through an edit, and an edit that changes no value writes nothing.
TEST_F(SceneTab, TheTabFollowsItsFileAndKeepsItsForm) {
    const QByteArray mark = "\xEF\xBB\xBF";
    open(mark + sceneText("10 10", "Old", "12", {}, "\r\n"));
    ASSERT_TRUE(editor->selectPath("scene/title"));
    auto* label = preview<QLabel>("scene/title");
    ASSERT_NE(label, nullptr);
    writeFile(scenePath, mark + sceneText("50 60", "New", "12", kHint, "\r\n"));
    EXPECT_TRUE(testsupport::processEventsUntil([&] { return treeLines(*editor).contains("  hint"); }, 10000));
    label = preview<QLabel>("scene/title");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(editor->posXEdit->text(), "50");
    EXPECT_EQ(editor->textEdit->text(), "New");
    EXPECT_TRUE(
        window->outputView()->toPlainText().contains("场景文件 " + scenePath + " 已在 IDE 之外修改，已重新读入"));

    type(editor->textEdit, "Newer");
    EXPECT_EQ(readFile(scenePath), mark + sceneText("50 60", "Newer", "12", kHint, "\r\n"));
    // The same value again: no write, the file keeps its time.
    const QDateTime earlier = QDateTime::currentDateTime().addSecs(-3600);
    {
        QFile file(scenePath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(earlier, QFileDevice::FileModificationTime));
    }
    type(editor->fontSizeEdit, "12");
    EXPECT_EQ(QFileInfo(scenePath).lastModified(), earlier);
    // Our own writes are no outside change.
    EXPECT_EQ(window->outputView()->toPlainText().count("已在 IDE 之外修改"), 1);
}

// Each field's edit changes the bytes of its value alone, in either form of the file, and starts from the file as it
// is: a teammate's change between two edits is taken in even when it keeps the file's size and time.
TEST_F(SceneTab, EditsChangeTheirValuesAloneAndTakeInAChangeOfTheSameSize) {
    const struct {
        const char* what;
        QByteArray mark, eol;
    } forms[] = {{"LF", "", "\n"}, {"CR LF with a byte-order mark", "\xEF\xBB\xBF", "\r\n"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        const auto file = [&](const char* position, const char* text, const char* fontSize) {
            return form.mark + sceneText(position, text, fontSize, kHint, form.eol);
        };
        open(file("10 10", "Old", "12"));
        ASSERT_TRUE(editor->selectPath("scene/title"));
        type(editor->posXEdit, "1500");
        EXPECT_EQ(readFile(scenePath), file("1500 10", "Old", "12"));
        // The teammate's text has as many bytes as the old one, and the file keeps its time.
        const QDateTime time = QFileInfo(scenePath).lastModified();
        writeFile(scenePath, file("1500 10", "New", "12"));
        {
            QFile touched(scenePath);
            ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
            ASSERT_TRUE(touched.setFileTime(time, QFileDevice::FileModificationTime));
        }
        type(editor->fontSizeEdit, "30");
        EXPECT_EQ(readFile(scenePath), file("1500 10", "New", "30"));
        type(editor->posXEdit, "7");
        type(editor->textEdit, "a&b\"<c>'");
        EXPECT_EQ(readFile(scenePath), file("7 10", "a&amp;b&quot;&lt;c&gt;'", "30"));
        type(editor->nameEdit, "caption");
        EXPECT_EQ(readFile(scenePath), file("7 10", "a&amp;b&quot;&lt;c&gt;'", "30")
                                           .replace("name=\"title\"", "name=\"caption\"")
                                           .replace("value=\"title\"", "value=\"caption\""));
        EXPECT_EQ(window->outputView()->toPlainText().count("已在 IDE 之外修改"), 1);
    }
}

// The project folder's path comes to name another folder after the project opened (the folder renamed away and a
// copy linked in its place): the scene's edit, its compiled script, the breakpoint and bookmark files and a replace
// in files all still go into the folder that was opened; the copy keeps every byte.
TEST_F(SceneTab, EveryWriteGoesIntoTheProjectFolderAsItWasOpened) {
    namespace fs = std::filesystem;
    open(sceneText("10 10", "Old", "12", {}, "\n"));
    project->file("main.js", "log(1);\n");
    const fs::path folder = project->folder();
    const fs::path opened = folder.string() + ".opened", copy = folder.string() + ".copy";
    fs::copy(folder, copy, fs::copy_options::recursive);
    fs::rename(folder, opened);
    fs::create_directory_symlink(copy, folder);
    const auto copyBytes = [&] {
        std::string all;
        for (const auto& entry : fs::recursive_directory_iterator(copy))
            if (entry.is_regular_file()) all += entry.path().string() + "\n" + testsupport::readFile(entry.path());
        return all;
    };
    const std::string before = copyBytes();

    ASSERT_TRUE(editor->selectPath("scene/title"));
    type(editor->textEdit, "New");
    window->debugChange("Demo/main.js", {1});
    window->bookMarkChange("Demo/main.js", 1, true);
    window->searchPanel().searchEdit()->setText("log");
    window->searchPanel().replaceEdit()->setText("print");
    QStringList boxes;
    dialogs::setInformationHandler([&](QWidget*, const QString&, const QString& text) { boxes << text; });
    window->replaceAllInProject();
    dialogs::setInformationHandler({});
    EXPECT_EQ(boxes, QStringList{"替换完成"});
    appfolder::setPath(projecttest::qs((project->root().path() / "app").string()));
    EXPECT_TRUE(window->stageResources()) << window->outputView()->toPlainText().toStdString();
    appfolder::setPath(QString());

    EXPECT_EQ(copyBytes(), before);
    EXPECT_EQ(testsupport::readFile(opened / "scene/Main.scene"),
              sceneText("10 10", "New", "12", {}, "\n").toStdString());
    EXPECT_NE(testsupport::readFile(opened / "scene/Main.js").find("setText(\"New\")"), std::string::npos);
    EXPECT_NE(testsupport::readFile(opened / "debug").find("\"main.js\": \"1\""), std::string::npos);
    EXPECT_NE(testsupport::readFile(opened / "bookmark").find("main.js,1"), std::string::npos);
    EXPECT_EQ(testsupport::readFile(opened / "main.js"), "print(1);\n");
}

// Another user keeps swapping the folder scene/ of a project everyone may write to for a link to the owner's other
// project: no edit of the open scene and no compile of Run ever writes there.
TEST_F(SceneTab, NoEditOrCompileFollowsASceneFolderAnotherUserSwapsForALink) {
    namespace fs = std::filesystem;
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    const QByteArray theirs = sceneText("1 1", "Theirs", "12", {}, "\n");
    const fs::path other = project->root().path() / "Other";
    project->root().write("Other/scene/Main.scene", theirs.toStdString());
    project->root().write("Other/scene/Main.js", "other();\n");
    fs::permissions(other, fs::perms::owner_all);
    open(sceneText("10 10", "Old", "12", {}, "\n"));
    fs::permissions(project->folder(), fs::perms::all);
    ASSERT_TRUE(editor->selectPath("scene/title"));
    appfolder::setPath(projecttest::qs((project->root().path() / "app").string()));
    {
        testsupport::OtherUserSwapper swapper(project->folder(), "scene", ".swap", other / "scene");
        for (int i = 0; i < 150; ++i) {
            type(editor->textEdit, QStringLiteral("t%1").arg(i));
            if (i % 10 == 0) window->stageResources();
        }
        ASSERT_TRUE(swapper.running());
    }
    appfolder::setPath(QString());
    EXPECT_EQ(readFile(projecttest::qs((other / "scene/Main.scene").string())), theirs);
    EXPECT_EQ(testsupport::readFile(other / "scene/Main.js"), "other();\n");
}

// Scenes the editor takes as they are and never writes: nested deeper than a scene may be (20,000 levels, which Qt
// still parses but the editor's walks could not; 100,000 behind a byte only the stream reader refuses), and not UTF-8
// (UTF-16, GBK), which a rewrite would turn into UTF-8 whole. One line names the scene; neither a field edit nor a node
// command writes it.
TEST_F(SceneTab, ASceneTooDeepOrNotUtf8IsNeverWritten) {
    QByteArray deep = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI><element type=\"Scene\" name=\"scene\">";
    for (int i = 0; i < 20000; ++i) deep += "<element type=\"Node\" name=\"n" + QByteArray::number(i) + "\">";
    for (int i = 0; i < 20000; ++i) deep += "</element>";
    deep += "</element></UI>\n";
    const QString utf8 = QString::fromUtf8(sceneText("10 10", "中文", "12", {}, "\n"));
    QString declaredUtf16 = utf8;
    declaredUtf16.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    QByteArray utf16 = "\xFF\xFE";
    for (const QChar c : declaredUtf16) utf16 += char(c.unicode() & 0xFF) + QByteArray(1, char(c.unicode() >> 8));
    QString declaredGbk = utf8;
    declaredGbk.replace("encoding=\"UTF-8\"", "encoding=\"GBK\"");
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(declaredGbk);
    // 100,000 deep behind a byte the DOM parser takes and the stream reader does not: refused unparsed.
    QByteArray nested = "<element type=\"Scene\" name=\"scene\">";
    for (int i = 0; i < 100000; ++i) nested += "<element type=\"Node\" name=\"n\">";
    for (int i = 0; i < 100000; ++i) nested += "</element>";
    nested += "</element></UI>\n";
    const QString unreadable = "Cannot read the XML file. (" + scenePath + ")";
    const struct {
        const char* what;
        QByteArray bytes;
        QString line;
    } cases[] = {
        {"20,000 deep", deep, "场景文件 " + scenePath + " 元素嵌套超过 256 层，未读入"},
        {"100,000 deep behind a raw \\x01", "<UI>\x01" + nested, unreadable},
        {"100,000 deep behind a repeated attribute", "<UI a=\"1\" a=\"2\">" + nested, unreadable},
        {"100,000 deep behind an undefined entity", "<UI>&undefined;" + nested, unreadable},
        {"UTF-16", utf16, "场景文件不是 UTF-8 文本（UTF-16），编辑器只显示它，不写入：" + scenePath},
        {"GBK", gbk, "场景文件不是 UTF-8 文本（GBK），编辑器只显示它，不写入：" + scenePath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open(c.bytes);
        if (editor->selectPath("scene/title")) {
            EXPECT_EQ(editor->textEdit->text(), "中文");
            type(editor->textEdit, "New");
            EXPECT_EQ(editor->textEdit->text(), "中文");
        }
        editor->newSprite();
        editor->newNode();
        EXPECT_EQ(readFile(scenePath), c.bytes);
        const QString output = window->outputView()->toPlainText();
        EXPECT_EQ(output.count(c.line), 1) << output.toStdString();
    }
}

}  // namespace
