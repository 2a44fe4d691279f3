#include "ide/shell/startup.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSharedMemory>
#include <QThreadPool>
#include <QWindow>
#include <cstdio>
#include <memory>

#include "ide/editor/VantixMgr.h"
#include "ide/export/android_job.h"
#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/CreatPro.h"
#include "ide/projects/project_session.h"
#include "ide/shell/command_line.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/release_options.h"
#include "ide/update/job_folders.h"
#include "platform/shared_block_names.h"

namespace {

const int kBlockSize = 1024000;

// A text as the debug stream shows a string value: in double quotes, escaped.
QString quotedString(const QString& text) {
    QString quoted;
    QDebug(&quoted) << text;
    return quoted.trimmed();
}

void writeOut(const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The program's own arguments. Taken before QApplication exists: it removes the options it reads itself, and some
// of those are ours ("--name" is the X11 platform's "-name").
QStringList programArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Jobs only need a window system for the window they never show: without a display they run offscreen.
void chooseHeadlessPlatform(const CommandLine& line) {
    if (ideplatform::hasDisplay() || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    if (line.outcome != CommandLine::Proceed || line.jobs != 0) qputenv("QT_QPA_PLATFORM", "offscreen");
}

int runCreateJob(MainWindow* window, const CommandLine& line) {
    if (!line.hasProNamePath) {
        qDebug().noquote() << QStringLiteral(" [错误] 创建工程失败！命令行参数不足。");
        qDebug().noquote() << QStringLiteral(" 用法: Trenvio.exe /c [工程完整路径]");
        qDebug().noquote() << QStringLiteral(" 示例: Trenvio.exe /c \"D:\\SVN\\game\\MyNewGame\"");
        delete window;
        return 1;
    }
    const QString path = line.proNamePath.trimmed();
    const QString rule = QStringLiteral("--------------------------------------------------");
    qDebug().noquote() << rule;
    qDebug().noquote() << QStringLiteral("-> [Plarnix引擎] 开始通过命令行全自动创建新工程...");
    qDebug().noquote() << QStringLiteral("-> 目标全路径:") << quotedString(path);
    qDebug().noquote() << rule;
    bool created = false;
    {
        CreatPro creator;
        created = creator.createProject(path);
    }
    if (created) {
        const QString name = QFileInfo(path).fileName();
        qDebug().noquote() << QStringLiteral(" [SUCCESS] 游戏工程全自动创建成功！");
        qDebug().noquote() << QStringLiteral(" 工程描述文件 -> ") +
                                  QDir::toNativeSeparators(path + "/" + name + ".gmp");
        qDebug().noquote() << QStringLiteral(" 脚本入口文件 -> ") + QDir::toNativeSeparators(path + "/main.js");
        qDebug().noquote() << rule;
    } else {
        qDebug().noquote() << QStringLiteral(" [ERROR] 工程创建阶段失败！请检查磁盘路径权限、格式或工程是否已存在。");
        qDebug().noquote() << rule;
    }
    delete window;
    return created ? 0 : 1;
}

// A batch export or run needs its project; when it did not open, nothing starts. The path is taken as typed, as the
// create job takes its own; only the runtime is given it percent-encoded.
bool projectOpened(MainWindow* window, const QString& path) {
    window->openPro(path);
    if (window->session().proLoaded) return true;
    window->logInfo(QStringLiteral("错误：工程打开失败：") + path);
    return false;
}

bool fillAndroidConfig(MainWindow* window, const CommandLine& line) {
    AndroidReleaseConfig config;
    if (!checkAndroidOptions(window->session().proName, line.name, line.pkg, line.ver, line.code, line.keystore,
                             line.alias, storePassword(line.storepass), line.icon, line.splash, config, !line.portrait))
        return false;
    window->exportFrontEnd().setOrientation(line.portrait ? QStringLiteral("portrait") : QStringLiteral("landscape"));
    window->exportFrontEnd().setAndroidConfig(config);
    return true;
}

// Runs the job of a batch start. Returns -1 when the event loop must run, else the exit code.
int startJob(MainWindow* window, const CommandLine& line) {
    const QString orientation = line.portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
    switch (line.firstJob()) {
        case CommandLine::JobAll:
            if (!projectOpened(window, line.proNamePath)) return 1;
            window->exportFrontEnd().beginChain(line.dir);
            window->setRelease(line.release);
            if (!fillAndroidConfig(window, line)) return 1;
            window->exportExe(line.dir, false);
            return -1;
        case CommandLine::JobExe:
            if (!projectOpened(window, line.proNamePath)) return 1;
            window->exportExe(line.dir, true);
            return -1;
        case CommandLine::JobHtml:
            if (!projectOpened(window, line.proNamePath)) return 1;
            window->exportWeb(line.dir, true);
            return -1;
        case CommandLine::JobWeixin:
            if (!projectOpened(window, line.proNamePath)) return 1;
            window->exportFrontEnd().setOrientation(orientation);
            window->exportWeixin(line.dir, true);
            return -1;
        case CommandLine::JobApk:
            if (!projectOpened(window, line.proNamePath)) return 1;
            if (!fillAndroidConfig(window, line)) return 1;
            window->setRelease(line.release);
            window->exportAndroid(line.dir, true, window->exportFrontEnd().androidConfig());
            return -1;
        case CommandLine::JobKey:
            if (!fillAndroidConfig(window, line)) return 1;
            window->exportAndroidKey(line.keystore, false, window->exportFrontEnd().androidConfig());
            return -1;
        case CommandLine::JobUpdateAndroid:
            qDebug().noquote() << QStringLiteral("--------------------------------------------------");
            qDebug().noquote() << QStringLiteral("-> [Plarnix引擎] 开始通过命令行静默更新下载 Android 环境依赖包...");
            qDebug().noquote() << QStringLiteral("--------------------------------------------------");
            window->onhelpAutoUpdaterCreateAndroid();
            return -1;
        case CommandLine::JobCreate:
            return runCreateJob(window, line);
        case CommandLine::JobRun:
            if (!line.hasProNamePath) {
                qDebug().noquote() << QStringLiteral(" [错误] 运行工程失败！未指定有效的工程全路径。");
                qDebug().noquote() << QStringLiteral(" 用法: Trenvio.exe /run [工程gmp路径]");
                delete window;
                return 1;
            }
            window->setShowsProject(true);
            if (!projectOpened(window, line.proNamePath)) {
                delete window;
                return 1;
            }
            window->setRelease(line.release);
            if (line.release)
                window->on_btStar_clicked();
            else
                window->on_btDebug_clicked();
            qDebug().noquote() << QStringLiteral("-> [Plarnix引擎]，加载运行游戏工程：") + line.proNamePath;
            window->showMaximized();
            return -1;
    }
    window->showMaximized();
    return -1;
}

// Start-up measurement: once the shown window is exposed and the event loop has nothing left to do, print one line
// and quit.
void reportIdleAndQuit(MainWindow* window) {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    auto* connection = new QMetaObject::Connection;
    *connection = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, window, [window, connection] {
        QWindow* handle = window->windowHandle();
        if (!window->isVisible() || !handle || !handle->isExposed()) return;
        QObject::disconnect(*connection);
        delete connection;
        std::fputs("trenvio-probe: idle\n", stderr);
        std::fputs(window->outputView()->isVisible() ? "trenvio-probe: output page shown\n"
                                                     : "trenvio-probe: output page hidden\n",
                   stderr);
        std::fflush(stderr);
        QCoreApplication::quit();
    });
}

}  // namespace

void printUsage() {
    writeOut(usageText());
}

bool isAppRunning() {
    return ideplatform::otherInstanceRunning(QStringLiteral("Trenvio"));
}

bool checkWindowsVersion() {
    if (ideplatform::operatingSystemSupported()) return true;
    dialogs::critical(nullptr, QStringLiteral("错误"), QStringLiteral("此程序需要 Windows 10 或更高版本。"));
    return false;
}

void messageHandler(QtMsgType, const QMessageLogContext&, const QString& text) {
    // The quoted form of the debug stream, then a line end and an empty line.
    std::fprintf(stderr, "%s \n\n", quotedString(text).toLocal8Bit().constData());
    std::fflush(stderr);
}

int runTrenvio(int argc, char** argv) {
    ideplatform::mapLargeBlocks();
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    const QStringList arguments = programArguments(argc, argv);
    const bool batch = !arguments.isEmpty();
    const CommandLine line = parseCommandLine(arguments);
    chooseHeadlessPlatform(line);
    QApplication app(argc, argv);
    // A box that a job without a window would show becomes a line on standard error: nobody is there to click it.
    dialogs::setConsoleMode(batch && !line.showsWindow());

    switch (line.outcome) {
        case CommandLine::Proceed:
            break;
        case CommandLine::ShowUsage:
            printUsage();
            return 0;
        case CommandLine::BadJobLetter:
            writeOut(QStringLiteral("Error command!\n"));
            printUsage();
            return 1;
        case CommandLine::UnknownOption:
            writeOut(QStringLiteral("Error command!\n"));
            return 1;
    }

    if (!checkWindowsVersion()) {
        qDebug("Windows version needs to be higher than Windows 10 22H2.");
        return 1;
    }
    if (isAppRunning()) {
        qDebug("The process 'Trenvio.exe' already exists.");
        return batch ? 1 : 0;
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Plarnix"));
    qInstallMessageHandler(messageHandler);
    ideplatform::quitOnTerminationSignals();
    VantixMgr::instance()->load();
    ideplatform::killProcessesRunning(ideplatform::runtimePath());
    // Signing passwords that a killed IDE's build left on disk: before any job, which may build again.
    removeSigningLeftovers(appfolder::path());
    // Downloads and unpacks that a killed IDE left; on a worker, since an unpacked environment is large.
    QThreadPool::globalInstance()->start([] { jobfolders::removeAbandoned(appfolder::path(), QDir::tempPath()); });

    QSharedMemory gameBlock;
    QSharedMemory debugBlock;
    // Without the channel the IDE still works: games run, only debugging and their reports are missing.
    QString channelProblem;
    for (auto* block : {&gameBlock, &debugBlock}) {
        const QString key = block == &gameBlock ? QStringLiteral("game_corvex") : QStringLiteral("game_debug");
        if (!ideplatform::createSharedBlock(*block, key, kBlockSize, &channelProblem)) {
            if (channelProblem.isEmpty()) channelProblem = block->errorString();
            gameBlock.detach();
            break;
        }
    }
    const bool channel = channelProblem.isEmpty();

    // Lives until the process ends, except where a job deletes it before the event loop.
    auto* window = new MainWindow(nullptr, !batch || line.showsWindow());
    if (channel) window->setSharedMemory(&gameBlock, &debugBlock);
    // A machine out of System V objects is not helped by another folder.
    const std::string remedy = platform::machineLimitRemedy(channelProblem.toStdString());
    const QString channelWarning =
        QStringLiteral("警告：调试不可用：%1。运行游戏不受影响；请%2后重启 Trenvio")
            .arg(channelProblem, remedy.empty() ? QStringLiteral("把 TMPDIR 设为一个只属于你、可写的文件夹"
                                                                 "（另一个用户占用时，最好在另一个文件系统上）")
                                                : QString::fromStdString(remedy));
    if (!batch) {
        ideplatform::setTerminationHandler([window] { window->closeAndQuit(); }, true);
        window->showMaximized();
        if (!channel) window->logInfo(channelWarning);
        if (qEnvironmentVariableIsSet("TRENVIO_STARTUP_PROBE")) reportIdleAndQuit(window);
        return app.exec();
    }
    window->setBatch(true);
    // A terminated export ends its tools and cleans up, then the job ends as a failure.
    ideplatform::setTerminationHandler([window] {
        if (!window->exportFrontEnd().stopJobs()) QCoreApplication::exit(0);
    });
    if (!channel) window->logInfo(channelWarning);
    const int code = startJob(window, line);
    if (code >= 0) return code;
    return app.exec();
}
