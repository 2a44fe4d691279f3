/*
 * Tests for the new-project window, which makes a project either through createProject with a full
 * path or through the dialog's OK button. Each test starts and ends without ./config.ini in the
 * current folder, where the window remembers the location, and collects warnings through an
 * injected information handler instead of message boxes. The folder picker is injected too, so the
 * choose-location button needs no user. The last test races another user who plants links where
 * the project is about to go.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <filesystem>

#include "ide/projects/CreatPro.h"
#include "ide/projects/creatpro_form.h"
#include "tests/support/other_user.h"
#include "tests/support/project_fixture.h"

using namespace projecttest;
using testsupport::readFile;

namespace {

// Removing config.ini first keeps a location remembered by an earlier test from filling in this
// test's window.
class CreatProTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove("./config.ini");
        // Every warning must carry the same title; only its text is kept, in order, for the tests
        // to compare.
        CreatPro::setInformationHandler([this](const QString& title, const QString& text) {
            EXPECT_EQ(title, QString::fromUtf8("警告"));
            warnings << text;
        });
    }
    // Both handlers are reset because the information handler captures this fixture, which is gone
    // once the test ends.
    void TearDown() override {
        CreatPro::setInformationHandler({});
        CreatPro::setFolderPicker({});
        QFile::remove("./config.ini");
    }
    // Values are read from the "pro" group of the same relative config.ini the window writes.
    static QVariant setting(const char* key) {
        QSettings settings("./config.ini", QSettings::IniFormat);
        return settings.value(QString("pro/") + key);
    }
    QStringList warnings;
    testsupport::TempDir dir;
};

}  // namespace

TEST_F(CreatProTest, CreateProjectFromPathWritesTheFirstProjectFile) {
    CreatPro window;
    QStringList received;
    QObject::connect(&window, &CreatPro::creatProData, [&](QString name, QString path) { received << name << path; });
    // The last path element names the project; the missing "games" folder above it is made, and
    // that parent is what gets signalled and saved.
    ASSERT_TRUE(window.createProject(qs(dir.str() + "/games/Demo")));
    EXPECT_EQ(readFile(dir.str() + "/games/Demo/Demo.gmp"),
              R"({"proName":"Demo","file":{"n":["main.js"]},"scene":{}})");
    EXPECT_EQ(readFile(dir.str() + "/games/Demo/main.js"), "");
    EXPECT_EQ(QDir(qs(dir.str() + "/games/Demo")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"Demo.gmp", "main.js"}));
    EXPECT_EQ(received, (QStringList{"Demo", qs(dir.str() + "/games")}));
    EXPECT_EQ(setting("ischeck").toBool(), true);
    EXPECT_EQ(setting("path").toString(), qs(dir.str() + "/games"));
    EXPECT_TRUE(warnings.isEmpty());

    // The same folder again: refused, nothing rewritten.
    EXPECT_FALSE(window.createProject(qs(dir.str() + "/games/Demo")));
}

TEST_F(CreatProTest, CreateProjectRefusals) {
    CreatPro window;
    int emitted = 0;
    QObject::connect(&window, &CreatPro::creatProData, [&] { ++emitted; });
    // An empty path, a trailing slash, a backslash before "..", and a bare ".." are all refused
    // before any folder, signal or setting exists.
    for (const std::string& path :
         {std::string(""), dir.str() + "/games/Demo/", dir.str() + "/a\\..", dir.str() + "/.."})
        EXPECT_FALSE(window.createProject(qs(path))) << path;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "games"));
    EXPECT_EQ(emitted, 0);
    EXPECT_FALSE(QFile::exists("./config.ini"));
}

TEST_F(CreatProTest, CreateProjectWithRelativePathSavesAbsoluteLocation) {
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(qs(dir.str()));
    CreatPro window;
    // A relative name is resolved against the current folder, so the saved location is that folder
    // as an absolute path.
    const bool created = window.createProject("Rel");
    const QString config = QDir::current().filePath("config.ini");
    QSettings settings(config, QSettings::IniFormat);
    const QString saved = settings.value("pro/path").toString();
    // The file is removed and the folder restored before any ASSERT can return early, so a failure
    // cannot leave the process in the temporary folder.
    QFile::remove(config);
    QDir::setCurrent(cwd);
    ASSERT_TRUE(created);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "Rel/Rel.gmp"));
    EXPECT_EQ(saved, qs(dir.str()));
}

TEST_F(CreatProTest, WindowChecksInOrderAndCreates) {
    CreatPro window;
    Ui_CreatPro* form = window.form();
    QStringList received;
    QObject::connect(&window, &CreatPro::creatProData, [&](QString name, QString path) { received << name << path; });
    window.show();

    // The name is checked before the location: the first click warns about the missing name, the
    // second about the missing location.
    window.onbtOkClick();
    form->editName->setText("Demo");
    window.onbtOkClick();
    EXPECT_EQ(warnings, (QStringList{QString::fromUtf8("请填写项目名称"), QString::fromUtf8("请选择项目位置")}));

    CreatPro::setFolderPicker([&] { return qs(dir.str()); });
    form->btxzlj->click();
    EXPECT_EQ(form->editPath->toPlainText(), qs(dir.str()));

    // A name that is not one folder name, or holds a line break, cannot name the project folder.
    warnings.clear();
    for (const char* name : {"a/b", "a\\b", "two\nlines"}) {
        form->editName->setText(QString::fromUtf8(name));
        window.onbtOkClick();
    }
    EXPECT_EQ(warnings, (QStringList{QString::fromUtf8("无法创建文件夹"), QString::fromUtf8("无法创建文件夹"),
                                     QString::fromUtf8("无法创建文件夹")}));
    EXPECT_EQ(QDir(qs(dir.str())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});

    // The name goes into the project file JSON-escaped.
    warnings.clear();
    const QString name = QString::fromUtf8("My \"Game\" 中");
    form->editName->setText(name);
    // With remembering turned off, ischeck is saved as false, but the path is still saved.
    form->checkBox->setChecked(false);
    window.onbtOkClick();
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(readFile(dir.str() + "/My \"Game\" 中/My \"Game\" 中.gmp"),
              R"({"proName":"My \"Game\" 中","file":{"n":["main.js"]},"scene":{}})");
    EXPECT_EQ(received, (QStringList{name, qs(dir.str())}));
    // A successful OK hides the window.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(setting("ischeck").toBool(), false);
    EXPECT_EQ(setting("path").toString(), qs(dir.str()));

    window.onbtOkClick();
    EXPECT_EQ(warnings, QStringList{QString::fromUtf8("工程已存在")});

    // The location comes back at the next start only when it was to be remembered.
    EXPECT_TRUE(CreatPro().form()->editPath->toPlainText().isEmpty());
    form->editName->setText("Second");
    form->checkBox->setChecked(true);
    window.onbtOkClick();
    EXPECT_EQ(CreatPro().form()->editPath->toPlainText(), qs(dir.str()));

    window.clearName();
    EXPECT_TRUE(form->editName->toPlainText().isEmpty());
    // A picker that returns an empty string clears the location field instead of keeping the old
    // path.
    CreatPro::setFolderPicker([] { return QString(); });
    form->btxzlj->click();
    EXPECT_TRUE(form->editPath->toPlainText().isEmpty());
}

// Another user keeps putting a link to the owner's other project where a new project is about to be made, in a
// location everyone may write to: a creation that meets the link is refused, one that meets the free name makes the
// project, and nothing is ever written into the other project.
TEST_F(CreatProTest, ANewProjectIsNeverMadeThroughALinkAnotherUserPutsAtItsName) {
    if (::geteuid() != 0) GTEST_SKIP() << "plays another user, which needs root";
    const std::filesystem::path other = dir.path() / "Other";
    dir.write("Other/a.js", "a();\n");
    // Only its owner may enter the other project, but the test runs as root, so a write through a
    // link would still succeed.
    std::filesystem::permissions(other, std::filesystem::perms::owner_all);
    const std::filesystem::path games = dir.path() / "games";
    std::filesystem::create_directories(games);
    // The games folder is open to everyone, so the other user can put a link at "Game".
    std::filesystem::permissions(games, std::filesystem::perms::all);
    CreatPro window;
    int made = 0, refused = 0;
    {
        testsupport::OtherUserPlanter planter(games, "Game", other, std::chrono::microseconds(200));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (planter.planted() == 0 && std::chrono::steady_clock::now() < until) continue;
        // At least 100 attempts, and more until both outcomes have been seen, all bounded by the
        // 60-second deadline.
        for (int i = 0; (i < 100 || made == 0 || refused == 0) && std::chrono::steady_clock::now() < until; ++i) {
            if (window.createProject(qs((games / "Game").string()))) {
                ++made;
                EXPECT_EQ(readFile(games / "Game/Game.gmp"),
                          R"({"proName":"Game","file":{"n":["main.js"]},"scene":{}})");
                // The made project is removed so the next attempt meets the same contested name.
                std::filesystem::remove_all(games / "Game");
            } else {
                ++refused;
            }
            ASSERT_FALSE(std::filesystem::exists(other / "main.js")) << i;
            ASSERT_FALSE(std::filesystem::exists(other / "Game.gmp")) << i;
        }
    }
    EXPECT_GT(made, 0);
    EXPECT_GT(refused, 0);
}
