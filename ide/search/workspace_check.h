#pragma once
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

#include "formats/project/project_file.h"

class ProjectBounds;
class QStandardItemModel;

// One failing script of the project: its path and the diagnostic line of its first error.
struct ProblemRow {
    QString filePath;
    QString diagnostic;
};

// Compiles every script that the project file lists and reports the failures. The compiling runs on a worker
// thread below the window's priority, so typing never waits for it; texts of open tabs are taken by the caller on the
// GUI thread. Each script's result is kept until its text changes, so a check after an edit compiles the edited
// script alone.
class WorkspaceCheck : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceCheck(QObject* parent = nullptr);
    ~WorkspaceCheck() override;

    // File rows with their error row, then the summary row.
    static QStandardItemModel* buildModel(const QVector<ProblemRow>& rows);

    // Starts a check in the background of the project's scripts in project-file order; it supersedes an earlier one,
    // which stops where it is and reports nothing. openTexts maps absolute script paths (cleaned) to the text of
    // their open tab, saved or not; entries that are no single name or resolve outside the project are skipped.
    // Does nothing once stopped. The check reads its own copy of the project file and hands back only its rows: the
    // open project is changed by the user's commands alone, also while a check runs.
    void start(const projectfile::Location& project, const QHash<QString, QString>& openTexts);
    // Stops the running check, if any, without a report (its texts are out of date). Results it completed are kept.
    void cancel();
    // How many scripts the check of the last report compiled; the others kept their earlier result.
    int compiledScripts() const { return compiledScripts_; }
    // Waits for a running check (tests, shutdown).
    void wait() { pool_.waitForDone(); }
    // Drops a check that has not begun, waits for the running one and starts none after. Called when the
    // application's event loop ends (and by the destructor), so no check reads or compiles while the process exits.
    void stop();
    bool isRunning() const { return pool_.activeThreadCount() > 0; }
    // Runs on the worker after the check and before its rows are posted (tests hold a check open with it); taken by
    // each start.
    void setBeforeReport(std::function<void()> hook) { beforeReport_ = std::move(hook); }

signals:
    // The project file could be read: rows of the failing scripts.
    void finished(const QVector<ProblemRow>& rows);

private:
    // What a check found for one script and the text it found it in.
    struct ScriptResult {
        bool fromTab = false;
        QString tabText;                                // fromTab: the text checked
        qint64 size = -1, modified = -1, changed = -1;  // otherwise: the file as it was read
        QString diagnostic;                             // empty when the script compiled (or was empty)
    };
    // The project's scripts in check order; entries that are no file or folder on disk are left out.
    static void listScripts(const ProjectBounds& bounds, const QString& folderPath, const QJsonObject& node,
                            QStringList& paths);
    // The check of a task, reusing results_; false when the project file cannot be read or stop was set.
    bool run(const projectfile::Location& project, const QHash<QString, QString>& openTexts,
             const std::atomic<bool>& stop, QVector<ProblemRow>* rows, int* compiled);

    QThreadPool pool_;
    int generation_ = 0;                       // GUI thread only
    bool stopped_ = false;                     // GUI thread only
    std::shared_ptr<std::atomic<bool>> stop_;  // GUI thread only: the flag of the newest check
    int compiledScripts_ = 0;                  // GUI thread only
    std::function<void()> beforeReport_;       // GUI thread only; each task runs its own copy
    QHash<QString, ScriptResult> results_;     // by listed path; the worker only (one task at a time)
};

Q_DECLARE_METATYPE(ProblemRow)
