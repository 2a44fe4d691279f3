#pragma once
// Stand-in for run and debug control. The checks before a run are real; starting the runtime is not available yet.
#include <QString>
#include <QWidget>

#include "ide/shell/unavailable_service.h"

class ProjectSession;
class ReadDbg;  // debug poller

class PendingRunControl {
public:
    PendingRunControl(const ProjectSession& session, UnavailableService unavailable, FailBatchJob failJob)
        : session(session), unavailable(std::move(unavailable)), failJob(std::move(failJob)) {}
    // Both end a batch job; in the window a project that cannot run gets a box.
    void run(QWidget* window, bool batch);
    void debug(QWidget* window, bool batch);

private:
    bool projectReady(QWidget* window, bool batch) const;
    const ProjectSession& session;
    UnavailableService unavailable;
    FailBatchJob failJob;
};
