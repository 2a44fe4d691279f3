/*
 * Checks that a project is open and that its folder holds main.js before a run or a debug run; a
 * project that passes goes to the unavailable service, and one that fails ends a batch job through
 * failJob or gets an information box.
 */
#include "ide/debug/run_control_pending.h"

#include <QFileInfo>

#include "ide/projects/project_session.h"
#include "ide/shell/dialogs.h"

bool PendingRunControl::projectReady(QWidget* window, bool batch) const {
    QString problem;
    // An empty name or an empty path counts as no open project, and this is tested before the
    // file.
    if (session.proName.isEmpty() || session.proPath.isEmpty())
        problem = QStringLiteral("请打开工程");
    else if (!QFileInfo::exists(session.folder() + QStringLiteral("/main.js")))
        problem = QStringLiteral("未找到主程序");
    if (problem.isEmpty()) return true;
    if (batch)
        failJob(QStringLiteral("错误：") + problem);
    else
        dialogs::information(window, QStringLiteral("错误"), problem);
    return false;
}

void PendingRunControl::run(QWidget* window, bool batch) {
    if (projectReady(window, batch)) unavailable(QStringLiteral("运行"), true);
}

void PendingRunControl::debug(QWidget* window, bool batch) {
    if (projectReady(window, batch)) unavailable(QStringLiteral("调试"), true);
}
