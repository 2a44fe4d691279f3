#pragma once
#include <QString>
#include <QStringList>

// The IDE's command line, read by a pure function so every rule can be checked without starting the program.
struct CommandLine {
    enum Outcome {
        Proceed,        // go on with start-up
        ShowUsage,      // "/?", "/h...": the usage text, nothing else runs
        BadJobLetter,   // "/b" followed by an unknown letter: "Error command!" and the usage text
        UnknownOption,  // any other unknown option: "Error command!" alone
    };
    enum Job : unsigned {
        JobAll = 1u << 0,            // /ba
        JobExe = 1u << 1,            // /be
        JobHtml = 1u << 2,           // /bh
        JobWeixin = 1u << 3,         // /bw
        JobApk = 1u << 4,            // /bk
        JobKey = 1u << 5,            // /gks
        JobUpdateAndroid = 1u << 6,  // /ua
        JobCreate = 1u << 7,         // /c
        JobRun = 1u << 8,            // /run
    };

    Outcome outcome = Proceed;
    unsigned jobs = 0;
    bool hasProNamePath = false;
    QString proNamePath;  // first plain argument
    bool hasDir = false;
    QString dir;            // last plain argument after the first
    bool portrait = false;  // landscape until a portrait option
    bool release = false;   // debug until a release option
    // Release options; empty when not given, code -1.
    QString name, pkg, ver, keystore, storepass, alias, icon, splash;
    int code = -1;

    // The job that runs: the first set flag in the order above, or 0.
    Job firstJob() const;
    // True when start-up goes on to show the window: no job, or "/run". Only the other jobs answer boxes on the
    // console; a shown window asks with real boxes, so typed edits are never dropped unasked.
    bool showsWindow() const;
};

CommandLine parseCommandLine(const QStringList& arguments);

// The usage text, exactly as printed.
QString usageText();
