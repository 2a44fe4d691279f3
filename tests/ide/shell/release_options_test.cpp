/*
 * Tests checkAndroidOptions and storePassword. checkAndroidOptions refuses bad app names, fills
 * defaults and repairs package names into an AndroidReleaseConfig, reporting through Qt's message
 * handler; storePassword chooses the keystore password. A scoped handler collects each logged
 * line, so the tests can check the exact messages and that no password appears in them.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "ide/shell/release_options.h"

namespace {

// Global, because a Qt message handler is a plain function pointer with no place for context.
QStringList captured;
void capture(QtMsgType, const QMessageLogContext&, const QString& text) {
    captured << text;
}

struct Captured {
    // Clearing before installing limits `captured` to messages logged while this object lives; the
    // destructor puts back the handler that was active before.
    Captured() {
        captured.clear();
        previous = qInstallMessageHandler(capture);
    }
    ~Captured() { qInstallMessageHandler(previous); }
    QtMessageHandler previous;
};

const char* const kBadPackage = "检测到应用包名格式不合法:";
const char* const kRepaired = "-> 已自动修复包名为合法的 Cordova 规范格式:";

TEST(ReleaseOptions, DefaultsNameRuleAndPackageRepair) {
    const struct {
        const char* project;
        const char* name;
        const char* pkg;
        bool accepted;
        const char* appName;
        const char* packageName;
        bool repaired;
    } cases[] = {
        {"MyGame", "", "", true, "MyGame", "com.mycompany.mygame", false},
        {"My-Game 2", "", "", true, "My-Game 2", "com.mycompany.mygame2", false},
        {"2048", "", "", true, "2048", "com.mycompany.pkg2048", true},
        {"飞机大战", "", "", true, "飞机大战", "com.mycompany.mygame", false},
        {"Demo", "", "com.Example.App", true, "Demo", "com.Example.App", false},
        {"Demo", "", "com.3d.app", true, "Demo", "com.pkg3d.app", true},
        {"Demo", "", "MyApp", true, "Demo", "com.mycompany.myapp", true},
        {"Demo", "", "com.example.", true, "Demo", "com.mycompany.comexample", true},
        {"Demo", "", ".app", true, "Demo", "p.app", true},
        {"Demo", "", "com..app", true, "Demo", "com.p.app", true},
        {"Demo", "", "com.my-app.x_1", true, "Demo", "com.myapp.x_1", true},
        {"Demo", "", "com._x.y", true, "Demo", "com.pkg_x.y", true},
        {"Demo", "Tab\tand 中文_-", "", true, "Tab\tand 中文_-", "com.mycompany.demo", false},
        {"Demo", "a/b", "", false, nullptr, nullptr, false},
        {"Demo", "émoji", "", false, nullptr, nullptr, false},
        {"", "", "", false, nullptr, nullptr, false},
    };
    // Derived package names lower-case the project name and drop other characters ("My-Game 2"
    // gives mygame2). A segment starting with a digit or underscore gets "pkg" ("3d" gives pkg3d),
    // and an empty segment becomes "p". A lone segment moves under com.mycompany. A project name
    // with no ASCII letters falls back to mygame without a repair message.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.project) + " / " + c.name + " / " + c.pkg);
        Captured log;
        AndroidReleaseConfig config;
        // The order is project, name, package, version name, version code, keystore, alias,
        // password, icon, splash; the last flag chooses landscape when true.
        const bool accepted = checkAndroidOptions(QString::fromUtf8(c.project), QString::fromUtf8(c.name),
                                                  QString::fromUtf8(c.pkg), "", -1, "", "", "", "", "", config, true);
        EXPECT_EQ(accepted, c.accepted);
        // A refused name logs exactly one line.
        if (!c.accepted) {
            ASSERT_EQ(captured.size(), 1);
            EXPECT_TRUE(captured.at(0).startsWith(QStringLiteral("提示: 应用名称")));
            continue;
        }
        EXPECT_EQ(config.appName, QString::fromUtf8(c.appName));
        EXPECT_EQ(config.packageName, QString::fromUtf8(c.packageName));
        if (c.repaired) {
            ASSERT_EQ(captured.size(), 2);
            EXPECT_EQ(captured.at(0), QString::fromUtf8(kBadPackage) + " \"" +
                                          QString::fromUtf8(c.pkg[0] ? c.pkg : "com.mycompany.2048") + "\"");
            EXPECT_EQ(captured.at(1), QString::fromUtf8(kRepaired) + " \"" + QString::fromUtf8(c.packageName) + "\"");
        } else {
            EXPECT_TRUE(captured.isEmpty());
        }
    }
    Captured log;
    AndroidReleaseConfig empty;
    // All-empty input gets its own single message.
    EXPECT_FALSE(checkAndroidOptions("", "", "", "", -1, "", "", "", "", "", empty, true));
    EXPECT_EQ(captured, QStringList{QStringLiteral("提示: 应用名称和包名不能为空！")});
}

TEST(ReleaseOptions, OtherFieldsAreCopiedAndTheCodeDefaultsOnlyWhenAbsent) {
    AndroidReleaseConfig config;
    ASSERT_TRUE(checkAndroidOptions("Demo", "", "", "", -1, "", "", "", "", "", config, true));
    EXPECT_EQ(config.versionName, "1.0.0");
    EXPECT_EQ(config.versionCode, 1);
    EXPECT_EQ(config.orientation, "landscape");

    ASSERT_TRUE(
        checkAndroidOptions("Demo", "", "", "2.1", 0, "/k.jks", "key", "pw", "/i.png", "/s.png", config, false));
    EXPECT_EQ(config.versionName, "2.1");
    // Only -1 stands for an absent code, so 0 is kept as given instead of becoming 1.
    EXPECT_EQ(config.versionCode, 0);
    EXPECT_EQ(config.keystorePath, "/k.jks");
    EXPECT_EQ(config.keyAlias, "key");
    EXPECT_EQ(config.keyPassword, "pw");
    EXPECT_EQ(config.iconPath, "/i.png");
    EXPECT_EQ(config.splashPath, "/s.png");
    EXPECT_EQ(config.orientation, "portrait");
}

TEST(ReleaseOptions, PasswordComesFromTheOptionOrTheEnvironmentAndIsNeverLogged) {
    // The environment is read at each call, and a non-empty option wins over it.
    qunsetenv("TRENVIO_STOREPASS");
    EXPECT_EQ(storePassword(""), "");
    qputenv("TRENVIO_STOREPASS", "from-env");
    EXPECT_EQ(storePassword(""), "from-env");
    EXPECT_EQ(storePassword("from-option"), "from-option");
    qunsetenv("TRENVIO_STOREPASS");

    // Every message path: refused name, repaired package, plain success.
    Captured log;
    for (const char* name : {"bad/name", "Good"}) {
        AndroidReleaseConfig config;
        // "bad/name" takes the refusal path and "Good" the repair path for "9bad", so every
        // message kind is logged with the password present in the input.
        checkAndroidOptions("Demo", name, "9bad", "", -1, "", "", "s3cret-pw", "", "", config, true);
    }
    ASSERT_FALSE(captured.isEmpty());
    for (const QString& line : captured) EXPECT_FALSE(line.contains("s3cret-pw")) << line.toStdString();
}

}  // namespace
