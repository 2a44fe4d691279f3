// The scene editor as a designer uses it in the IDE's window, in a project made with 新建工程 and a scene made with the
// explorer's command: names typed key by key into the property panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <filesystem>
#include <memory>

#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/CreatPro.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/ide/scene/scene_editor_support.h"
#include "tests/support/corvex_runner.h"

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
