// The Android build job of the export worker: Cordova project, config.xml, web content, platform, Gradle build and
// the package copied into the export folder.
#include "ide/export/android_job.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QThread>

#include "formats/project/text_file.h"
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
    return textfile::writeAtomically(path, text.toUtf8());
}

// Writes `bytes` to `path` through a new owner-only file renamed over it: no other user can have the file open from
// before, and it is never readable to them, not even for a moment.
bool writePrivateFile(const QString& path, const QByteArray& bytes) {
    const QByteArray target = QFile::encodeName(path);
    const QByteArray made = target + ".new";
    ::unlink(made.constData());
    const int fd = ::open(made.constData(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool written = true;
    for (qint64 done = 0; written && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n == 0 || errno != EINTR)
            written = false;
    }
    written = ::close(fd) == 0 && written;
    if (written && ::rename(made.constData(), target.constData()) == 0) return true;
    ::unlink(made.constData());
    return false;
}

// `value` as a Java properties file holds it, read back exactly: backslashes, line breaks, separators, comment marks
// and a leading blank escaped, everything outside printable ASCII as \uXXXX.
QString propertiesValue(const QString& value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\f':
                out += QStringLiteral("\\f");
                break;
            case '=':
            case ':':
            case '#':
            case '!':
                out += QLatin1Char('\\') + c;
                break;
            case ' ':
                // Leading blanks are dropped by the reader unless escaped; the rest are kept.
                out += i == 0 ? QStringLiteral("\\ ") : QStringLiteral(" ");
                break;
            default:
                // Properties files are read as ISO 8859-1: everything else as \uXXXX, one per UTF-16 unit.
                if (c.unicode() < 0x20 || c.unicode() > 0x7e)
                    out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
                else
                    out += c;
        }
    }
    return out;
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

namespace {

// Where the Android environment keeps its tools, their caches and the Cordova project.
struct AndroidPaths {
    AndroidPaths(const QString& apps, bool release) {
        env = QDir::fromNativeSeparators(QFileInfo(apps + "/CreateAndroid").absoluteFilePath());
        jdk = env + "/jdk";
        sdk = env + "/android-sdk";
        node = env + "/PortableNode";
        npmGlobal = node + "/npm-global";
        // "npm install -g --prefix" puts the command in bin/, a plain "npm install --prefix" in node_modules/.bin/.
        const QString localCordova = npmGlobal + "/node_modules/.bin/cordova";
        cordova = !QFileInfo(npmGlobal + "/bin/cordova").isFile() && QFileInfo(localCordova).isFile()
                      ? localCordova
                      : npmGlobal + "/bin/cordova";
        localGradle = env + "/gradle/bin/gradle";
        gradleHome = env + "/.gradle_data";
        flag = env + (release ? "/.release_success_flag" : "/.debug_success_flag");
        project = env + "/MyApp";
        config = project + "/config.xml";
        platform = project + "/platforms/android";
        manifest = platform + "/app/src/main/AndroidManifest.xml";
    }

    QString env, jdk, sdk, node, npmGlobal, cordova, localGradle, gradleHome, flag, project, config, platform, manifest;
};

// One Android build on the worker's thread. Each step that can fail returns false after its error line.
class AndroidBuild {
public:
    AndroidBuild(Daochugongcheng& worker, const QString& apps)
        : worker(worker), paths(apps, worker.release), password(worker.keyPassword) {}

    bool run() {
        checkGradleCache();
        prepareProcess();
        if (!createProject()) return false;
        if (!configureProject() || !copyWebContent() || !addPlatform() || !configurePlatform()) return false;
        return buildPackage();
    }

private:
    void say(const QString& line) { emit worker.sendMsg(line); }

    // Writes a file of the project; false after the error line when it cannot be written whole.
    bool writeProjectFile(const QString& path, const QString& text) {
        if (writeUtf8(path, text)) return true;
        say(QStringLiteral("apk：无法写入文件：") + QDir::toNativeSeparators(path));
        return false;
    }

    // A first run says how long it takes; later runs go offline once a build of the same kind succeeded.
    void checkGradleCache() {
        if (!QFileInfo(paths.gradleHome).isDir()) {
            say(QStringLiteral("apk：首次运行时，下载安卓环境需几分钟，耐心等待..."));
            say(QStringLiteral("apk：首次运行时，如有问题，点击“构建->安卓应用”，再次打包"));
            say(QStringLiteral("apk：首次运行时，还有问题，点击“帮助->更新安装打包环境”，再次打包"));
        } else {
            offline = QFileInfo(paths.flag).isFile();
        }
    }

    // The tools' environment, and their output forwarded with the password masked.
    void prepareProcess() {
        const QString& node = paths.node;
        environment = androidToolEnvironment({paths.jdk + "/bin", node + "/bin", node, paths.npmGlobal + "/bin",
                                              paths.npmGlobal + "/node_modules/.bin", paths.env + "/gradle/bin",
                                              paths.sdk + "/platform-tools"});
        environment.insert(QStringLiteral("JAVA_HOME"), paths.jdk);
        environment.insert(QStringLiteral("ANDROID_HOME"), paths.sdk);
        environment.insert(QStringLiteral("ANDROID_SDK_ROOT"), paths.sdk);
        environment.insert(QStringLiteral("GRADLE_USER_HOME"), paths.gradleHome);
        environment.insert(QStringLiteral("npm_config_cache"), node + "/npm-cache");
        environment.insert(QStringLiteral("CI"), QStringLiteral("true"));
        environment.insert(QStringLiteral("CORDOVA_TELEMETRY_OFF"), QStringLiteral("1"));
        environment.insert(QStringLiteral("JAVA_TOOL_OPTIONS"), QStringLiteral("-Dfile.encoding=UTF-8"));
        environment.insert(QStringLiteral("GRADLE_OPTS"),
                           QStringLiteral("-Dorg.gradle.native=false -Dorg.gradle.vfs.watch=false "
                                          "-Dorg.gradle.daemon=false -Dfile.encoding=UTF-8"));

        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(paths.env);
        process.setStandardInputFile(QProcess::nullDevice());
        QObject::connect(
            &process, &QProcess::readyReadStandardOutput, &worker,
            [this] {
                const QString text = toolOutputText(process.readAllStandardOutput(), password);
                qDebug().noquote() << text;
                say(text);
            },
            Qt::DirectConnection);
        QObject::connect(
            &process, &QProcess::readyReadStandardError, &worker,
            [this] {
                const QString text = toolOutputText(process.readAllStandardError(), password);
                qDebug().noquote() << "Error:" << text;
                say(text);
            },
            Qt::DirectConnection);
        QObject::connect(
            &process, &QProcess::errorOccurred, &worker,
            [this](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart) startFailed = true;
            },
            Qt::DirectConnection);
    }

    // A fresh Cordova project in place of the last one.
    bool createProject() {
        say(QStringLiteral("apk：清理安卓工程"));
        if (QFileInfo::exists(paths.project) || QFileInfo(paths.project).isSymLink())
            removeDirectoryTree(paths.project);

        say(QStringLiteral("apk：cordova创建安卓工程"));
        const QString id = worker.release ? worker.packageName : QStringLiteral("com.example.myapp");
        process.start(paths.cordova, {QStringLiteral("create"), QStringLiteral("MyApp"), id, worker.appName,
                                      QStringLiteral("--noprompt")});
        if (!waitFor(process, worker.createTimeoutMs)) {
            qDebug() << "Build Timeout or Hang!";
            process.killGroup();
            say(QStringLiteral("apk：cordova创建安卓工程超时"));
            return false;
        }
        if (startFailed) {
            // Nothing of the environment can work without its Cordova.
            say(QStringLiteral("apk：无法启动 cordova，请检查安卓打包环境：") + paths.cordova);
            return false;
        }
        return true;
    }

    // config.xml: orientation, preferences, icon and splash image (once per project).
    bool configureProject() {
        orientation = worker.orientation.isEmpty() ? QStringLiteral("landscape") : worker.orientation;
        orientationLabel = orientation == QLatin1String("portrait") ? QStringLiteral("竖屏") : QStringLiteral("横屏");
        say(QStringLiteral("apk：正在配置安卓工程属性，自适应为 [%1] 模式").arg(orientationLabel));
        bool configOpened = false;
        const QString configText = readUtf8(paths.config, &configOpened);
        if (!configOpened || configText.contains(QLatin1String("<preference name=\"Orientation\""))) return true;
        say(QStringLiteral("apk：正在独立配置应用桌面图标与高清启动页..."));
        const QString& iconPath = worker.iconPath;
        const QString& splashPath = worker.splashPath;
        const QString iconCopy = paths.project + "/my_custom_icon.png";
        const QString splashCopy = paths.project + "/my_splash_icon.png";
        // No image given (or none at the path) takes Cordova's default; an image that is there but cannot be
        // copied fails the build.
        bool iconCopied = false;
        if (!copyImage(iconPath, iconCopy, &iconCopied)) return false;
        if (!iconCopied) say(QStringLiteral("apk：没有发现应用图标，用默认图标"));
        const QString splashSource = !splashPath.isEmpty() && QFileInfo(splashPath).isFile() ? splashPath : iconPath;
        bool splashCopied = false;
        if (!copyImage(splashSource, splashCopy, &splashCopied)) return false;
        if (!splashCopied) say(QStringLiteral("apk：没有发现启动图片，用默认启动图片"));
        QString text = configText;
        text.replace(QLatin1String("</widget>"), configInsertion(orientation, iconCopied, splashCopied, iconPath));
        return writeProjectFile(paths.config, text);
    }

    // `copied` tells whether `source` named a file that is now at `target`; false after the error line when it
    // named one that could not be copied.
    bool copyImage(const QString& source, const QString& target, bool* copied) {
        QFile::remove(target);
        *copied = false;
        if (source.isEmpty() || !QFileInfo(source).isFile()) return true;
        if (!QFile::copy(source, target)) {
            say(QStringLiteral("apk：错误：文件复制失败 ") + QDir::toNativeSeparators(source) + " -> " +
                QDir::toNativeSeparators(target));
            return false;
        }
        *copied = true;
        return true;
    }

    bool copyWebContent() {
        say(QStringLiteral("apk：创建网页Web工程，拷贝到安卓工程中"));
        return worker.runAndroid_MoveWebToMyAppWWW();
    }

    bool addPlatform() {
        say(QStringLiteral("apk:cordova添加安卓工程"));
        process.setWorkingDirectory(paths.project);
        process.start(paths.cordova, {QStringLiteral("platform"), QStringLiteral("add"), QStringLiteral("android"),
                                      QStringLiteral("--noprompt")});
        if (!waitFor(process, worker.platformTimeoutMs)) {
            qDebug() << "Build Timeout or Hang!";
            process.killGroup();
            say(QStringLiteral("apk：cordova添加安卓工程失败"));
            return false;
        }
        return true;
    }

    // gradle.properties and the manifest's screen orientation.
    bool configurePlatform() {
        say(QStringLiteral("apk：设置安卓工程，SDK版本:36, 64位(arm64-v8a)"));
        QDir().mkpath(paths.platform);
        gradleSettings = gradleProperties(offline, worker.release, worker.versionCode, worker.versionName);
        if (!writeProjectFile(paths.platform + "/gradle.properties", gradleSettings)) return false;

        say(QStringLiteral("apk：正在对安卓底层清单文件 AndroidManifest.xml 进行 [%1] 方向的设置...")
                .arg(orientationLabel));
        bool manifestOpened = false;
        const QString manifestText = readUtf8(paths.manifest, &manifestOpened);
        if (manifestOpened) {
            if (!writeProjectFile(paths.manifest, manifestWithOrientation(manifestText, orientation))) return false;
            qDebug().noquote() << QStringLiteral("AndroidManifest.xml 已经成功锁定为目标方向：") << orientation;
        }
        return true;
    }

    // The build with the local Gradle when the environment has one, else through Cordova; a success leaves the
    // offline flag and copies the package into the export folder.
    bool buildPackage() {
        say(QStringLiteral("apk：开始打包，需要几分钟，打包中..."));
        process.readAllStandardOutput();
        process.readAllStandardError();

        // Signing passwords go through a private file, never on a command line.
        QStringList arguments;
        QString buildConfig;
        const bool useGradle = QFileInfo(paths.localGradle).isFile();
        const bool signingProperties = useGradle && worker.release;
        if (useGradle) {
            process.setWorkingDirectory(paths.platform);
            if (signingProperties && !addSigningProperties()) return false;
            arguments = gradleArguments();
            qDebug().noquote() << QStringLiteral("检测到本地已解压环境，正在使用本地 Gradle 直驱编译...");
        } else {
            process.setWorkingDirectory(paths.project);
            arguments = cordovaArguments(buildConfig);
            if (arguments.isEmpty()) return false;
        }
        if (offline) arguments << QStringLiteral("--offline");
        startFailed = false;
        const QString tool = useGradle ? paths.localGradle : paths.cordova;
        process.start(tool, arguments);
        const bool finished = waitFor(process, worker.buildTimeoutMs);
        if (!buildConfig.isEmpty()) QFile::remove(buildConfig);
        if (signingProperties) removeSigningProperties();
        if (startFailed) {
            say(QStringLiteral("apk：无法启动打包工具：") + tool);
            return false;
        }
        if (!finished) {
            qDebug() << "Build Timeout at Step D!";
            process.killGroup();
            say(QStringLiteral("apk：开始打包超时"));
            return false;
        }
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            qDebug() << "Build Failed with exit code:" << process.exitCode();
            say(QStringLiteral("apk：打包失败，退出码 %1").arg(process.exitCode()));
            return false;
        }
        QFile flagFile(paths.flag);
        if (flagFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) flagFile.write("success");
        flagFile.close();
        return worker.runAndroid_MoveApkToCreateAndroid();
    }

    // Gradle takes the signing passwords from the platform's gradle.properties, written owner-only for the build
    // alone: its launcher is a sh script, and sh drops environment names with dots (ORG_GRADLE_PROJECT_android...),
    // while a command line is visible to every user. False after the error line when the file cannot be written.
    bool addSigningProperties() {
        const QString path = paths.platform + "/gradle.properties";
        const QString value = propertiesValue(password);
        const QByteArray text =
            (gradleSettings + QStringLiteral("android.injected.signing.store.password=") + value +
             QStringLiteral("\nandroid.injected.signing.key.password=") + value + QStringLiteral("\n"))
                .toUtf8();
        if (writePrivateFile(path, text)) return true;
        removeSigningProperties();
        say(QStringLiteral("apk：无法写入签名配置文件：") + QDir::toNativeSeparators(path));
        return false;
    }

    // The settings without the passwords; the file goes when it cannot be rewritten.
    void removeSigningProperties() {
        const QString path = paths.platform + "/gradle.properties";
        if (!writeUtf8(path, gradleSettings)) QFile::remove(path);
    }

    // The local Gradle's task; a release build signs with the passwords of addSigningProperties.
    QStringList gradleArguments() const {
        if (!worker.release) return {QStringLiteral("assembleDebug"), QStringLiteral("--no-daemon")};
        return {QStringLiteral("assembleRelease"), QStringLiteral("--no-daemon"),
                QStringLiteral("-Pandroid.injected.signing.store.file=") + keystore(),
                QStringLiteral("-Pandroid.injected.signing.key.alias=") + worker.keyAlias};
    }

    // Cordova's build; a release build signs from a private file (`buildConfig`) that is removed after the build.
    // Empty, after the error line, when that file cannot be written.
    QStringList cordovaArguments(QString& buildConfig) {
        if (!worker.release)
            return {QStringLiteral("build"),
                    QStringLiteral("android"),
                    QStringLiteral("--device"),
                    QStringLiteral("--noprompt"),
                    QStringLiteral("--gradleVersion=8.14.2"),
                    QStringLiteral("--"),
                    QStringLiteral("--no-daemon")};
        buildConfig = paths.project + "/.signing.json";
        const QJsonObject signing{{"keystore", keystore()},
                                  {"storePassword", password},
                                  {"alias", worker.keyAlias},
                                  {"password", password},
                                  {"packageType", "apk"}};
        const QByteArray json =
            QJsonDocument(QJsonObject{{"android", QJsonObject{{"release", signing}}}}).toJson(QJsonDocument::Compact);
        if (!writePrivateFile(buildConfig, json)) {
            say(QStringLiteral("apk：无法写入签名配置文件：") + QDir::toNativeSeparators(buildConfig));
            return {};
        }
        return {QStringLiteral("build"),
                QStringLiteral("android"),
                QStringLiteral("--release"),
                QStringLiteral("--device"),
                QStringLiteral("--noprompt"),
                QStringLiteral("--gradleVersion=8.14.2"),
                QStringLiteral("--buildConfig=") + buildConfig,
                QStringLiteral("--"),
                QStringLiteral("--no-daemon")};
    }

    QString keystore() const { return QDir::fromNativeSeparators(worker.keystorePath); }

    Daochugongcheng& worker;
    const AndroidPaths paths;
    const QString password;
    bool offline = false;
    QString orientation;       // the page's and the manifest's
    QString gradleSettings;    // the platform's gradle.properties as configurePlatform wrote it
    QString orientationLabel;  // as the log lines name it
    QProcessEnvironment environment;
    bool startFailed = false;  // the latest start found no program to run
    // Last: it goes first, while what its handlers use is still there.
    AndroidToolProcess process;
};

}  // namespace

void Daochugongcheng::runAndroid() {
    busy = true;
    emit sendMsg(QStringLiteral("apk：正在初始化安卓开发环境，请稍候..."));
    AndroidBuild build(*this, appsFolder());  // its tools' process lives until the result is out
    // The package's web content is the page: without the engine there is nothing to build.
    const bool ok = engineReady(QStringLiteral("CreateHtml"), kPageEngine) && build.run();
    release = false;
    busy = false;
    emit runend(ok);
}
