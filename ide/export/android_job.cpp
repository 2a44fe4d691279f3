// The Android build job of the export worker: Cordova project, config.xml, web content, platform, Gradle build and
// the package copied into the export folder.
#include "ide/export/android_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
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
    return textfile::writeFile(path, text.toUtf8());
}

// Waits for the tool to end: false when it ran past limitMs or the job was asked to stop.
bool waitFor(AndroidToolProcess& process, int limitMs, const std::atomic_bool& stop) {
    QElapsedTimer timer;
    timer.start();
    while (!stop.load()) {
        if (process.waitForFinished(100) || process.state() == QProcess::NotRunning) return true;
        if (timer.elapsed() >= limitMs) return false;
    }
    return false;
}

const char kSigningFolderPrefix[] = "/.signing-";
const char kCordovaSigningName[] = "release-signing.properties";

// Gradle's part of a release build's signing: the passwords come from the environment, so that they are in no file
// and on no command line.
const char kSigningInitScript[] =
    "def password = System.getenv('TRENVIO_SIGNING_PASSWORD')\n"
    "if (password != null) {\n"
    "    def properties = new HashMap<String, String>(gradle.startParameter.projectProperties)\n"
    "    properties['android.injected.signing.store.password'] = password\n"
    "    properties['android.injected.signing.key.password'] = password\n"
    "    gradle.startParameter.projectProperties = properties\n"
    "}\n";

// A folder of this user's alone beside the packaging environment, for the files that hand the signing to the build;
// it goes with the build. Everything in it is written and removed through the handle opened when it was made.
class SigningFolder {
public:
    explicit SigningFolder(const QString& apps) {
        QByteArray name = QFile::encodeName(apps + QLatin1String(kSigningFolderPrefix) + QStringLiteral("XXXXXX"));
        if (!::mkdtemp(name.data())) return;
        fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) path = QFile::decodeName(name);
    }
    ~SigningFolder() {
        if (fd < 0) return;
        for (const QByteArray& name : names) ::unlinkat(fd, name.constData(), 0);
        struct stat held {};
        struct stat now {};
        const QByteArray folder = QFile::encodeName(path);
        if (::fstat(fd, &held) == 0 && ::lstat(folder.constData(), &now) == 0 && held.st_ino == now.st_ino &&
            held.st_dev == now.st_dev)
            ::rmdir(folder.constData());
        ::close(fd);
    }
    SigningFolder(const SigningFolder&) = delete;
    SigningFolder& operator=(const SigningFolder&) = delete;

    // The path of a new owner-only file `name` in the folder holding `bytes`; empty when it could not be written.
    QString write(const char* name, const QByteArray& bytes) {
        if (fd < 0) return QString();
        const int file = ::openat(fd, name, O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) return QString();
        names << QByteArray(name);
        bool written = true;
        for (qint64 done = 0; written && done < bytes.size();) {
            const ssize_t n = ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n == 0 || errno != EINTR)
                written = false;
        }
        written = ::close(file) == 0 && written;
        return written ? path + QLatin1Char('/') + QLatin1String(name) : QString();
    }

private:
    int fd = -1;
    QString path;
    QList<QByteArray> names;  // written, so removed
};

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

const QString kStopped = QStringLiteral("apk：打包已停止");

// One Android build on the worker's thread. Each step that can fail returns false after its error line.
class AndroidBuild {
public:
    AndroidBuild(Daochugongcheng& worker, const QString& apps)
        : worker(worker), paths(apps, worker.release), password(worker.keyPassword), apps(apps) {}

    bool run() {
        prepareProcess();
        if (worker.release && !checkSigning()) return false;
        checkGradleCache();
        const bool built = createProject() && configureProject() && copyWebContent() && addPlatform() &&
                           configurePlatform() && buildPackage();
        if (!built && failure.code != 0 && !stopped()) sayFirstFailure();
        return built;
    }

private:
    // A tool's run: its exit code was 0, it was not, or it did not end by itself (timed out, stopped, never
    // started; after its line).
    enum class Ran { Ok, Failed, Ended };

    // The first tool step that ended with another exit code than 0, and its last lines of output.
    struct Failure {
        QString step;
        int code = 0;
        QStringList lines;
    };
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
                keepTail(text);
                say(text);
            },
            Qt::DirectConnection);
        QObject::connect(
            &process, &QProcess::readyReadStandardError, &worker,
            [this] {
                const QString text = toolOutputText(process.readAllStandardError(), password);
                qDebug().noquote() << "Error:" << text;
                keepTail(text);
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

        const QString step = QStringLiteral("cordova创建安卓工程");
        say(QStringLiteral("apk：") + step);
        const QString id = worker.release ? worker.packageName : QStringLiteral("com.example.myapp");
        const Ran ran = runTool(
            step, paths.cordova,
            {QStringLiteral("create"), QStringLiteral("MyApp"), id, worker.appName, QStringLiteral("--noprompt")},
            worker.createTimeoutMs, QStringLiteral("apk：cordova创建安卓工程超时"));
        if (ran == Ran::Ended) return false;
        // Cordova refuses to create over a project folder that could not be removed; the job goes on with that
        // project, as long as there is one.
        return ran == Ran::Ok || goOnAfter(step, QFileInfo(paths.config).isFile());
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
        if (stopped()) return said(kStopped);
        say(QStringLiteral("apk：创建网页Web工程，拷贝到安卓工程中"));
        return worker.runAndroid_MoveWebToMyAppWWW();
    }

    bool addPlatform() {
        if (stopped()) return said(kStopped);
        say(QStringLiteral("apk:cordova添加安卓工程"));
        process.setWorkingDirectory(paths.project);
        const QString step = QStringLiteral("cordova添加安卓工程");
        const Ran ran = runTool(step, paths.cordova,
                                {QStringLiteral("platform"), QStringLiteral("add"), QStringLiteral("android"),
                                 QStringLiteral("--noprompt")},
                                worker.platformTimeoutMs, QStringLiteral("apk：cordova添加安卓工程失败"));
        if (ran == Ran::Ended) return false;
        // A platform that is already there makes Cordova fail; the build can still use it.
        return ran == Ran::Ok || goOnAfter(step, QFileInfo(paths.manifest).isFile());
    }

    // gradle.properties and the manifest's screen orientation.
    bool configurePlatform() {
        if (stopped()) return said(kStopped);
        say(QStringLiteral("apk：设置安卓工程，SDK版本:36, 64位(arm64-v8a)"));
        QDir().mkpath(paths.platform);
        const QString gradleSettings =
            gradleProperties(offline, worker.release, worker.versionCode, worker.versionName);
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
        if (stopped()) return said(kStopped);
        say(QStringLiteral("apk：开始打包，需要几分钟，打包中..."));
        process.readAllStandardOutput();
        process.readAllStandardError();

        // Signing passwords never go on a command line nor into a file that outlives the build.
        QStringList arguments;
        const bool useGradle = QFileInfo(paths.localGradle).isFile();
        SigningFolder signing(apps);
        QProcessEnvironment buildEnvironment = environment;
        if (useGradle) {
            process.setWorkingDirectory(paths.platform);
            arguments = gradleArguments(signing, buildEnvironment);
            qDebug().noquote() << QStringLiteral("检测到本地已解压环境，正在使用本地 Gradle 直驱编译...");
        } else {
            process.setWorkingDirectory(paths.project);
            arguments = cordovaArguments(signing);
        }
        if (arguments.isEmpty()) return false;
        if (offline) arguments << QStringLiteral("--offline");
        const QString tool = useGradle ? paths.localGradle : paths.cordova;
        process.setProcessEnvironment(buildEnvironment);
        const Ran ran = runTool(QStringLiteral("开始打包"), tool, arguments, worker.buildTimeoutMs,
                                QStringLiteral("apk：开始打包超时"));
        process.setProcessEnvironment(environment);
        // Cordova writes the passwords into the platform folder for its Gradle run.
        if (!useGradle && worker.release) QFile::remove(paths.platform + QLatin1Char('/') + kCordovaSigningName);
        if (ran == Ran::Ended) return false;
        if (ran == Ran::Failed) {
            qDebug() << "Build Failed with exit code:" << process.exitCode();
            say(QStringLiteral("apk：打包失败，退出码 %1").arg(exitCode()));
            return false;
        }
        QFile flagFile(paths.flag);
        if (flagFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) flagFile.write("success");
        flagFile.close();
        return worker.runAndroid_MoveApkToCreateAndroid();
    }

    bool stopped() const { return worker.stopRequested.load(); }
    bool said(const QString& line) {
        say(line);
        return false;
    }

    // The exit code as the failure names it: a tool that crashed counts as -1.
    int exitCode() const { return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1; }

    // Runs one tool step with the job's process and waits for it (at most limitMs, or until the job is asked to
    // stop). A tool that did not end by itself is ended with everything it started.
    Ran runTool(const QString& step, const QString& tool, const QStringList& arguments, int limitMs,
                const QString& timeoutLine) {
        startFailed = false;
        tail.clear();
        process.start(tool, arguments);
        if (!waitFor(process, limitMs, worker.stopRequested)) {
            qDebug() << "Build Timeout or Hang!";
            process.killGroup();
            say(stopped() ? kStopped : timeoutLine);
            return Ran::Ended;
        }
        if (startFailed) {
            // Nothing of the environment works without its tools.
            say(QStringLiteral("apk：无法启动 %1，请检查安卓打包环境：%2").arg(QFileInfo(tool).fileName(), tool));
            return Ran::Ended;
        }
        if (exitCode() == 0) return Ran::Ok;
        if (failure.code == 0) failure = Failure{step, exitCode(), tail};
        return Ran::Failed;
    }

    // After a failed step whose failure the job can live with (`usable`: what the step makes is there): says so
    // and goes on. Otherwise false, and the failure is named.
    bool goOnAfter(const QString& step, bool usable) {
        if (!usable) return false;
        say(QStringLiteral("apk：%1失败（退出码 %2），已有的结果还在，继续打包").arg(step).arg(exitCode()));
        return true;
    }

    // The last lines of the current step's output, for its failure.
    void keepTail(const QString& text) {
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QString trimmed = line.trimmed();
            if (trimmed.isEmpty()) continue;
            tail << trimmed;
            if (tail.size() > kTailLines) tail.removeFirst();
        }
    }

    void sayFirstFailure() {
        say(QStringLiteral("apk：第一个失败的步骤：%1，退出码 %2").arg(failure.step).arg(failure.code));
        if (failure.lines.isEmpty()) return say(QStringLiteral("apk：  （它没有输出）"));
        say(QStringLiteral("apk：它最后的输出："));
        for (const QString& line : failure.lines) say(QStringLiteral("apk：  | ") + line);
    }

    // Before anything is built: the keystore is there and readable, the password and alias are given, and keytool
    // opens the keystore with the password and finds the alias in it. False after a line that says why.
    bool checkSigning() {
        const auto refuse = [this](const QString& why) {
            say(QStringLiteral("apk：签名检查未通过，未开始打包：") + why);
            return false;
        };
        const QString store = keystore();
        if (store.isEmpty()) return refuse(QStringLiteral("没有指定签名证书（keystore）"));
        const int fd = ::open(QFile::encodeName(store).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            return refuse(error == ENOENT
                              ? QStringLiteral("签名证书不存在：") + store
                              : QStringLiteral("无法读取签名证书：%1（%2）").arg(store, qt_error_string(error)));
        }
        struct stat info {};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        ::close(fd);
        if (!regular) return refuse(QStringLiteral("签名证书不是普通文件：") + store);
        if (password.isEmpty()) return refuse(QStringLiteral("签名密码为空"));
        if (worker.keyAlias.isEmpty()) return refuse(QStringLiteral("签名别名为空"));

        const QString jdkKeytool = paths.jdk + QStringLiteral("/bin/keytool");
        const QString tool = QFileInfo(jdkKeytool).isFile() ? jdkKeytool : QStringLiteral("keytool");
        AndroidToolProcess keytool;
        QProcessEnvironment env = environment;
        env.insert(QStringLiteral("TRENVIO_KEYSTORE_PASSWORD"), password);
        keytool.setProcessEnvironment(env);
        keytool.setProcessChannelMode(QProcess::MergedChannels);
        keytool.setStandardInputFile(QProcess::nullDevice());
        keytool.start(tool,
                      {QStringLiteral("-list"), QStringLiteral("-keystore"), store, QStringLiteral("-storepass:env"),
                       QStringLiteral("TRENVIO_KEYSTORE_PASSWORD"), QStringLiteral("-alias"), worker.keyAlias});
        if (!keytool.waitForStarted(10000)) return refuse(QStringLiteral("无法启动 keytool：") + tool);
        if (!waitFor(keytool, worker.keytoolPolls * 100, worker.stopRequested)) {
            keytool.killGroup();
            return stopped() ? said(kStopped) : refuse(QStringLiteral("keytool 超时未结束"));
        }
        if (keytool.exitStatus() == QProcess::NormalExit && keytool.exitCode() == 0) return true;
        QStringList lines = toolOutputText(keytool.readAll(), password, true).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return refuse(QStringLiteral("keytool 不接受签名证书、密码或别名（退出码 %1）：%2")
                          .arg(keytool.exitCode())
                          .arg(lines.isEmpty() ? QString() : lines.last().trimmed()));
    }

    // The local Gradle's task. A release build signs through an init script in the private folder that takes the
    // passwords from the build's environment (`buildEnvironment`): Gradle's launcher is a sh script, and sh passes no
    // environment name with a dot (ORG_GRADLE_PROJECT_android...) to the Java it starts. Empty, after the error line,
    // when the script cannot be written.
    QStringList gradleArguments(SigningFolder& signing, QProcessEnvironment& buildEnvironment) {
        if (!worker.release) return {QStringLiteral("assembleDebug"), QStringLiteral("--no-daemon")};
        const QString script = signing.write("signing.gradle", kSigningInitScript);
        if (script.isEmpty()) {
            say(QStringLiteral("apk：无法写入签名配置文件：") + QDir::toNativeSeparators(apps));
            return {};
        }
        buildEnvironment.insert(QStringLiteral("TRENVIO_SIGNING_PASSWORD"), password);
        return {QStringLiteral("assembleRelease"),
                QStringLiteral("--no-daemon"),
                QStringLiteral("--init-script"),
                script,
                QStringLiteral("-Pandroid.injected.signing.store.file=") + keystore(),
                QStringLiteral("-Pandroid.injected.signing.key.alias=") + worker.keyAlias};
    }

    // Cordova's build; a release build signs from a file in the private folder, the only way Cordova takes the
    // passwords other than its command line. Empty, after the error line, when that file cannot be written.
    QStringList cordovaArguments(SigningFolder& signing) {
        if (!worker.release)
            return {QStringLiteral("build"),
                    QStringLiteral("android"),
                    QStringLiteral("--device"),
                    QStringLiteral("--noprompt"),
                    QStringLiteral("--gradleVersion=8.14.2"),
                    QStringLiteral("--"),
                    QStringLiteral("--no-daemon")};
        const QJsonObject signingConfig{{"keystore", keystore()},
                                        {"storePassword", password},
                                        {"alias", worker.keyAlias},
                                        {"password", password},
                                        {"packageType", "apk"}};
        const QByteArray json = QJsonDocument(QJsonObject{{"android", QJsonObject{{"release", signingConfig}}}})
                                    .toJson(QJsonDocument::Compact);
        const QString buildConfig = signing.write("build.json", json);
        if (buildConfig.isEmpty()) {
            say(QStringLiteral("apk：无法写入签名配置文件：") + QDir::toNativeSeparators(apps));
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
    const QString apps;  // the application folder, where the private signing folder goes
    bool offline = false;
    QString orientation;       // the page's and the manifest's
    QString orientationLabel;  // as the log lines name it
    QProcessEnvironment environment;
    bool startFailed = false;  // the latest start found no program to run
    static constexpr int kTailLines = 10;
    QStringList tail;  // the current step's last lines of output
    Failure failure;   // the first failed step; its code is 0 while none failed
    // Last: it goes first, while what its handlers use is still there.
    AndroidToolProcess process;
};

}  // namespace

void removeSigningLeftovers(const QString& apps) {
    // Private folders of builds that never ended, each looked at and emptied through one handle, never through a
    // link.
    const int parent = ::open(QFile::encodeName(apps).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
        static const QRegularExpression leftover(QStringLiteral("^\\.signing-[A-Za-z0-9]{6}$"));
        const QStringList names = QDir(apps).entryList(QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& name : names) {
            if (!leftover.match(name).hasMatch()) continue;
            const QByteArray entry = QFile::encodeName(name);
            const int folder = ::openat(parent, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (folder < 0) continue;
            struct stat info {};
            if (::fstat(folder, &info) == 0 && info.st_uid == ::geteuid()) {
                for (const char* file : {"signing.gradle", "build.json"}) ::unlinkat(folder, file, 0);
                ::unlinkat(parent, entry.constData(), AT_REMOVEDIR);
            }
            ::close(folder);
        }
        ::close(parent);
    }
    // What Cordova writes for its Gradle run, and what builds of earlier versions left in the project.
    const AndroidPaths paths(apps, true);
    QFile::remove(paths.platform + QLatin1Char('/') + kCordovaSigningName);
    QFile::remove(paths.project + QStringLiteral("/.signing.json"));
    const QString settings = paths.platform + QStringLiteral("/gradle.properties");
    QString text;
    if (!QFileInfo(settings).isFile() || !textfile::readText(settings, text) ||
        !text.contains(QLatin1String("android.injected.signing")))
        return;
    QStringList kept;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.startsWith(QLatin1String("android.injected.signing."))) kept << line;
    if (!textfile::writeFile(settings, kept.join(QLatin1Char('\n')).toUtf8())) QFile::remove(settings);
}

namespace {

// In an export folder that still holds an earlier package after a job that made none, a note says so; the next
// package takes it away.
void markEarlierPackage(int folder, bool built) {
    const QByteArray note = QFile::encodeName(QString::fromUtf8(kEarlierPackageNote));
    ::unlinkat(folder, note.constData(), 0);
    if (built) return;
    QStringList earlier;
    for (const char* name : {"app-debug.apk", "app-release.apk", "app-release.aab"}) {
        struct stat info {};
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            earlier << QString::fromLatin1(name);
    }
    if (earlier.isEmpty()) return;
    const QByteArray text = QStringLiteral(
                                "%1 的安卓打包没有完成，没有生成新的安装包。\n"
                                "此文件夹中的 %2 来自更早的一次导出。\n")
                                .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                     earlier.join(QStringLiteral("、")))
                                .toUtf8();
    const int fd = ::openat(folder, note.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    if (::close(fd) != 0 || !written) ::unlinkat(folder, note.constData(), 0);
}

}  // namespace

void Daochugongcheng::runAndroid() {
    busy = true;
    emit sendMsg(QStringLiteral("apk：正在初始化安卓开发环境，请稍候..."));
    AndroidBuild build(*this, appsFolder());  // its tools' process lives until the result is out
    // The package's web content is the page: without the engine there is nothing to build.
    // The package's folder is opened before anything is built: refused at once rather than after the build.
    const bool opened = engineReady(QStringLiteral("CreateHtml"), kPageEngine) && openOutput(true);
    const bool ok = opened && build.run();
    if (opened) markEarlierPackage(outputFd, ok);
    closeOutput();
    release = false;
    busy = false;
    emit runend(ok);
}
