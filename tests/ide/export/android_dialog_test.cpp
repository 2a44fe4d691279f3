// The Android export dialog: defaults from the project name and the checks of "开始导出".
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QString>
#include <filesystem>

#include "ide/export/AndroidExportDialog.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Answer {
    int clicks = 0;
    bool isok = false;
    QString folder;
    AndroidReleaseConfig config;
    QStringList boxes, messages;
};

// Presses "开始导出" (or "取消") and records the boxes, messages and the emitted answer.
Answer press(AndroidExportDialog& dialog, bool cancel = false) {
    Answer answer;
    dialogs::setInformationHandler([&](QWidget*, const QString&, const QString& text) { answer.boxes << text; });
    auto c1 = QObject::connect(&dialog, &AndroidExportDialog::btClick,
                               [&](bool isok, const QString& folder, const AndroidReleaseConfig& config) {
                                   ++answer.clicks;
                                   answer.isok = isok;
                                   answer.folder = folder;
                                   answer.config = config;
                               });
    auto c2 = QObject::connect(&dialog, &AndroidExportDialog::sendMsg, [&](const QString& m) { answer.messages << m; });
    cancel ? dialog.btCancleClick() : dialog.btOnClick();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    dialogs::setInformationHandler({});
    return answer;
}

TEST(AndroidExportDialog, DefaultsFromTheProjectName) {
    const struct {
        const char* project;
        const char* package;
    } cases[] = {{"My Game-2", "com.mycompany.mygame2"},
                 {"3D_Demo", "com.mycompany.pkg3d_demo"},
                 {"_tool", "com.mycompany.pkg_tool"},
                 {"游戏", "com.mycompany.mygame"}};
    for (const auto& c : cases) {
        AndroidExportDialog dialog;
        dialog.setDefaults(QString::fromUtf8(c.project), true);
        EXPECT_EQ(dialog.appNameEdit->text(), QString::fromUtf8(c.project));
        EXPECT_EQ(dialog.packageEdit->text(), QString::fromUtf8(c.package));
        EXPECT_EQ(dialog.versionNameEdit->text(), "1.0.0");
        EXPECT_EQ(dialog.versionCodeSpin->value(), 1);
        EXPECT_EQ(dialog.aliasEdit->text(), "release_key");
        EXPECT_TRUE(dialog.iconEdit->text().endsWith("/resource/img/icon.png"));
        EXPECT_TRUE(dialog.portraitRadio->isChecked());
        EXPECT_EQ(dialog.size(), QSize(400, 460));
    }
    AndroidExportDialog debug;
    debug.setDefaults("Demo", false);
    EXPECT_EQ(debug.size(), QSize(400, 160));
    EXPECT_TRUE(debug.packageEdit->isHidden());
    EXPECT_EQ(debug.exportButton->geometry(), QRect(20, 110, 170, 35));
}

// The proposed icon and splash image are shipped beside the IDE: square PNGs that Android's launcher and splash
// screen take as they are.
TEST(AndroidExportDialog, DefaultImagesAreShippedBesideTheIde) {
    appfolder::setPath(QString::fromStdString(fs::path(testsupport::corvexBinary()).parent_path().string()));
    AndroidExportDialog dialog;
    dialog.setDefaults("Demo", true);
    appfolder::setPath(QString());
    const struct {
        QString path;
        int minimum;  // pixels of the largest launcher icon, of the splash icon at the highest density
    } images[] = {{dialog.iconEdit->text(), 192}, {dialog.splashEdit->text(), 1152}};
    for (const auto& image : images) {
        SCOPED_TRACE(image.path.toStdString());
        QImageReader reader(image.path);
        EXPECT_EQ(reader.format(), "png");
        const QImage picture = reader.read();
        ASSERT_FALSE(picture.isNull()) << reader.errorString().toStdString();
        EXPECT_EQ(picture.width(), picture.height());
        EXPECT_GE(picture.width(), image.minimum);
    }
}

TEST(AndroidExportDialog, ExportChecksInOrder) {
    struct Case {
        const char* name;
        const char* app;
        const char* package;
        const char* keystore;
        const char* password;
        const char* box;  // "" when accepted
    };
    const Case cases[] = {
        {"blank name", "   ", "com.example", "k.jks", "123456", "应用名称不能为空！"},
        {"name with !", "Game!", "com.example", "k.jks", "123456", "应用名称包含非法字符！"},
        {"name with .", "Game.1", "com.example", "k.jks", "123456", "应用名称包含非法字符！"},
        {"empty package", "Game", "  ", "k.jks", "123456", "应用包名不能为空！"},
        {"one segment", "Game", "myapp", "k.jks", "123456", "应用包名格式不合法"},
        {"digit segment", "Game", "com.1app", "k.jks", "123456", "应用包名格式不合法"},
        {"underscore segment", "Game", "com._app", "k.jks", "123456", "应用包名格式不合法"},
        {"no keystore", "Game", "com.example", "", "123456", "请配置文件有效的签名文件并输入正确的密码！"},
        {"five characters", "Game", "com.example", "k.jks", "12345", "请配置文件有效的签名文件并输入正确的密码！"},
        {"accepted", "My Game-2", " com.example ", "/nowhere/k.jks", " 2 45 ", ""},
        {"chinese name", "游戏 一", "com.example", "k.jks", "123456", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AndroidExportDialog dialog;
        dialog.exportDirectory = "/exports";
        dialog.setDefaults("Demo", true);
        dialog.appNameEdit->setText(QString::fromUtf8(c.app));
        dialog.packageEdit->setText(QString::fromUtf8(c.package));
        dialog.keystoreEdit->setText(QString::fromUtf8(c.keystore));
        dialog.passwordEdit->setText(QString::fromUtf8(c.password));
        dialog.iconEdit->setText("/nowhere/icon.png");
        dialog.landscapeRadio->setChecked(true);
        const Answer answer = press(dialog);
        if (*c.box) {
            ASSERT_EQ(answer.boxes.size(), 1);
            EXPECT_TRUE(answer.boxes[0].startsWith(QString::fromUtf8(c.box))) << answer.boxes[0].toStdString();
            EXPECT_EQ(answer.clicks, 0);
            continue;
        }
        EXPECT_TRUE(answer.boxes.isEmpty());
        ASSERT_EQ(answer.clicks, 1);
        EXPECT_TRUE(answer.isok);
        EXPECT_EQ(answer.folder, "/exports");
        EXPECT_EQ(answer.config.appName, QString::fromUtf8(c.app).trimmed());
        EXPECT_EQ(answer.config.packageName, "com.example");
        EXPECT_EQ(answer.config.keyPassword, QString::fromUtf8(c.password));  // never trimmed
        EXPECT_EQ(answer.config.orientation, "landscape");
        EXPECT_EQ(answer.config.iconPath, "/nowhere/icon.png");
        EXPECT_TRUE(answer.messages.contains("apk：没有发现游戏图标文件（.png格式），使用默认图"));
    }
}

TEST(AndroidExportDialog, DebugModeAndCancel) {
    AndroidExportDialog dialog;
    dialog.setDefaults("Demo", false);
    dialog.packageEdit->setText("bad");
    dialog.passwordEdit->setText("x");
    dialog.keystoreEdit->setText("k.jks");
    const Answer ok = press(dialog);
    ASSERT_EQ(ok.clicks, 1);
    EXPECT_EQ(ok.config.packageName, "com.example.myapp");
    EXPECT_EQ(ok.config.versionName, "1.0.0");
    EXPECT_EQ(ok.config.versionCode, 1);
    EXPECT_TRUE(ok.config.keystorePath.isEmpty() && ok.config.keyPassword.isEmpty() && ok.config.iconPath.isEmpty());
    EXPECT_EQ(ok.config.orientation, "portrait");

    const Answer cancelled = press(dialog, true);
    ASSERT_EQ(cancelled.clicks, 1);
    EXPECT_FALSE(cancelled.isok);
    EXPECT_TRUE(cancelled.folder.isEmpty());
    EXPECT_EQ(cancelled.config.versionCode, 0);
}

TEST(AndroidExportDialog, CreatesAKeystoreWithKeytoolAndKeepsAnOldOne) {
    testsupport::TempDir dir;
    const std::filesystem::path keystore = dir.write("new.jks", "old keystore");
    dir.write("new.jks.bak", "older backup");
    AndroidExportDialog dialog;
    dialog.setDefaults("Demo", true);
    dialog.appNameEdit->setText("Demo, Inc");  // the comma stays inside the common name
    dialog.passwordEdit->setText("pass word");
    QStringList boxes;
    dialogs::setInformationHandler(
        [&](QWidget*, const QString& title, const QString& text) { boxes << title + "/" + text; });
    dialogs::setSaveFileHandler(
        [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(keystore.string()); });
    dialog.onBtnCreateKeystoreClicked();
    EXPECT_FALSE(dialog.isEnabled());
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return !boxes.isEmpty();
        },
        std::chrono::milliseconds(30000)));
    dialogs::setInformationHandler({});
    dialogs::setSaveFileHandler({});
    ASSERT_EQ(boxes, QStringList{"成功/正式签名证书 (.jks) 自动生成并应用成功！"});
    EXPECT_TRUE(dialog.isEnabled());
    EXPECT_EQ(dialog.keystoreEdit->text().toStdString(), keystore.string());
    EXPECT_EQ(testsupport::readFile(keystore.string() + ".bak"), "older backup");
    EXPECT_EQ(testsupport::readFile(keystore.string() + ".bak.1"), "old keystore");

    testsupport::ProcessOptions options;
    options.env = {{"P", "pass word"}};
    const auto list = testsupport::runProcess(
        {"keytool", "-list", "-v", "-keystore", keystore.string(), "-storepass:env", "P"}, options);
    EXPECT_NE(list.out.find("Alias name: release_key"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("Owner: CN=\"Demo, Inc\", OU=CraftUnit, O=IZorvan, L=SZ, ST=GD, C=CN"), std::string::npos)
        << list.out;
}

}  // namespace
