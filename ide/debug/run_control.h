#pragma once
// Running, debugging, stepping and stopping the runtime "Corvex" beside the IDE, and the commands it is sent through
// the block "game_corvex".
#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <functional>
#include <memory>

#include "formats/project/project_file.h"
#include "ide/debug/ReadDbg.h"

class GameOutput;
class QSharedMemory;

// The game that the tool row offers controls for: none, a plain run (Stop), or a debug run (Continue, Stop and the
// steps).
enum class LiveRun { None, Plain, Debug };

// What the run control needs of the main window.
class RunHost {
public:
    virtual ~RunHost() = default;
    // Where the open project is; empty when none is open.
    virtual projectfile::Location location() const = 0;
    virtual bool isBatch() const = 0;
    virtual void logInfo(const QString& text) = 0;
    // Several lines of the game's output at once.
    virtual void logLines(const QStringList& lines) {
        for (const QString& line : lines) logInfo(line);
    }
    virtual void information(const QString& title, const QString& text) = 0;
    // False when staging failed (it has logged its error line): nothing may run.
    virtual bool stageResources() = 0;
    // Stages as stageResources does and calls done with its result; the window does it off its own thread.
    virtual void stageResourcesThen(std::function<void(bool)> done) { done(stageResources()); }
    // Writes every script tab whose text differs from its file; false (after a red line for each file that could not
    // be written) when one failed: nothing may run.
    virtual bool saveScripts() = 0;
    // The debugger views: stop line (fileName ":" ends the game) and watch table rows.
    virtual void deBugRunNum(const QString& fileName, int n, const QString& str) = 0;
    virtual void debugInfo(const QJsonArray& arr) = 0;
    virtual void setWatchTableVisible(bool visible) = 0;
    virtual void setFunctionTreeVisible(bool visible) = 0;
    // The buttons for the live game.
    virtual void setRunControls(LiveRun live) = 0;
    // Switches the bottom panel to the output page.
    virtual void showOutputPanel() = 0;
    // A queued quit of the application (command-line mode).
    virtual void quitApplication() = 0;
    // Ends a command-line job that cannot run: its error line, then the quit.
    virtual void failBatchJob(const QString& line) {
        logInfo(line);
        quitApplication();
    }
};

class RunControl : public QObject {
    Q_OBJECT
public:
    RunControl(RunHost* host, QObject* parent = nullptr);
    ~RunControl() override;

    void setGameMemory(QSharedMemory* block) { gameMemory = block; }
    // Stops reading the game's output and ends the poller (waiting for its pass): done before the blocks go. The
    // game keeps running.
    void shutdown();

    // The toolbar commands.
    void run();
    void debug();
    void stepInto();
    void stepOver();
    void stepOut();
    void stop();

    // Hands a command to a live runtime that has a poller, or starts a fresh runtime.
    void sendDebugData(const QString& cmd, bool debug);
    // Starts the runtime; outside a batch job its standard output and error reach the output panel line by line.
    // False when it could not be started.
    bool startGameProcess(const QString& program, const QStringList& arguments);
    // Processes of this user, not zombies, running the runtime beside the IDE.
    QList<qint64> gameProcesses() const;
    bool isGameRunning() const;
    // Ends every such process off the window's thread; the kills and starts of games happen in the order asked.
    void killGame();
    // As killGame, then `then` on this object's thread with the processes that would not end (none, normally).
    void killGameThen(std::function<void(const QList<qint64>& left)> then);
    // How long a killed game may take to be gone before it counts as one that cannot be stopped.
    static constexpr int kGameEndWaitMs = 15000;
    // Puts the runtime's windows on top (when a stop report arrives).
    void raiseGameWindow();

    // The arguments of a run: the project file path percent-encoded (so that "%" and "+" in folder names survive
    // the runtime's decoding), then "debug" for a debug run.
    static QStringList runtimeArguments(const QString& projectFile, bool debug);
    static QByteArray commandMessage(const QString& cmd);
    // What a started game finds in its environment beyond the IDE's own: CORVEX_IDE, the IDE's process id, and
    // CORVEX_IDE_FOLDER, its channel folder, when it has one.
    static QStringList gameEnvironment();

    ReadDbg* poller() const { return readDbg.data(); }

signals:
    // A new game is about to start on the files as they are now.
    void gameStarting();

private:
    enum class Check { Batch, Box };
    bool projectReady(Check check);
    // Why the project's main.js cannot run ("未找到主程序" when it is not there), or empty.
    static QString mainScriptProblem(const projectfile::Location& location);
    // Saves the scripts and, once they are parsed for the scene check, stages the project and runs start, unless a
    // later start or Stop came in between; on failure shows the output panel (a batch job ends failed) and the game
    // is not started.
    void whenStaged(std::function<void()> start);
    void stagingFailed();
    bool pollerRunning() const { return readDbg && readDbg->isRunning() && !readDbg->isStopping(); }
    void startPoller();
    // Hands a poller's reports to the host, each after the output the game wrote before it, while the run it was
    // made for is the newest: a report of an earlier game changes nothing of a later one.
    void connectPoller(ReadDbg* poller, quint64 run);
    // Shows at once the game's output that has reached the pipes so far, up to its first lines of standard error,
    // which may follow the report being handled.
    void showOutputSoFar();
    // Ends the games there are and, once they are gone, starts a fresh game with a poller of its own and says
    // `message`; a game that cannot be stopped is named in red and nothing starts. A later start or Stop in between
    // drops it.
    void launch(bool debugging, const QString& message);
    // Writes the waiting command into the block, unless the block holds a report of the game that its poller has
    // not taken yet: then a little later.
    void writeCommand();
    // The red line for games that would not end.
    void reportUnstoppable(const QList<qint64>& left, const QString& consequence);
    // The buttons for the live game, and the watch table while it is a debug run.
    void showRunControls(LiveRun live);
    // The game ended (or failed): the debugger's controls go and the poller stops.
    void sessionEnded();
    // Hands on the message the game left in its block, if any (the output's reader calls it before error lines).
    std::function<void()> blockPeek();
    // Hands the host the next piece of the game's output; one piece per turn of the event loop.
    void showOutputPiece();
    // The open project's file, the runtime's first argument.
    QString projectFile() const { return host->location().projectFile(); }

    RunHost* host;
    QSharedMemory* gameMemory = nullptr;
    QPointer<ReadDbg> readDbg;           // the newest poller; it deletes itself when it stops
    bool debugRun = false;               // what the newest game was started as
    std::unique_ptr<GameOutput> output;  // the newest game's output, while it is read
    QTimer outputTimer;                  // shows the next piece of output
    quint64 startRequests = 0;           // counts starts and Stops: a start still waiting for the scripts is dropped
    quint64 runId = 0;                   // the newest run; reports of earlier ones are not handed on
    QByteArray pendingCommand;           // the command message not yet in the block
    QTimer commandTimer;                 // tries the waiting command again
    QThreadPool gameEnder;               // one thread: ends games in the order asked, off the window's thread
    // Characters of output handed to the host at a time.
    static constexpr qint64 kOutputPieceChars = 32 * 1024;
};
