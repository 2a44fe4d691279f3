// Running, debugging and stopping a stand-in runtime (a real program named Corvex that records its arguments) in a
// temporary application folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QThread>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>

#include "ide/debug/breakpoint_block.h"
#include "ide/debug/game_output.h"
#include "ide/debug/run_control.h"
#include "ide/debug/shared_block.h"
#include "ide/debug/thread_start.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/ide_platform.h"
#include "platform/shared_block.h"
#include "platform/shared_block_names.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

using idedebugtest::processEventsUntil;

namespace {

class RecordingHost : public RunHost {
public:
    QString path, name;
    bool batch = false;
    bool stages = true;  // what staging answers
    bool saves = true;   // what saving the scripts answers
    QStringList calls;

    projectfile::Location location() const override { return {name, path, name}; }
    bool isBatch() const override { return batch; }
    void logInfo(const QString& text) override { calls << "log " + text; }
    void information(const QString& title, const QString& text) override { calls << "box " + title + "/" + text; }
    bool stageResources() override {
        calls << "stage";
        return stages;
    }
    bool saveScripts() override {
        calls << "save";
        return saves;
    }
    void deBugRunNum(const QString& f, int n, const QString& s) override {
        calls << QStringLiteral("mark %1|%2|%3").arg(f).arg(n).arg(s);
    }
    void debugInfo(const QJsonArray&) override { calls << "watch"; }
    void setWatchTableVisible(bool visible) override { calls << (visible ? "show table" : "hide table"); }
    void setFunctionTreeVisible(bool visible) override { calls << (visible ? "show tree" : "hide tree"); }
    void setRunControls(LiveRun live) override {
        calls << (live == LiveRun::Debug ? "debug buttons" : live == LiveRun::Plain ? "stop button" : "no buttons");
    }
    void showOutputPanel() override { calls << "output"; }
    void quitApplication() override { calls << "quit"; }
};

// A process of this user that takes the lock of the block `key` and is stopped (SIGSTOP) while it holds it.
class StoppedLockHolder {
public:
    explicit StoppedLockHolder(const std::string& key) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            platform::SharedBlock block;
            const char taken = block.attach(key) && block.lock() ? '1' : '0';
            if (::write(ready[1], &taken, 1) == 1) ::raise(SIGSTOP);
            ::_exit(0);
        }
        ::close(ready[1]);
        char taken = '0';
        const bool told = pid > 0 && ::read(ready[0], &taken, 1) == 1;
        ::close(ready[0]);
        int status = 0;
        holding = told && taken == '1' && ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
    }
    ~StoppedLockHolder() { end(); }
    // Killed: the system gives its hold back.
    void end() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    bool holding = false;

private:
    pid_t pid = -1;
};

// Ends the test program when it outlives `seconds`: a wait without a deadline fails the test instead of hanging it.
class Watchdog {
public:
    explicit Watchdog(int seconds)
        : thread([this, seconds] {
              std::unique_lock<std::mutex> guard(lock);
              if (!woken.wait_for(guard, std::chrono::seconds(seconds), [this] { return done; })) {
                  std::fprintf(stderr, "watchdog: still waiting after %d s\n", seconds);
                  std::_Exit(1);
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable woken;
    bool done = false;
    std::thread thread;
};

class RunControlTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    QString root = QString::fromStdString(dir.str());
    const QString key = QStringLiteral("idedebug_run_%1").arg(QCoreApplication::applicationPid());
    QSharedMemory block{key};
    RecordingHost host;
    std::unique_ptr<RunControl> control;

    void SetUp() override {
        fs::create_directories(dir.path() / "app/runs");
        fs::copy_file(CORVEX_STUB, dir.path() / "app/Corvex");
        appfolder::setPath(root + "/app");
        ASSERT_TRUE(ideplatform::createSharedBlock(block, block.key(), 4096));
        control = std::make_unique<RunControl>(&host);
        control->setGameMemory(&block);
    }
    void TearDown() override {
        control->killGame();
        QPointer<ReadDbg> poller = control->poller();
        control.reset();
        EXPECT_TRUE(processEventsUntil([&] { return poller.isNull(); })) << "the poller did not end";
        appfolder::setPath(QString());
    }

    // A project "demo" in `folder` (below the temporary folder) with a main script.
    void project(const QString& folder) {
        host.path = root + "/" + folder;
        host.name = "demo";
        QDir().mkpath(host.path + "/demo");
        QFile main(host.path + "/demo/main.js");
        ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    }
    // The argument lists the stand-in recorded, oldest first.
    QList<QStringList> runs() {
        QList<QStringList> out;
        for (const QFileInfo& f : QDir(root + "/app/runs").entryInfoList(QDir::Files, QDir::Name)) {
            if (f.fileName().endsWith(".part")) continue;
            QFile file(f.absoluteFilePath());
            if (!file.open(QIODevice::ReadOnly)) continue;
            QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
            lines.removeLast();
            out << lines;
        }
        return out;
    }
    bool waitForRuns(int count) {
        return processEventsUntil([&] { return runs().size() == count && control->gameProcesses().size() == 1; });
    }
    QByteArray blockText() { return idedebugtest::lockedText(block); }
};

}  // namespace

TEST_F(RunControlTest, RunAndDebugArgumentsSurviveBlanksPercentAndPlus) {
    project("My Games/50%41+1");
    control->run();
    ASSERT_TRUE(waitForRuns(1));
    const QString encoded = root + "/My%20Games/50%2541%2B1/demo/demo.gmp";
    EXPECT_EQ(runs().at(0), QStringList({encoded}));
    EXPECT_EQ(host.calls,
              QStringList({"save", "stage", "mark |-1|", "stop button", "hide table", "output", "log 开始运行"}));

    host.calls.clear();
    control->stop();
    ASSERT_TRUE(processEventsUntil([&] { return control->gameProcesses().isEmpty(); }));
    EXPECT_EQ(host.calls, QStringList({"hide tree", "no buttons", "hide table", "mark |-1|"}));

    control->debug();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(runs().at(1), QStringList({encoded, "debug"}));
}

// The channel's folder went behind the IDE's back: Run and Stop still work and say in yellow warning lines that
// debugging is unavailable, never in a box or an error line.
TEST_F(RunControlTest, AChannelThatIsGoneIsAWarningLineNeverABox) {
    project("p");
    ASSERT_FALSE(platform::sharedBlockFolder().empty());
    fs::remove_all(platform::sharedBlockFolder());
    control->run();
    ASSERT_TRUE(waitForRuns(1));
    const QRegularExpression warning("^log 警告：调试不可用：调试通道的锁不存在");
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.filter(warning).size() == 2; }))
        << host.calls.join('\n').toStdString();  // the start, and the poller's first pass
    control->stop();  // takes no lock
    EXPECT_TRUE(processEventsUntil([&] { return control->gameProcesses().isEmpty(); }));
    EXPECT_EQ(host.calls.filter(warning).size(), 2) << host.calls.join('\n').toStdString();
    EXPECT_TRUE(host.calls.filter(QRegularExpression("^box |\\[ERROR\\]")).isEmpty())
        << host.calls.join('\n').toStdString();
}

TEST_F(RunControlTest, RunTwiceLeavesOneGameAndStopLeavesNone) {
    project("p");
    control->run();
    ASSERT_TRUE(waitForRuns(1));
    const qint64 first = control->gameProcesses().value(0);
    control->run();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_NE(control->gameProcesses().value(0), first);
    control->stop();
    EXPECT_TRUE(processEventsUntil([&] { return control->gameProcesses().isEmpty(); }));
    control->stop();  // with nothing running it still clears the views
    EXPECT_EQ(host.calls.mid(host.calls.size() - 4),
              QStringList({"hide tree", "no buttons", "hide table", "mark |-1|"}));
}

TEST_F(RunControlTest, DebugWithALiveGameAndPollerContinuesIt) {
    project("p");
    control->debug();
    ASSERT_TRUE(waitForRuns(1));
    host.calls.clear();
    control->debug();
    EXPECT_EQ(blockText(), R"({"type":"mingling","data":".c"})");
    // Continue only continues: nothing is saved or staged again, no start is announced.
    for (const char* call : {"save", "stage", "log 开始调试"})
        EXPECT_FALSE(host.calls.contains(call)) << call << ": " << host.calls.join(", ").toStdString();
    control->stepOver();
    EXPECT_EQ(blockText(), R"({"type":"mingling","data":".n"})");
    control->stepOut();
    EXPECT_EQ(blockText(), R"({"type":"mingling","data":".o"})");
    EXPECT_EQ(runs().size(), 1);

    // Run instead kills the paused game and starts a fresh one without "debug".
    control->run();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(runs().at(1).size(), 1);
}

// The end report of a game that the poller took just before a newer game started is handled after that start: it
// ends neither the newer game nor the newer game's poller.
TEST_F(RunControlTest, AnEarlierGamesEndEndsNoLaterGame) {
    project("p");
    control->debug();
    ASSERT_TRUE(waitForRuns(1));
    QPointer<ReadDbg> first = control->poller();
    ASSERT_TRUE(processEventsUntil([&] { return first && first->isRunning(); }));
    {
        const ideplatform::BlockLock lock(block);
        ASSERT_TRUE(lock);
        sharedblock::writeText(block, R"({"type":"runend"})");
    }
    // Taken by the poller; its report waits in the event queue.
    QDeadlineTimer taken(10000);
    while (!blockText().isEmpty() && !taken.hasExpired()) QThread::msleep(5);
    ASSERT_TRUE(blockText().isEmpty());
    control->run();
    ASSERT_TRUE(waitForRuns(2));
    ASSERT_TRUE(processEventsUntil([&] { return first.isNull(); })) << "the earlier poller ends";
    ASSERT_NE(control->poller(), nullptr);
    EXPECT_FALSE(control->poller()->isStopping());
    EXPECT_FALSE(host.calls.contains("mark :|-1|")) << host.calls.join(", ").toStdString();
    EXPECT_EQ(host.calls.mid(host.calls.size() - 2), QStringList({"output", "log 开始运行"}));
    EXPECT_EQ(control->gameProcesses().size(), 1);
}

// A runtime that cannot be started is said in a red line; nothing claims that a game started.
TEST_F(RunControlTest, AGameThatCannotStartIsNeverSaidToHaveStarted) {
    project("p");
    fs::permissions(dir.path() / "app/Corvex", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    control->run();
    const QRegularExpression failed("^log 错误：无法启动 .*Corvex，游戏未启动$");
    ASSERT_TRUE(processEventsUntil([&] { return !host.calls.filter(failed).isEmpty(); }))
        << host.calls.join(", ").toStdString();
    EXPECT_FALSE(host.calls.contains("log 开始运行"));
    EXPECT_EQ(host.calls.filter(QRegularExpression("buttons$|button$")).last(), "no buttons");
}

// Stop takes no lock and waits for no process on the window's thread: with the block's lock held by another process
// it returns at once, and the game still ends.
TEST_F(RunControlTest, StopNeverWaitsOnTheWindowsThread) {
    project("p");
    control->run();
    ASSERT_TRUE(waitForRuns(1));
    StoppedLockHolder holder(key.toStdString());
    ASSERT_TRUE(holder.holding);
    host.calls.clear();
    control->stop();
    EXPECT_EQ(host.calls, QStringList({"hide tree", "no buttons", "hide table", "mark |-1|"}));
    EXPECT_TRUE(processEventsUntil([&] { return control->gameProcesses().isEmpty(); }));
}

// A Continue written while the block holds the game's report waits until the poller has taken the report: the stop
// is shown, then the command goes.
TEST_F(RunControlTest, ACommandNeverTakesThePlaceOfTheGamesReport) {
    project("p");
    control->debug();
    ASSERT_TRUE(waitForRuns(1));
    ASSERT_TRUE(processEventsUntil([&] { return control->poller() && control->poller()->isRunning(); }));
    {
        const ideplatform::BlockLock lock(block);
        ASSERT_TRUE(lock);
        sharedblock::writeText(block, R"({"type":"data","fileName":"p/main.js","num":3,"str":"go();","data":[]})");
    }
    control->debug();
    EXPECT_TRUE(processEventsUntil([&] {
        return host.calls.contains("mark p/main.js|3|go();") && blockText() == R"({"type":"mingling","data":".c"})";
    })) << host.calls.join(", ").toStdString() << " / " << blockText().toStdString();
}

TEST_F(RunControlTest, StepsWithoutAPoller) {
    project("p");
    control->stepOver();
    control->stepOut();
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_EQ(control->poller(), nullptr);
    // Step into with nothing to step in starts a debug run, as Debug does.
    control->stepInto();
    ASSERT_TRUE(waitForRuns(1));
    EXPECT_EQ(runs().at(0).value(1), "debug");
    EXPECT_NE(control->poller(), nullptr);
    EXPECT_EQ(host.calls, QStringList({"save", "stage", "mark |-1|", "hide tree", "debug buttons", "show table",
                                       "output", "log 开始调试"}));
}

TEST_F(RunControlTest, MissingProjectOrMainScript) {
    // A main.js that is there but no file is named with its reason, never "not found".
    const QString folderLine = "工程列出的脚本 demo/main.js 无法打开（不是普通文件），游戏无法运行";
    struct Case {
        const char* what;
        bool openProject;
        bool mainIsFolder;
        bool batch;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"no project", false, false, false, {"box 错误/请打开工程"}},
        {"no project, batch", false, false, true, {"log 错误：请打开工程", "quit"}},
        {"main.js is a folder", true, true, false, {"box 错误/" + folderLine}},
        {"main.js is a folder, batch", true, true, true, {"log 错误：" + folderLine, "quit"}},
    };
    for (const Case& c : cases) {
        host = RecordingHost();
        host.batch = c.batch;
        if (c.openProject) {
            host.path = root + "/q";
            host.name = "demo";
            QDir().mkpath(host.path + "/demo/main.js");
        }
        control->run();
        EXPECT_EQ(host.calls, c.expected) << c.what;
        host.calls.clear();
        control->debug();
        EXPECT_EQ(host.calls, c.expected) << c.what;
        host.calls.clear();
        control->stepInto();  // step into always asks with a box
        EXPECT_EQ(host.calls.size(), 1) << c.what;
        EXPECT_TRUE(host.calls.value(0).startsWith("box 错误/")) << c.what;
    }
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_EQ(control->poller(), nullptr);
}

// A project whose scripts cannot be saved or whose scenes do not compile is never started: the output panel shows
// why, a batch job ends failed.
TEST_F(RunControlTest, FailedSaveOrStagingStartsNoGame) {
    project("p");
    for (const bool saves : {false, true}) {
        for (const bool batch : {false, true}) {
            host.calls.clear();
            host.batch = batch;
            host.saves = saves;
            host.stages = false;
            control->run();
            control->debug();
            QStringList once = saves ? QStringList({"save", "stage", "output"}) : QStringList({"save", "output"});
            if (batch)
                once << "log 错误：资源整理失败，游戏未启动"
                     << "quit";
            EXPECT_EQ(host.calls, once + once) << batch << saves;
        }
    }
    EXPECT_TRUE(runs().isEmpty());
    EXPECT_EQ(control->poller(), nullptr);
}

// Debug while a plain run is alive ends it and starts a debug run; the debugger's buttons and table come with it.
TEST_F(RunControlTest, DebugDuringAPlainRunStartsADebugRun) {
    project("p");
    control->run();
    ASSERT_TRUE(waitForRuns(1));
    host.calls.clear();
    control->debug();
    ASSERT_TRUE(waitForRuns(2));
    EXPECT_EQ(runs().at(1).value(1), "debug");
    EXPECT_TRUE(host.calls.contains("debug buttons")) << host.calls.join(", ").toStdString();
    EXPECT_EQ(blockText(), "") << "no command is left for a game that takes none";
}

// A game that ends by itself is reaped at once: nothing is left of it, even where this process inherits orphans.
TEST_F(RunControlTest, FinishedGameLeavesNoZombie) {
    project("p");
    testsupport::writeFile(dir.path() / "app/Corvex", "#!/bin/sh\necho $$ > \"${0%/*}/runs/pid.part\"\n");
    fs::permissions(dir.path() / "app/Corvex", fs::perms::owner_all);
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    control->run();
    const fs::path pidFile = dir.path() / "app/runs/pid.part";
    ASSERT_TRUE(processEventsUntil([&] { return fs::exists(pidFile) && fs::file_size(pidFile) > 0; }));
    const std::string stat = "/proc/" + std::to_string(std::stoi(testsupport::readFile(pidFile))) + "/stat";
    EXPECT_TRUE(processEventsUntil([&] { return !fs::exists(stat); })) << testsupport::readFile(stat);
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// The game's output is read on a thread of its own: a game that writes more than the pipes hold finishes while the
// GUI thread is busy, and afterwards every line reaches the output panel once, in order, the last one without its
// line end too.
TEST_F(RunControlTest, GameOutputNeverWaitsForABusyWindowAndLosesNoLine) {
    project("p");
    testsupport::writeFile(dir.path() / "app/Corvex",
                           "#!/bin/sh\n"
                           "seq 1 200000 | sed 's/^/out /'\n"
                           "printf 'crlf\\r\\n' >&2\n"
                           "touch \"${0%/*}/runs/done.part\"\n"
                           "printf 'last without end'\n");
    fs::permissions(dir.path() / "app/Corvex", fs::perms::owner_all);
    control->run();
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.contains("log 开始运行"); }));
    // No events are processed while the game writes.
    QDeadlineTimer deadline(30000);
    while (!fs::exists(dir.path() / "app/runs/done.part") && !deadline.hasExpired()) QThread::msleep(10);
    ASSERT_TRUE(fs::exists(dir.path() / "app/runs/done.part")) << "the game was blocked by its output";
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.contains("log last without end"); }, 30000));
    QStringList out;
    for (const QString& call : host.calls)
        if (call.startsWith("log out ")) out << call;
    ASSERT_EQ(out.size(), 200000);
    for (int i : {0, 99999, 199999}) EXPECT_EQ(out.at(i), QStringLiteral("log out %1").arg(i + 1));
    EXPECT_EQ(host.calls.count("log crlf"), 1);
}

// A game that writes faster than a stuck window takes its lines keeps running on bounded memory: the oldest waiting
// lines go, and the panel is told how many.
TEST(GameOutputQueue, PastItsBoundTheOldestLinesGoAndTheirCountIsReported) {
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    std::string text;
    for (int i = 1; i <= 1000; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(::write(out[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(out[1]);
    ::close(err[1]);
    // Room for about 100 lines of "line NNN" (8 characters of 2 bytes).
    GameOutput output(out[0], err[0], {}, nullptr, 100 * 16);
    QStringList lines;
    QObject context;  // the lines are taken on this thread
    QObject::connect(&output, &GameOutput::ready, &context, [&] {
        bool done = false;
        while (output.hasWaiting()) lines += output.take(std::numeric_limits<qint64>::max(), &done);
    });
    // The starter is held back after start() until the reader has announced lines: the announcement must find its
    // receiver.
    threadstart::setHook([&] {
        QDeadlineTimer deadline(5000);
        while (!output.hasWaiting() && !deadline.hasExpired()) QThread::msleep(1);
    });
    output.start();
    threadstart::setHook({});
    ASSERT_TRUE(processEventsUntil([&] { return lines.contains("line 1000"); }));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.first().startsWith("[WARN] ")) << lines.first().toStdString();
    const int dropped = lines.first().section(' ', 1).remove(QRegularExpression("\\D")).toInt();
    EXPECT_EQ(dropped + lines.size() - 1, 1000);
    EXPECT_LE(lines.size() - 1, 100);
    EXPECT_EQ(lines.at(1), QStringLiteral("line %1").arg(dropped + 1));
}

// An error's header comes through the block, its context lines through standard error, written just after it: the
// panel shows the header first.
TEST_F(RunControlTest, ErrorInTheBlockComesBeforeItsContextLines) {
    project("p");
    const QString key = QStringLiteral("idedebug_run_%1").arg(QCoreApplication::applicationPid());
    testsupport::writeFile(
        dir.path() / "app/Corvex",
        "#!/bin/sh\n"
        "echo ' logged'\n"
        "'" BLOCK_WRITER "' " +
            key.toStdString() +
            " '{\"type\":\"err\",\"info\":\"demo/main.js:3: ReferenceError: bonus is not defined\"}'\n"
            "echo '    at go (demo/main.js:3:10)' >&2\n");
    fs::permissions(dir.path() / "app/Corvex", fs::perms::owner_all);
    // The game's first line is read while the run control is held back right after starting the reader.
    threadstart::setHook([] { QThread::msleep(200); });
    control->run();
    threadstart::setHook({});
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.contains("log     at go (demo/main.js:3:10)"); }));
    const int header = host.calls.indexOf("log demo/main.js:3: ReferenceError: bonus is not defined");
    EXPECT_GE(header, 0) << host.calls.join("\n").toStdString();
    EXPECT_LT(header, host.calls.indexOf("log     at go (demo/main.js:3:10)"));
    EXPECT_EQ(host.calls.count("log  logged"), 1);
    EXPECT_LT(host.calls.indexOf("log  logged"), header) << "output written before the error comes before it";
    EXPECT_EQ(host.calls.count("mark :|-1|"), 1) << "the end of the run is reported once";
}

// Lines as the panel gets them: "\n" ends a line, a "\r" before it goes, the end of the stream ends the last line,
// and a line past the cap keeps only whole characters, followed by how many bytes were cut.
TEST(GameOutputLines, SplitAndCutOnCharacterBoundaries) {
    const int cap = GameOutput::kShownLineBytes;
    const QString note = QStringLiteral(" …［此行过长，已截去 %1 字节］");
    struct Case {
        const char* what;
        QByteArray input;
        QStringList expected;
    };
    const QByteArray han = "\xe4\xb8\xad";  // 中, three bytes
    const std::vector<Case> cases = {
        {"lines and CR LF", "a\r\nb\n\nc", {"a", "b", "", "c"}},
        {"a lone CR stays", "a\rb\n", {"a\rb"}},
        {"exactly the cap", QByteArray(cap, 'x') + "\r\n", {QString(cap, 'x')}},
        {"one past the cap", QByteArray(cap + 1, 'x') + "\r\n", {QString(cap, 'x') + note.arg(1)}},
        // "yy" and then 3-byte characters: the cap falls two bytes into a character, which goes whole.
        {"cut inside a character",
         "yy" + han.repeated(cap / 3 + 5) + "\nz\n",
         {"yy" + QString((cap - 2) / 3, QChar(0x4E2D)) + note.arg(3 * (cap / 3 + 5) - 3 * ((cap - 2) / 3)), "z"}},
        {"cut without a line end", QByteArray(cap + 10, 'q'), {QString(cap, 'q') + note.arg(10)}},
        // A NUL neither ends the line shown nor hides the rest from the count.
        {"NUL bytes", QByteArray("a\0b\0\n", 5), {QStringLiteral("a\u2400b\u2400")}},
        {"NUL in a cut line",
         QByteArray("a\0", 2) + QByteArray(cap + 3, 'x') + "\n",
         {QStringLiteral("a\u2400") + QString(cap - 2, 'x') + note.arg(5)}},
    };
    for (const Case& c : cases) {
        // Fed whole, and fed byte by byte: the pieces a pipe hands over must not matter.
        for (const int step : {int(c.input.size()), 1}) {
            OutputLines splitter;
            QStringList out;
            for (int at = 0; at < c.input.size(); at += step)
                splitter.feed(c.input.constData() + at, qMin(step, c.input.size() - at), out);
            splitter.finish(out);
            EXPECT_EQ(out, c.expected) << c.what << " in pieces of " << step;
        }
    }
}

// A piece of a batch at a time: each ready() is answered by the takes that use its batch up.
TEST(GameOutputQueue, TakesPiecesOfABatch) {
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const std::string text = "aaaa\nbbbb\ncccc\n";
    ASSERT_EQ(::write(out[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(out[1]);
    ::close(err[1]);
    GameOutput output(out[0], err[0]);
    QObject context;
    int announced = 0;
    QObject::connect(&output, &GameOutput::ready, &context, [&] { ++announced; });
    output.start();
    ASSERT_TRUE(processEventsUntil([&] { return announced == 1; }));
    bool done = true;
    EXPECT_EQ(output.take(8, &done), QStringList({"aaaa", "bbbb"}));
    EXPECT_FALSE(done);
    EXPECT_EQ(output.take(1, &done), QStringList({"cccc"}));  // at least one line
    EXPECT_TRUE(done);
}

// Every way the IDE starts a game (run, debug, step into, a command-line job) tells it the IDE's process id and
// starts it in a process group of its own.
TEST_F(RunControlTest, StartedGamesKnowTheIde) {
    project("p");
    testsupport::writeFile(dir.path() / "app/Corvex",
                           "#!/bin/sh\n"
                           "read -r _ _ _ _ group session _ < /proc/$$/stat\n"
                           "printf '%s\\n' \"${CORVEX_IDE-unset}\" \"$$ $group $session\" > \"${0%/*}/runs/$$.part\"\n"
                           "mv \"${0%/*}/runs/$$.part\" \"${0%/*}/runs/$$\"\n");
    fs::permissions(dir.path() / "app/Corvex", fs::perms::owner_all);
    qputenv("CORVEX_IDE", "stale");  // an IDE's own value never reaches its games
    const std::vector<std::pair<const char*, std::function<void()>>> starts = {
        {"run", [&] { control->run(); }},
        {"debug", [&] { control->debug(); }},
        {"step into", [&] { control->stepInto(); }},
        {"batch run",
         [&] {
             host.batch = true;
             control->run();
             host.batch = false;
         }},
    };
    int count = 0;
    for (const auto& [what, start] : starts) {
        start();
        ++count;
        ASSERT_TRUE(processEventsUntil([&] { return runs().size() == count; })) << what;
        control->stop();
    }
    qunsetenv("CORVEX_IDE");
    // Each game leads a process group of its own, out of reach of the terminal's keys, but stays in the IDE's
    // session: a session of its own is a scheduling group of its own, which a loaded machine can leave without CPU.
    ASSERT_EQ(runs().size(), count);
    for (const QStringList& seen : runs()) {
        ASSERT_EQ(seen.size(), 2) << seen.join('|').toStdString();
        EXPECT_EQ(seen.at(0), QString::number(QCoreApplication::applicationPid()));
        const QStringList ids = seen.at(1).split(' ');  // pid, process group, session
        ASSERT_EQ(ids.size(), 3) << seen.at(1).toStdString();
        EXPECT_EQ(ids.at(1), ids.at(0));
        EXPECT_EQ(ids.at(2).toLongLong(), ::getsid(0));
    }
}

// Another process of this user takes the game block's lock and is stopped while it holds it. The IDE waits for the
// lock until its deadline only: the poller skips its passes and says so once, a command and the breakpoints say in
// the output panel that they were not handed on, and Stop still ends the game. Once the holder is gone, all works.
TEST_F(RunControlTest, LockHeldByAStoppedProcessNeverStopsTheIde) {
    project("p");
    control->debug();
    ASSERT_TRUE(waitForRuns(1));
    ASSERT_TRUE(processEventsUntil([&] { return control->poller() && control->poller()->isRunning(); }));
    Watchdog watchdog(60);
    StoppedLockHolder holder(key.toStdString());
    ASSERT_TRUE(holder.holding);
    const auto lines = [&](const QString& text) {
        return host.calls.filter(QRegularExpression("^log .*" + QRegularExpression::escape(text))).size();
    };
    const QString held = QStringLiteral("调试通道被另一个程序锁住");

    ASSERT_TRUE(processEventsUntil([&] { return lines(held) == 1; })) << host.calls.join('\n').toStdString();
    ReadDbg peek;
    peek.setMemory(&block);
    QStringList peekSaid;
    QObject::connect(&peek, &ReadDbg::errInfo, [&](const QString& text) { peekSaid << text; });
    EXPECT_TRUE(peek.poll());
    EXPECT_TRUE(peek.poll());
    ASSERT_EQ(peekSaid.size(), 1) << "said once, not on every pass";
    EXPECT_TRUE(peekSaid.at(0).contains(held));

    BreakpointBlock breakpoints;
    breakpoints.setMemory(&block);
    QStringList breakpointsSaid;
    QObject::connect(&breakpoints, &BreakpointBlock::problem, [&](const QString& line) { breakpointsSaid << line; });
    breakpoints.write("{}");
    ASSERT_EQ(breakpointsSaid.size(), 1);
    EXPECT_TRUE(breakpointsSaid.at(0).contains(held));

    control->stepOver();
    EXPECT_EQ(lines(QStringLiteral("调试命令未能交给游戏：") + held), 1) << host.calls.join('\n').toStdString();
    control->stop();
    EXPECT_TRUE(processEventsUntil([&] { return control->gameProcesses().isEmpty(); }));

    holder.end();
    EXPECT_TRUE(peek.poll());
    breakpoints.write("{}");
    EXPECT_EQ(breakpointsSaid.size(), 1);
    EXPECT_EQ(blockText(), "{}");
}
