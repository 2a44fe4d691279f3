#include "ide/debug/run_control.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSharedMemory>
#include <QThread>
#include <QUrl>

#include "ide/platform/app_folder.h"
#include "ide/debug/game_window.h"
#include "ide/debug/shared_block.h"
#include "ide/platform/ide_platform.h"

namespace {
bool isZombie(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;  // gone
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}
}  // namespace

RunControl::RunControl(RunHost* runHost, QObject* parent) : QObject(parent), host(runHost) {}

RunControl::~RunControl() {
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

bool RunControl::projectReady(Check check) {
    QString problem;
    const projectfile::Location location = host->location();
    if (location.isEmpty())
        problem = QStringLiteral("请打开工程");
    else if (!QFileInfo(location.folder() + "/main.js").isFile())
        problem = QStringLiteral("未找到主程序");
    if (problem.isEmpty()) return true;
    if (check == Check::Batch && host->isBatch()) {
        host->failBatchJob(QStringLiteral("错误：") + problem);
    } else {
        host->information(QStringLiteral("错误"), problem);
    }
    return false;
}

void RunControl::startPoller() {
    readDbg = ReadDbg::startOnThread(gameMemory);
    connect(readDbg, &ReadDbg::rundebug, this,
            [this](const QString& fileName, int num, const QString& str) { host->deBugRunNum(fileName, num, str); });
    connect(readDbg, &ReadDbg::rundebugInfo, this, [this](const QJsonArray& arr) { host->debugInfo(arr); });
    connect(readDbg, &ReadDbg::errInfo, this, [this](const QString& text) { host->logInfo(text); });
}

bool RunControl::staged() {
    if (host->stageResources()) return true;
    host->showOutputPanel();
    if (host->isBatch()) host->failBatchJob(QStringLiteral("错误：资源整理失败，游戏未启动"));
    return false;
}

void RunControl::run() {
    if (!projectReady(Check::Batch) || !staged()) return;
    killGame();
    host->deBugRunNum(QString(), -1, QString());
    launch(false, QStringLiteral("开始运行"));
}

void RunControl::debug() {
    if (!projectReady(Check::Batch) || !staged()) return;
    qDebug().noquote() << QStringLiteral("on_btDebug_clicked");
    launch(true, QStringLiteral("开始调试"));
}

void RunControl::launch(bool debugging, const QString& message) {
    if (!pollerRunning()) {
        qDebug().noquote() << QStringLiteral("on_btDebug_clicked:1");
        killGame();
        startPoller();
    }
    sendDebugData(QStringLiteral(".c"), debugging);
    host->showOutputPanel();
    host->logInfo(message);
    if (host->isBatch()) host->quitApplication();
}

void RunControl::stepInto() {
    if (!projectReady(Check::Box)) return;
    host->setFunctionTreeVisible(false);
    host->setWatchTableVisible(true);
    if (!pollerRunning()) {
        killGame();
        startPoller();
    }
    sendDebugData(QStringLiteral(".s"), true);
}

void RunControl::stepOver() {
    if (host->location().isEmpty()) {
        host->information(QStringLiteral("错误"), QStringLiteral("请打开工程"));
        return;
    }
    if (!pollerRunning()) return;
    host->setFunctionTreeVisible(false);
    host->setWatchTableVisible(true);
    sendDebugData(QStringLiteral(".n"), true);
}

void RunControl::stepOut() {
    if (host->location().isEmpty()) {
        host->information(QStringLiteral("错误"), QStringLiteral("请打开工程"));
        return;
    }
    if (!pollerRunning()) return;
    sendDebugData(QStringLiteral(".o"), true);
}

void RunControl::stop() {
    host->setFunctionTreeVisible(false);
    host->setWatchTableVisible(false);
    if (!gameMemory) {
        killGame();
    } else if (gameMemory->lock()) {
        killGame();
        gameMemory->unlock();
    } else {
        qDebug().noquote() << QStringLiteral("btEnd_clicked lock err");
    }
    host->deBugRunNum(QString(), -1, QString());
}

void RunControl::sendDebugData(const QString& cmd, bool debug) {
    qDebug().noquote() << QStringLiteral("sendDebugData:");
    if (isGameRunning() && readDbg) {
        qDebug().noquote() << QStringLiteral("sendDebugData:dbgIsRuned");
        if (!gameMemory || !gameMemory->lock()) {
            qDebug().noquote() << QStringLiteral("sendDebugData lock err");
            return;
        }
        host->deBugRunNum(QString(), -1, QString());
        sharedblock::writeText(*gameMemory, commandMessage(cmd));
        qDebug().noquote() << sharedblock::readText(*gameMemory);
        gameMemory->unlock();
        return;
    }
    if (isGameRunning()) {
        killGame();
        qDebug().noquote() << QStringLiteral("sendDebugData:closeDbg");
    }
    if (gameMemory && gameMemory->lock()) {
        sharedblock::writeText(*gameMemory, QByteArray());
        qDebug().noquote() << sharedblock::readText(*gameMemory);
        gameMemory->unlock();
    } else if (gameMemory) {
        host->information(QStringLiteral("警告"), gameMemory->errorString());
    }
    qDebug().noquote() << QStringLiteral("sendDebugData:qd");
    startGameProcess(appfolder::runtimeProgram(), runtimeArguments(projectFile(), debug));
}

void RunControl::startGameProcess(const QString& program, const QStringList& arguments) {
    if (!ideplatform::startOwnedProcess(program, arguments, QDir::currentPath()))
        qDebug().noquote() << QStringLiteral("Cannot start ") + program;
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
    ideplatform::killProcessesRunning(appfolder::runtimeProgram());
}
