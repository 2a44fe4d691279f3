// The real Corvex beside this process's debug blocks, made as the IDE makes them: which games join the channel, and
// what a callback error does there.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QSharedMemory>
#include <regex>
#include <string>

#include "ide/debug/shared_block.h"
#include "ide/platform/ide_platform.h"
#include "ide/shell/output_log.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/ports.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

class GameChannel : public ::testing::Test {
protected:
    void SetUp() override {
        savedTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(tmp.str()));
        ASSERT_TRUE(ideplatform::createSharedBlock(game, "game_corvex", 4096));
        ASSERT_TRUE(ideplatform::createSharedBlock(debug, "game_debug", 4096));
    }
    void TearDown() override {
        game.detach();
        debug.detach();
        qputenv("TMPDIR", savedTmp);
    }

    testsupport::ProcessResult runGame(const std::string& script, bool startedByIde) {
        return runGameNaming(script, startedByIde ? std::to_string(::getpid()) : std::string());
    }

    // Runs the game with CORVEX_IDE set to `ide` (unset when empty).
    testsupport::ProcessResult runGameNaming(const std::string& script, const std::string& ide) {
        const std::string project = testsupport::writeMainOnlyProject(projectDir, script);
        testsupport::ProcessOptions options;
        options.env["TMPDIR"] = tmp.str();
        if (!ide.empty()) {
            options.env["CORVEX_IDE"] = ide;
        } else {
            options.unsetEnv.push_back("CORVEX_IDE");
        }
        return testsupport::runCorvex({project}, options);
    }

    std::string gameBlockText() {
        const ideplatform::BlockLock lock(game);
        EXPECT_TRUE(lock) << lock.problem().toStdString();
        return sharedblock::readText(game).toStdString();
    }

    testsupport::TempDir tmp, projectDir;
    QByteArray savedTmp;
    QSharedMemory game, debug;
};

// A game started from a terminal while the IDE's blocks exist keeps its error on its standard error; only a game
// that names the IDE in CORVEX_IDE hands it to the IDE.
TEST_F(GameChannel, OnlyAGameStartedByTheIdeJoinsItsChannel) {
    const std::string script = "log('start');\nthrow new Error('top');\n";

    const testsupport::ProcessResult alone = runGame(script, false);
    EXPECT_NE(alone.err.find("main.js:2: Uncaught Error: top"), std::string::npos) << alone.err;
    EXPECT_EQ(gameBlockText(), "");

    const testsupport::ProcessResult joined = runGame(script, true);
    EXPECT_EQ(joined.err.find("Uncaught Error: top"), std::string::npos) << joined.err;
    const std::string message = gameBlockText();
    EXPECT_EQ(message.rfind("{\"type\":\"err\",\"info\":", 0), 0u) << message;
    EXPECT_NE(message.find("main.js:2: Error: top"), std::string::npos) << message;
}

// CORVEX_IDE must name a running process by a plain pid above 1: any other value (or init, which never ends, or a
// process that has ended) joins nothing, so no stale or made-up value can keep a paused game waiting for an IDE.
TEST_F(GameChannel, OnlyAPlainPidOfARunningProcessNamesTheIde) {
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string self = std::to_string(::getpid());
    for (const std::string& value : {std::string("abc"), std::string("1"), std::string("0"), std::to_string(ended),
                                     self + "x", " " + self, "+" + self, std::string("99999999999")}) {
        SCOPED_TRACE(value);
        const testsupport::ProcessResult result = runGameNaming("throw new Error('top');\n", value);
        EXPECT_NE(result.err.find("main.js:1: Uncaught Error: top"), std::string::npos) << result.err;
        EXPECT_EQ(gameBlockText(), "");
    }
}

// A callback that throws does not end a game the IDE started: each error goes to standard error (which the output
// panel shows red, with file and line), the script goes on, and the IDE hears only of the game's normal end.
TEST_F(GameChannel, CallbackErrorsGoToStandardErrorAndTheGameGoesOn) {
    const std::string url = "http://127.0.0.1:" + std::to_string(testsupport::closedPort()) + "/";
    const testsupport::ProcessResult result = runGame(
        "var h = new Http();\n"
        "h.get('" +
            url +
            "', function () { throw new Error('first'); });\n"
            "h.get('" +
            url +
            "', function () { throw new TypeError('second'); });\n"
            "log('after');\n",
        true);
    EXPECT_NE(result.out.find(" after\n"), std::string::npos) << result.out;
    EXPECT_EQ(gameBlockText(), "{\"type\":\"runend\"}");
    std::smatch match;
    std::string rest = result.err;
    std::vector<std::string> errors;
    const std::regex line("回调异常: [^\n]*/main\\.js:([23]): ([A-Za-z]+: [a-z]+)\n");
    while (std::regex_search(rest, match, line)) {
        errors.push_back(match[1].str() + " " + match[2].str());
        const QString shown = QString::fromStdString(match[0].str()).trimmed();
        EXPECT_EQ(outputLineColor(shown), QColor(244, 71, 71)) << match[0].str();
        rest = match.suffix();
    }
    EXPECT_EQ(errors, (std::vector<std::string>{"2 Error: first", "3 TypeError: second"})) << result.err;
}

}  // namespace
