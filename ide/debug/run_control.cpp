#include "ide/debug/run_control.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>
#include <QThread>
#include <QUrl>

#include "formats/project/ProMgr.h"
#include "ide/debug/game_output.h"
#include "ide/debug/game_window.h"
#include "ide/debug/shared_block.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/ide_platform.h"
#include "platform/shared_block_names.h"

namespace {
bool isZombie(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;  // gone
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}
}  // namespace

RunControl::RunControl(RunHost* runHost, QObject* parent) : QObject(parent), host(runHost) {
    outputTimer.setSingleShot(true);
    outputTimer.setInterval(0);
    connect(&outputTimer, &QTimer::timeout, this, &RunControl::showOutputPiece);
    commandTimer.setSingleShot(true);
    commandTimer.setInterval(20);
    connect(&commandTimer, &QTimer::timeout, this, &RunControl::writeCommand);
    gameEnder.setMaxThreadCount(1);
    gameEnder.setExpiryTimeout(-1);
    // The blocks go when the event loop ends: nothing of this may use them then.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &RunControl::shutdown);
}

RunControl::~RunControl() {
    shutdown();
    gameEnder.waitForDone();
}

void RunControl::shutdown() {
    // The output's reader looks at the game block too; it goes first. The game itself keeps running.
    outputTimer.stop();
    output.reset();
    // The poller reads the game block, which may go right after this: let it finish its pass first.
    if (readDbg) {
        QThread* pollerThread = readDbg->thread();
        readDbg->stop();
        pollerThread->wait(2000);
    }
}

QStringList RunControl::runtimeArguments(const QString& file, bool debug) {
    QStringList arguments{QString::fromLatin1(QUrl::toPercentEncoding(file, "/:"))};
    if (debug) arguments << QStringLiteral("debug");
    return arguments;
}

QByteArray RunControl::commandMessage(const QString& cmd) {
    return "{\"type\":\"mingling\",\"data\":\"" + cmd.toUtf8() + "\"}";
}

QString RunControl::mainScriptProblem(const projectfile::Location& location) {
    const QFileInfo main(location.folder() + QStringLiteral("/main.js"));
    if (main.isFile()) return QString();
    if (!main.exists() && !main.isSymLink()) return QStringLiteral("未找到主程序");
    // There, but no script: named with its reason as an export names it.
    ProjectIssue issue;
    issue.kind = ProjectIssue::Kind::ScriptNotOpened;
    issue.relative = "main.js";
    issue.name = location.treePath(QStringLiteral("main.js")).toStdString();
    issue.failure = main.exists() ? ProjectOpenFailure::NotRegular : ProjectOpenFailure::NotThere;
    QString line = ProMgr::issueLine(issue);
    const QString prefix = QStringLiteral("错误：");
    return line.startsWith(prefix) ? line.mid(prefix.size()) : line;
}

bool RunControl::projectReady(Check check) {
    QString problem;
    const projectfile::Location location = host->location();
    if (location.isEmpty())
        problem = QStringLiteral("请打开工程");
    else
        problem = mainScriptProblem(location);
    if (problem.isEmpty()) return true;
    if (check == Check::Batch && host->isBatch()) {
        host->failBatchJob(QStringLiteral("错误：") + problem);
    } else {
        host->information(QStringLiteral("错误"), problem);
    }
    return false;
}

void RunControl::connectPoller(ReadDbg* poller, quint64 run) {
    // A report comes after the output the game wrote before it.
    connect(poller, &ReadDbg::rundebug, this, [this, run](const QString& fileName, int num, const QString& str) {
        if (run != runId) return;
        showOutputSoFar();
        host->deBugRunNum(fileName, num, str);
        if (fileName == QLatin1String(":") && num == -1) sessionEnded();
    });
    connect(poller, &ReadDbg::rundebugInfo, this, [this, run](const QJsonArray& arr) {
        if (run == runId) host->debugInfo(arr);
    });
    connect(poller, &ReadDbg::errInfo, this, [this, run](const QString& text) {
        if (run != runId) return;
        showOutputSoFar();
        host->logInfo(text);
    });
}

void RunControl::showOutputSoFar() {
    // The game wrote it before it put the report in the block: it is in the pipes now, if the reader has not taken it.
    if (!output) return;
    output->catchUp();
    const QStringList lines = output->takeBeforeErrors();
    if (!lines.isEmpty()) host->logLines(lines);
}

void RunControl::startPoller() {
    if (readDbg) readDbg->stop();
    const quint64 run = runId;
    readDbg = ReadDbg::startOnThread(gameMemory, [this, run](ReadDbg* poller) { connectPoller(poller, run); });
}

void RunControl::showRunControls(LiveRun live) {
    const bool debugging = live == LiveRun::Debug;
    if (debugging) host->setFunctionTreeVisible(false);
    host->setRunControls(live);
    host->setWatchTableVisible(debugging);
}

void RunControl::sessionEnded() {
    showRunControls(LiveRun::None);
    if (readDbg) readDbg->stop();
}

void RunControl::whenStaged(std::function<void()> start) {
    const quint64 request = ++startRequests;
    if (!host->saveScripts()) return stagingFailed();
    host->stageResourcesThen([this, request, start = std::move(start)](bool staged) {
        if (request != startRequests) return;
        if (!staged) return stagingFailed();
        start();
    });
}

void RunControl::stagingFailed() {
    host->showOutputPanel();
    if (host->isBatch()) host->failBatchJob(QStringLiteral("错误：资源整理失败，游戏未启动"));
}

void RunControl::run() {
    if (!projectReady(Check::Batch)) return;
    whenStaged([this] { launch(false, QStringLiteral("开始运行")); });
}

void RunControl::debug() {
    if (!projectReady(Check::Batch)) return;
    // Continue: the live debug run goes on as it is; its resources were staged when it started.
    if (debugRun && pollerRunning() && isGameRunning()) {
        sendDebugData(QStringLiteral(".c"), true);
        showRunControls(LiveRun::Debug);
        return;
    }
    whenStaged([this] {
        qDebug().noquote() << QStringLiteral("on_btDebug_clicked");
        launch(true, QStringLiteral("开始调试"));
    });
}

void RunControl::launch(bool debugging, const QString& message) {
    const quint64 request = startRequests;
    // From here on the game before and its poller are the past: what they still report is not handed on.
    const quint64 run = ++runId;
    if (readDbg) readDbg->stop();
    pendingCommand.clear();
    qDebug().noquote() << QStringLiteral("on_btDebug_clicked:1");
    host->deBugRunNum(QString(), -1, QString());
    // The old game is ended off the window's thread; the new one starts once it is gone, never beside it.
    killGameThen([this, request, run, debugging, message](const QList<qint64>& left) {
        if (request != startRequests || run != runId) return;  // a later start or Stop took over
        if (!left.isEmpty()) {
            showRunControls(LiveRun::None);
            host->showOutputPanel();
            reportUnstoppable(left, QStringLiteral("游戏未启动"));
            return;
        }
        if (gameMemory) {
            const ideplatform::BlockLock lock(*gameMemory);
            if (lock)
                sharedblock::writeText(*gameMemory, QByteArray());
            else
                host->logInfo(lock.problemLine());
        }
        startPoller();
        debugRun = debugging;
        emit gameStarting();
        qDebug().noquote() << QStringLiteral("sendDebugData:qd");
        const QString program = appfolder::runtimeProgram();
        if (!startGameProcess(program, runtimeArguments(projectFile(), debugging))) {
            sessionEnded();
            host->showOutputPanel();
            const QString line = QStringLiteral("错误：无法启动 %1，游戏未启动").arg(program);
            if (host->isBatch())
                host->failBatchJob(line);
            else
                host->logInfo(line);
            return;
        }
        showRunControls(debugging ? LiveRun::Debug : LiveRun::Plain);
        host->showOutputPanel();
        host->logInfo(message);
    });
}

void RunControl::reportUnstoppable(const QList<qint64>& left, const QString& consequence) {
    QStringList named;
    for (qint64 pid : left) named << QStringLiteral("%1 (进程 %2)").arg(appfolder::runtimeProgram()).arg(pid);
    const QString line =
        QStringLiteral("错误：无法结束正在运行的游戏 %1，%2").arg(named.join(QStringLiteral("、")), consequence);
    // A command-line run that cannot start ends failed; the window keeps the line.
    if (host->isBatch() && consequence == QStringLiteral("游戏未启动"))
        host->failBatchJob(line);
    else
        host->logInfo(line);
}

void RunControl::stepInto() {
    if (!projectReady(Check::Box)) return;
    if (!debugRun || !pollerRunning() || !isGameRunning()) {
        // Nothing to step in: a debug run starts.
        whenStaged([this] { launch(true, QStringLiteral("开始调试")); });
        return;
    }
    showRunControls(LiveRun::Debug);
    sendDebugData(QStringLiteral(".s"), true);
}

void RunControl::stepOver() {
    if (host->location().isEmpty()) {
        host->information(QStringLiteral("错误"), QStringLiteral("请打开工程"));
        return;
    }
    if (!debugRun || !pollerRunning()) return;
    showRunControls(LiveRun::Debug);
    sendDebugData(QStringLiteral(".n"), true);
}

void RunControl::stepOut() {
    if (host->location().isEmpty()) {
        host->information(QStringLiteral("错误"), QStringLiteral("请打开工程"));
        return;
    }
    if (!debugRun || !pollerRunning()) return;
    sendDebugData(QStringLiteral(".o"), true);
}

void RunControl::stop() {
    ++startRequests;
    pendingCommand.clear();
    host->setFunctionTreeVisible(false);
    showRunControls(LiveRun::None);
    // Off the window's thread, without the block's lock: a game killed while it holds the lock gives it back.
    killGameThen([this](const QList<qint64>& left) {
        if (!left.isEmpty()) reportUnstoppable(left, QStringLiteral("它仍在运行"));
    });
    host->deBugRunNum(QString(), -1, QString());
}

void RunControl::sendDebugData(const QString& cmd, bool debug) {
    qDebug().noquote() << QStringLiteral("sendDebugData:");
    if (isGameRunning() && readDbg) {
        qDebug().noquote() << QStringLiteral("sendDebugData:dbgIsRuned");
        if (!gameMemory) return;
        pendingCommand = commandMessage(cmd);
        writeCommand();
        return;
    }
    // Nothing alive takes the command: a fresh game starts.
    ++startRequests;
    launch(debug, debug ? QStringLiteral("开始调试") : QStringLiteral("开始运行"));
}

void RunControl::writeCommand() {
    if (pendingCommand.isEmpty() || !gameMemory) return;
    const ideplatform::BlockLock lock(*gameMemory);
    if (!lock) {
        pendingCommand.clear();
        host->logInfo(lock.problemLine(QStringLiteral("调试命令未能交给游戏：")));
        return;
    }
    const QByteArray text = sharedblock::readText(*gameMemory);
    // A report of the game (a stop, an error, its end) is the poller's to take first; written over, it would be lost.
    if (!text.isEmpty() && !text.contains("\"type\":\"mingling\"") && pollerRunning()) {
        commandTimer.start();
        return;
    }
    host->deBugRunNum(QString(), -1, QString());
    sharedblock::writeText(*gameMemory, pendingCommand);
    pendingCommand.clear();
    qDebug().noquote() << sharedblock::readText(*gameMemory);
}

std::function<void()> RunControl::blockPeek() {
    if (!gameMemory || gameMemory->nativeKey().isEmpty()) return {};
    // Used on the output's reader thread only: an object of its own, attached to the same block.
    auto block = std::make_shared<QSharedMemory>();
    if (!ideplatform::attachSameBlock(*block, *gameMemory)) return {};
    auto peek = std::make_shared<ReadDbg>();
    peek->setMemory(block.get());
    connectPoller(peek.get(), runId);
    return [peek, block] { peek->poll(); };
}

QStringList RunControl::gameEnvironment() {
    // Tells the game that an IDE started it, and which, and where its channel is: only then does it take part.
    QStringList environment{QStringLiteral("CORVEX_IDE=%1").arg(QCoreApplication::applicationPid())};
    const QByteArray folder = qgetenv(platform::kChannelFolderVariable);
    if (!folder.isEmpty())
        environment << QString::fromLatin1(platform::kChannelFolderVariable) + '=' + QString::fromLocal8Bit(folder);
    return environment;
}

bool RunControl::startGameProcess(const QString& program, const QStringList& arguments) {
    output.reset();
    // A command-line run writes to the terminal it was started from, as the job's own lines do.
    if (host && host->isBatch()) {
        if (ideplatform::startOwnedProcess(program, arguments, QDir::currentPath(), nullptr, gameEnvironment()))
            return true;
        qDebug().noquote() << QStringLiteral("Cannot start ") + program;
        return false;
    }
    ideplatform::OutputPipes pipes;
    if (!ideplatform::startOwnedProcess(program, arguments, QDir::currentPath(), &pipes, gameEnvironment())) {
        qDebug().noquote() << QStringLiteral("Cannot start ") + program;
        return false;
    }
    // An error's context lines on standard error follow the error the game put in the block just before them.
    output = std::make_unique<GameOutput>(pipes.out, pipes.err, blockPeek());
    GameOutput* reader = output.get();
    connect(reader, &GameOutput::ready, this, [this, reader] {
        if (output.get() != reader) return;  // a later game's reader took its place
        if (!outputTimer.isActive()) outputTimer.start();
    });
    reader->start();
    return true;
}

void RunControl::showOutputPiece() {
    if (!output) return;
    bool batchDone = false;
    const QStringList lines = output->take(kOutputPieceChars, &batchDone);
    if (!lines.isEmpty()) host->logLines(lines);
    // The rest waits for the next turn of the event loop, after the window's input and painting.
    if (output->hasWaiting()) outputTimer.start();
}

QList<qint64> RunControl::gameProcesses() const {
    const QString wanted = QFileInfo(appfolder::runtimeProgram()).canonicalFilePath();
    QList<qint64> pids;
    if (wanted.isEmpty()) return pids;
    for (qint64 pid : ideplatform::processesNamed(QFileInfo(wanted).fileName())) {
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        if (exe.endsWith(QLatin1String(" (deleted)"))) exe.chop(10);
        if (exe == wanted && !isZombie(pid)) pids << pid;
    }
    return pids;
}

bool RunControl::isGameRunning() const {
    if (gameProcesses().isEmpty()) return false;
    qDebug().noquote() << QStringLiteral("The process is already running.");
    return true;
}

void RunControl::raiseGameWindow() {
    ::raiseGameWindow(gameProcesses());
}

void RunControl::killGame() {
    killGameThen({});
}

void RunControl::killGameThen(std::function<void(const QList<qint64>& left)> then) {
    const QString program = appfolder::runtimeProgram();
    QPointer<RunControl> self(this);
    gameEnder.start([self, program, then = std::move(then)] {
        const QList<qint64> left = ideplatform::killProcessesRunning(program, kGameEndWaitMs);
        if (!then || !self) return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, then, left] {
                if (self) then(left);
            },
            Qt::QueuedConnection);
    });
}
