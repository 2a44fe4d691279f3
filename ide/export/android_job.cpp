// The Android build job of the export worker: Cordova project, config.xml, web content, platform, Gradle build and
// the package copied into the export folder.
#include "ide/export/android_job.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

#include "ide/export/Daochugongcheng.h"
#include "ide/export/android_process.h"
#include "ide/projects/file_operations.h"

namespace {

QString readUtf8(const QString& path, bool* ok = nullptr) {
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok) *ok = opened;
    return opened ? QString::fromUtf8(file.readAll()) : QString();
}

bool writeUtf8(const QString& path, const QString& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = text.toUtf8();
    return file.write(bytes) == bytes.size();
}

bool waitFor(AndroidToolProcess& process, int limitMs) {
    return process.waitForFinished(limitMs) || process.state() == QProcess::NotRunning;
}

}  // namespace

QString xmlEscaped(const QString& text) {
    return text.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&apos;"));
}

QString configInsertion(const QString& orientation, bool iconCopied, bool splashCopied, const QString& iconPath) {
    static const char* const kPreferences[] = {
        "Fullscreen\" value=\"true",
        "AutoHideSplashScreen\" value=\"true",
        "SplashScreenDelay\" value=\"3500",
        "FadeSplashScreen\" value=\"true",
        "FadeSplashScreenDuration\" value=\"500",
        "MediaPlaybackRequiresUserGesture\" value=\"false",
        "AndroidWindowSplashScreenBackground\" value=\"#d6d6d6",
        "SplashScreenBackgroundColor\" value=\"#d6d6d6",
        "android-hardwareAccelerated\" value=\"true",
        "EnableViewportScale\" value=\"false",
        "android-targetSdkVersion\" value=\"33",
    };
    QString text =
        QStringLiteral("    <preference name=\"Orientation\" value=\"%1\" />\n").arg(xmlEscaped(orientation));
    for (const char* preference : kPreferences)
        text += QStringLiteral("    <preference name=\"%1\" />\n").arg(QString::fromLatin1(preference));
    if (iconCopied) text += QStringLiteral("    <icon src=\"my_custom_icon.png\" />\n");
    const QString splash = QStringLiteral("my_splash_icon.png");
    if (splashCopied) {
        text += QStringLiteral("    <preference name=\"AndroidWindowSplashScreenAnimatedIcon\" value=\"%1\" />\n")
                    .arg(splash);
        text += QStringLiteral("    <splash src=\"%1\" />\n").arg(splash);
        text += QStringLiteral("    <platform name=\"android\">\n");
        for (const char* folder : {"drawable-nodpi", "drawable-land-nodpi", "drawable-port-nodpi"})
            text += QStringLiteral("        <resource-file src=\"%1\" target=\"app/src/main/res/%2/splash.png\" />\n")
                        .arg(splash, QString::fromLatin1(folder));
        text += QStringLiteral("    </platform>\n");
    } else if (!iconPath.isEmpty()) {
        text += QStringLiteral("    <preference name=\"AndroidWindowSplashScreenAnimatedIcon\" value=\"%1\" />\n")
                    .arg(xmlEscaped(QDir::fromNativeSeparators(iconPath)));
    }
    return text + QStringLiteral(" </widget>");
}

QString gradleProperties(bool offline, bool release, int versionCode, const QString& versionName) {
    QString text = QStringLiteral(
        "org.gradle.native=false\norg.gradle.vfs.watch=false\norg.gradle.daemon=false\nandroid.useAndroidX=true\n"
        "android.enableJetifier=true\ncdvCompileSdkVersion=36\ncdvTargetSdkVersion=36\ncdvMinSdkVersion=24\n"
        "cdvBuildMultipleApks=false\nandroid.ndk.abiFilters=arm64-v8a,armeabi-v7a\n");
    if (offline) text += QStringLiteral("org.gradle.offline=true\n");
    if (release) {
        text += QStringLiteral("cdvVersionCode=%1\n").arg(versionCode);
        text += QStringLiteral("cdvVersionName=%1\n").arg(versionName);
    }
    return text;
}

QString manifestWithOrientation(const QString& manifest, const QString& orientation) {
    const QString target = QStringLiteral("android:screenOrientation=\"%1\"").arg(orientation);
    QString text = manifest;
    for (const char* current : {"portrait", "landscape", "unspecified"}) {
        const QString from = QStringLiteral("android:screenOrientation=\"%1\"").arg(QString::fromLatin1(current));
        if (text.contains(from)) return text.replace(from, target);
    }
    return text;
}

void Daochugongcheng::runAndroid() {
    busy = true;
    emit sendMsg(QStringLiteral("apk：正在初始化安卓开发环境，请稍候..."));
    const QString apps = appsFolder();
    const QString env = QDir::fromNativeSeparators(QFileInfo(apps + "/CreateAndroid").absoluteFilePath());
    const QString jdk = env + "/jdk";
    const QString sdk = env + "/android-sdk";
    const QString node = env + "/PortableNode";
    const QString npmGlobal = node + "/npm-global";
    // "npm install -g --prefix" puts the command in bin/, a plain "npm install --prefix" in node_modules/.bin/.
    const QString localCordova = npmGlobal + "/node_modules/.bin/cordova";
    const QString cordova = !QFileInfo(npmGlobal + "/bin/cordova").isFile() && QFileInfo(localCordova).isFile()
                                ? localCordova
                                : npmGlobal + "/bin/cordova";
    const QString localGradle = env + "/gradle/bin/gradle";
    const QString gradleHome = env + "/.gradle_data";
    const QString flag = env + (release ? "/.release_success_flag" : "/.debug_success_flag");
    const QString project = env + "/MyApp";
    const QString config = project + "/config.xml";
    const QString platform = project + "/platforms/android";
    const QString manifest = platform + "/app/src/main/AndroidManifest.xml";
    const QString password = keyPassword;

    bool offline = false;
    if (!QFileInfo(gradleHome).isDir()) {
        emit sendMsg(QStringLiteral("apk：首次运行时，下载安卓环境需几分钟，耐心等待..."));
        emit sendMsg(QStringLiteral("apk：首次运行时，如有问题，点击“构建->安卓应用”，再次打包"));
        emit sendMsg(QStringLiteral("apk：首次运行时，还有问题，点击“帮助->更新安装打包环境”，再次打包"));
    } else {
        offline = QFileInfo(flag).isFile();
    }

    QProcessEnvironment environment =
        androidToolEnvironment({jdk + "/bin", node + "/bin", node, npmGlobal + "/bin", npmGlobal + "/node_modules/.bin",
                                env + "/gradle/bin", sdk + "/platform-tools"});
    environment.insert(QStringLiteral("JAVA_HOME"), jdk);
    environment.insert(QStringLiteral("ANDROID_HOME"), sdk);
    environment.insert(QStringLiteral("ANDROID_SDK_ROOT"), sdk);
    environment.insert(QStringLiteral("GRADLE_USER_HOME"), gradleHome);
    environment.insert(QStringLiteral("npm_config_cache"), node + "/npm-cache");
    environment.insert(QStringLiteral("CI"), QStringLiteral("true"));
    environment.insert(QStringLiteral("CORDOVA_TELEMETRY_OFF"), QStringLiteral("1"));
    environment.insert(QStringLiteral("JAVA_TOOL_OPTIONS"), QStringLiteral("-Dfile.encoding=UTF-8"));
    environment.insert(QStringLiteral("GRADLE_OPTS"),
                       QStringLiteral("-Dorg.gradle.native=false -Dorg.gradle.vfs.watch=false "
                                      "-Dorg.gradle.daemon=false -Dfile.encoding=UTF-8"));

    AndroidToolProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(env);
    process.setStandardInputFile(QProcess::nullDevice());
    connect(
        &process, &QProcess::readyReadStandardOutput, this,
        [this, &process, password] {
            const QString text = toolOutputText(process.readAllStandardOutput(), password);
            qDebug().noquote() << text;
            emit sendMsg(text);
        },
        Qt::DirectConnection);
    connect(
        &process, &QProcess::readyReadStandardError, this,
        [this, &process, password] {
            const QString text = toolOutputText(process.readAllStandardError(), password);
            qDebug().noquote() << "Error:" << text;
            emit sendMsg(text);
        },
        Qt::DirectConnection);
    // Set when the latest start found no program to run.
    bool startFailed = false;
    connect(
        &process, &QProcess::errorOccurred, this,
        [&startFailed](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) startFailed = true;
        },
        Qt::DirectConnection);
    auto fail = [this] {
        release = false;
        busy = false;
        emit runend(false);
    };

    emit sendMsg(QStringLiteral("apk：清理安卓工程"));
    if (QFileInfo::exists(project) || QFileInfo(project).isSymLink()) removeDirectoryTree(project);

    emit sendMsg(QStringLiteral("apk：cordova创建安卓工程"));
    const QString id = release ? packageName : QStringLiteral("com.example.myapp");
    process.start(cordova,
                  {QStringLiteral("create"), QStringLiteral("MyApp"), id, appName, QStringLiteral("--noprompt")});
    if (!waitFor(process, createTimeoutMs)) {
        qDebug() << "Build Timeout or Hang!";
        process.killGroup();
        emit sendMsg(QStringLiteral("apk：cordova创建安卓工程超时"));
        return fail();
    }
    if (startFailed) {
        // Nothing of the environment can work without its Cordova.
        emit sendMsg(QStringLiteral("apk：无法启动 cordova，请检查安卓打包环境：") + cordova);
        return fail();
    }

    const QString orient = orientation.isEmpty() ? QStringLiteral("landscape") : orientation;
    const QString label = orient == QLatin1String("portrait") ? QStringLiteral("竖屏") : QStringLiteral("横屏");
    emit sendMsg(QStringLiteral("apk：正在配置安卓工程属性，自适应为 [%1] 模式").arg(label));
    bool configOpened = false;
    const QString configText = readUtf8(config, &configOpened);
    if (configOpened && !configText.contains(QLatin1String("<preference name=\"Orientation\""))) {
        emit sendMsg(QStringLiteral("apk：正在独立配置应用桌面图标与高清启动页..."));
        const QString iconCopy = project + "/my_custom_icon.png";
        const QString splashCopy = project + "/my_splash_icon.png";
        QFile::remove(iconCopy);
        const bool iconCopied = !iconPath.isEmpty() && QFileInfo(iconPath).isFile() && QFile::copy(iconPath, iconCopy);
        if (!iconCopied) emit sendMsg(QStringLiteral("apk：没有发现应用图标，用默认图标"));
        QFile::remove(splashCopy);
        const QString splashSource = !splashPath.isEmpty() && QFileInfo(splashPath).isFile() ? splashPath : iconPath;
        const bool splashCopied =
            !splashSource.isEmpty() && QFileInfo(splashSource).isFile() && QFile::copy(splashSource, splashCopy);
        if (!splashCopied) emit sendMsg(QStringLiteral("apk：没有发现启动图片，用默认启动图片"));
        QString text = configText;
        text.replace(QLatin1String("</widget>"), configInsertion(orient, iconCopied, splashCopied, iconPath));
        writeUtf8(config, text);
    }

    emit sendMsg(QStringLiteral("apk：创建网页Web工程，拷贝到安卓工程中"));
    if (!runAndroid_MoveWebToMyAppWWW()) return fail();

    emit sendMsg(QStringLiteral("apk:cordova添加安卓工程"));
    process.setWorkingDirectory(project);
    process.start(cordova, {QStringLiteral("platform"), QStringLiteral("add"), QStringLiteral("android"),
                            QStringLiteral("--noprompt")});
    if (!waitFor(process, platformTimeoutMs)) {
        qDebug() << "Build Timeout or Hang!";
        process.killGroup();
        emit sendMsg(QStringLiteral("apk：cordova添加安卓工程失败"));
        return fail();
    }

    emit sendMsg(QStringLiteral("apk：设置安卓工程，SDK版本:36, 64位(arm64-v8a)"));
    QDir().mkpath(platform);
    writeUtf8(platform + "/gradle.properties", gradleProperties(offline, release, versionCode, versionName));

    emit sendMsg(QStringLiteral("apk：正在对安卓底层清单文件 AndroidManifest.xml 进行 [%1] 方向的设置...").arg(label));
    bool manifestOpened = false;
    const QString manifestText = readUtf8(manifest, &manifestOpened);
    if (manifestOpened) {
        writeUtf8(manifest, manifestWithOrientation(manifestText, orient));
        qDebug().noquote() << QStringLiteral("AndroidManifest.xml 已经成功锁定为目标方向：") << orient;
    }

    emit sendMsg(QStringLiteral("apk：开始打包，需要几分钟，打包中..."));
    process.readAllStandardOutput();
    process.readAllStandardError();

    // Signing passwords go through the environment or a private file, never on a command line.
    QProcessEnvironment buildEnvironment = environment;
    QStringList arguments;
    QString buildConfig;
    const QString keystore = QDir::fromNativeSeparators(keystorePath);
    const bool useGradle = QFileInfo(localGradle).isFile();
    if (useGradle) {
        process.setWorkingDirectory(platform);
        if (release) {
            arguments << QStringLiteral("assembleRelease") << QStringLiteral("--no-daemon")
                      << QStringLiteral("-Pandroid.injected.signing.store.file=") + keystore
                      << QStringLiteral("-Pandroid.injected.signing.key.alias=") + keyAlias;
            buildEnvironment.insert(QStringLiteral("ORG_GRADLE_PROJECT_android.injected.signing.store.password"),
                                    password);
            buildEnvironment.insert(QStringLiteral("ORG_GRADLE_PROJECT_android.injected.signing.key.password"),
                                    password);
        } else {
            arguments << QStringLiteral("assembleDebug") << QStringLiteral("--no-daemon");
        }
        qDebug().noquote() << QStringLiteral("检测到本地已解压环境，正在使用本地 Gradle 直驱编译...");
    } else {
        process.setWorkingDirectory(project);
        if (release) {
            buildConfig = project + "/.signing.json";
            QFile file(buildConfig);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                const QJsonObject signing{{"keystore", keystore},
                                          {"storePassword", password},
                                          {"alias", keyAlias},
                                          {"password", password},
                                          {"packageType", "apk"}};
                const QJsonObject root{{"android", QJsonObject{{"release", signing}}}};
                file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
            }
            arguments << QStringLiteral("build") << QStringLiteral("android") << QStringLiteral("--release")
                      << QStringLiteral("--device") << QStringLiteral("--noprompt")
                      << QStringLiteral("--gradleVersion=8.14.2") << QStringLiteral("--buildConfig=") + buildConfig
                      << QStringLiteral("--") << QStringLiteral("--no-daemon");
        } else {
            arguments << QStringLiteral("build") << QStringLiteral("android") << QStringLiteral("--device")
                      << QStringLiteral("--noprompt") << QStringLiteral("--gradleVersion=8.14.2")
                      << QStringLiteral("--") << QStringLiteral("--no-daemon");
        }
    }
    if (offline) arguments << QStringLiteral("--offline");
    process.setProcessEnvironment(buildEnvironment);
    startFailed = false;
    process.start(useGradle ? localGradle : cordova, arguments);
    const bool finished = waitFor(process, buildTimeoutMs);
    if (!buildConfig.isEmpty()) QFile::remove(buildConfig);
    bool ok = false;
    if (startFailed) {
        emit sendMsg(QStringLiteral("apk：无法启动打包工具：") + (useGradle ? localGradle : cordova));
    } else if (!finished) {
        qDebug() << "Build Timeout at Step D!";
        process.killGroup();
        emit sendMsg(QStringLiteral("apk：开始打包超时"));
    } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qDebug() << "Build Failed with exit code:" << process.exitCode();
        emit sendMsg(QStringLiteral("apk：打包失败，退出码 %1").arg(process.exitCode()));
    } else {
        QFile flagFile(flag);
        if (flagFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) flagFile.write("success");
        flagFile.close();
        ok = runAndroid_MoveApkToCreateAndroid();
    }
    release = false;
    busy = false;
    emit runend(ok);
}
