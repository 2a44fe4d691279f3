#pragma once
// What the exports use of the window that hosts them.
#include <QString>
#include <functional>

#include "formats/project/project_file.h"

class QWidget;

class ExportHost {
public:
    virtual ~ExportHost() = default;

    // One line of the output panel (the console in a command-line run); callable from any thread.
    virtual void logInfo(const QString& line) = 0;
    // A command-line run: results end the program instead of showing boxes. Read on the GUI thread.
    virtual bool isBatch() const = 0;
    // The release build configuration is chosen; read from worker threads too.
    virtual bool isRelease() const = 0;
    // Where the open project is; empty when none is open.
    virtual projectfile::Location location() const = 0;
    // Brings the output panel to the front.
    virtual void showOutput() = 0;
    // Saves the modified script tabs, as a run does; false (after a red line naming the file) fails the job.
    virtual bool saveScripts() = 0;
    // Fills "Data" beside the programs from the open project; false (after its error line) fails the job.
    virtual bool stageResources() = 0;
    // The texts of the project's scripts that a job has read, by path in the project folder ("lib/x.js"); false for
    // one it has not.
    using KnownScripts = std::function<bool(const QString& relative, QByteArray& utf8)>;
    // Stages as stageResources does and calls done with its result on the GUI thread; the window does it off its own
    // thread, its scene checks taking the scripts known has instead of reading them again.
    virtual void stageResourcesThen(std::function<void(bool)> done, KnownScripts /*known*/) { done(stageResources()); }
    // Lets the updater fetch the Android packaging environment.
    virtual void requestAndroidEnvironment() = 0;
    // Parent of the exports' own windows.
    virtual QWidget* dialogParent() = 0;
};
