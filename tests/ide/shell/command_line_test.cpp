/*
 * Checks parseCommandLine against tables of argument lists. Each Grammar row records the outcome,
 * the job bits, the first job, the two plain paths and the two flags it expects, and the loop
 * compares them field by field. ValuedOptions covers options that take a value. The last test maps
 * argument lists to whether the start shows a window.
 */
#include <gtest/gtest.h>

#include "ide/shell/command_line.h"

namespace {

// One row of the grammar table. A null proNamePath or dir means the parsed line must report no
// such path: its has-flag is false and its string is empty.
struct GrammarCase {
    const char* name;
    QStringList args;
    CommandLine::Outcome outcome;
    // Compared with the parsed jobs as an OR of Job bits, where 0 means no job was asked for.
    unsigned jobs;
    // Not simply the first job written. For "/run" then "/c" the table expects JobCreate, and for
    // "/be" with "/ba" it expects JobAll, so the table fixes a precedence between jobs.
    CommandLine::Job firstJob;
    const char* proNamePath;  // nullptr: none
    const char* dir;          // nullptr: none
    bool portrait;
    bool release;
};

// The first plain argument is the project path and the last later one is the dir ("P", "D1", "D2"
// gives dir "D2"). Of "/r"/"/d" and of "/l"/"/p", the later one wins. Parsing stops at the first
// bad option but keeps the jobs read before it, as the "/be", "/q", "/ba" row shows with JobExe
// alone.
const GrammarCase kCases[] = {
    {"no arguments", {}, CommandLine::Proceed, 0, CommandLine::Job(0), nullptr, nullptr, false, false},
    {"one plain argument",
     {"game.gmp"},
     CommandLine::Proceed,
     0,
     CommandLine::Job(0),
     "game.gmp",
     nullptr,
     false,
     false},
    {"three plain: last wins as dir",
     {"P", "D1", "D2"},
     CommandLine::Proceed,
     0,
     CommandLine::Job(0),
     "P",
     "D2",
     false,
     false},
    {"absolute paths are plain",
     {"/be", "/home/a/game.gmp", "/tmp/out"},
     CommandLine::Proceed,
     CommandLine::JobExe,
     CommandLine::JobExe,
     "/home/a/game.gmp",
     "/tmp/out",
     false,
     false},
    {"help", {"/?"}, CommandLine::ShowUsage, 0, CommandLine::Job(0), nullptr, nullptr, false, false},
    {"help word", {"-HELP"}, CommandLine::ShowUsage, 0, CommandLine::Job(0), nullptr, nullptr, false, false},
    {"bare /B", {"/B"}, CommandLine::BadJobLetter, 0, CommandLine::Job(0), nullptr, nullptr, false, false},
    {"unknown job letter", {"/bx"}, CommandLine::BadJobLetter, 0, CommandLine::Job(0), nullptr, nullptr, false, false},
    {"unknown option", {"/zz"}, CommandLine::UnknownOption, 0, CommandLine::Job(0), nullptr, nullptr, false, false},
    {"valued option without value",
     {"--name"},
     CommandLine::UnknownOption,
     0,
     CommandLine::Job(0),
     nullptr,
     nullptr,
     false,
     false},
    {"stops at the first bad option",
     {"/be", "/q", "/ba"},
     CommandLine::UnknownOption,
     CommandLine::JobExe,
     CommandLine::JobExe,
     nullptr,
     nullptr,
     false,
     false},
    {"one hyphen -code is /c",
     {"-code", "5"},
     CommandLine::Proceed,
     CommandLine::JobCreate,
     CommandLine::JobCreate,
     "5",
     nullptr,
     false,
     false},
    {"/r /d ends in debug", {"/r", "/d"}, CommandLine::Proceed, 0, CommandLine::Job(0), nullptr, nullptr, false, false},
    {"/d /r ends in release",
     {"/d", "/r"},
     CommandLine::Proceed,
     0,
     CommandLine::Job(0),
     nullptr,
     nullptr,
     false,
     true},
    {"/l /p ends in portrait",
     {"/l", "/p"},
     CommandLine::Proceed,
     0,
     CommandLine::Job(0),
     nullptr,
     nullptr,
     true,
     false},
    {"/be and /ba run all",
     {"/be", "/ba"},
     CommandLine::Proceed,
     CommandLine::JobExe | CommandLine::JobAll,
     CommandLine::JobAll,
     nullptr,
     nullptr,
     false,
     false},
    {"/c and /run run /c",
     {"/run", "/c"},
     CommandLine::Proceed,
     CommandLine::JobRun | CommandLine::JobCreate,
     CommandLine::JobCreate,
     nullptr,
     nullptr,
     false,
     false},
    {"upper-case job words",
     {"/BH", "-GKS", "/Ua", "/BW", "/Bk"},
     CommandLine::Proceed,
     CommandLine::JobHtml | CommandLine::JobKey | CommandLine::JobUpdateAndroid | CommandLine::JobWeixin |
         CommandLine::JobApk,
     CommandLine::JobHtml,
     nullptr,
     nullptr,
     false,
     false},
    {"options between plain arguments",
     {"P", "/run", "/release", "D"},
     CommandLine::Proceed,
     CommandLine::JobRun,
     CommandLine::JobRun,
     "P",
     "D",
     false,
     true},
};

TEST(CommandLine, Grammar) {
    for (const GrammarCase& c : kCases) {
        // Labels each failure with the row's name, since one test runs the whole table.
        SCOPED_TRACE(c.name);
        const CommandLine line = parseCommandLine(c.args);
        EXPECT_EQ(line.outcome, c.outcome);
        EXPECT_EQ(line.jobs, c.jobs);
        EXPECT_EQ(line.firstJob(), c.firstJob);
        EXPECT_EQ(line.hasProNamePath, c.proNamePath != nullptr);
        // A null path in the row turns into an empty QString, so an absent path must also leave
        // the parsed string empty.
        EXPECT_EQ(line.proNamePath, QString(c.proNamePath ? c.proNamePath : ""));
        EXPECT_EQ(line.hasDir, c.dir != nullptr);
        EXPECT_EQ(line.dir, QString(c.dir ? c.dir : ""));
        EXPECT_EQ(line.portrait, c.portrait);
        EXPECT_EQ(line.release, c.release);
    }
}

// Option names match regardless of case ("--NAME"), and values are trimmed ("  Foo Bar " becomes
// "Foo Bar"). A repeated option keeps its last value: pkg ends as "com.y".
TEST(CommandLine, ValuedOptions) {
    const CommandLine line = parseCommandLine(
        {"--NAME",   "  Foo Bar ", "--pkg", "com.x",       "--code", "12",      "--code", "abc",    "--ver",
         "1.0",      "--keystore", "k.jks", "--storepass", "pw",     "--alias", "a",      "--icon", "i.png",
         "--splash", "s.png",      "--pkg", "com.y",       "/gks",   "--other", "plain"});
    // "--other" is read as the word "-other": unknown.
    EXPECT_EQ(line.outcome, CommandLine::UnknownOption);
    EXPECT_EQ(line.name, "Foo Bar");
    EXPECT_EQ(line.pkg, "com.y");
    // "--code" is given "12" and then "abc". The last one wins even though it is not a number, and
    // it reads as 0.
    EXPECT_EQ(line.code, 0);
    EXPECT_EQ(line.ver, "1.0");
    EXPECT_EQ(line.keystore, "k.jks");
    EXPECT_EQ(line.storepass, "pw");
    EXPECT_EQ(line.alias, "a");
    EXPECT_EQ(line.icon, "i.png");
    EXPECT_EQ(line.splash, "s.png");
    // Only "/gks" sets a job here; the valued options set no job bits.
    EXPECT_EQ(line.jobs, unsigned(CommandLine::JobKey));
    // "plain" follows the unknown option, so parsing has already stopped and it never becomes the
    // project path.
    EXPECT_FALSE(line.hasProNamePath);

    const CommandLine defaults = parseCommandLine({"--code", "7"});
    EXPECT_EQ(defaults.code, 7);
    EXPECT_TRUE(defaults.name.isEmpty());
    // Without "--code" the field stays -1. So -1 marks an absent code, while 0 marks one that
    // failed to parse.
    EXPECT_EQ(parseCommandLine({}).code, -1);
}

// Only a start that never shows the window may answer its questions on the console (No, nothing chosen): a shown
// window with unsaved edits must ask for real, whatever modifiers or paths it was started with.
TEST(CommandLine, OnlyStartsWithoutAWindowAnswerOnTheConsole) {
    const struct {
        QStringList args;
        bool shown;
    } cases[] = {
        {{}, true},
        {{"/l"}, true},
        {{"D:/game/demo.gmp"}, true},
        {{"/p", "/r"}, true},
        {{"/run", "demo.gmp"}, true},
        {{"/be", "demo.gmp", "out"}, false},
        {{"/c", "Game"}, false},
        {{"/gks"}, false},
        {{"/?"}, false},
    };
    // A job such as "/be", "/c" or "/gks", or help, starts without a window. Plain paths,
    // modifiers and "/run" still show one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(parseCommandLine(c.args).showsWindow(), c.shown);
    }
}

}  // namespace
