#pragma once
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVector>
#include <functional>

class ProjectBounds;
class QStandardItemModel;

// One failing script of the project: its path and the diagnostic line of its first error.
struct ProblemRow {
    QString filePath;
    QString diagnostic;
};

// Compiles every script that the project file lists and reports the failures. The compiling runs on a worker
// thread, so typing never waits for it; texts of open tabs are taken by the caller on the GUI thread.
class WorkspaceCheck : public QObject {
    Q_OBJECT
public:
    explicit WorkspaceCheck(QObject* parent = nullptr);
    ~WorkspaceCheck() override;

    // Checks one folder node and its sub-folders in project-file order. openTexts maps absolute script paths
    // (cleaned) to the text of their open tab, saved or not. Thread-safe. folderPath is the project folder: entries
    // that are no single name or resolve outside it are skipped.
    static QVector<ProblemRow> checkFolder(const QString& folderPath, const QJsonObject& node,
                                           const QHash<QString, QString>& openTexts);
    // The whole check: false when the project file cannot be read; *proJson gets its content.
    static bool checkProject(const QString& proPath, const QString& proName, const QHash<QString, QString>& openTexts,
                             QVector<ProblemRow>* rows, QJsonObject* proJson);
    // File rows with their error row, then the summary row.
    static QStandardItemModel* buildModel(const QVector<ProblemRow>& rows);

    // Starts a check in the background; a later start supersedes an earlier one that has not reported yet. Does
    // nothing once stopped. The check reads its own copy of the project file and hands back only its rows: the open
    // project is changed by the user's commands alone, also while a check runs.
    void start(const QString& proPath, const QString& proName, const QHash<QString, QString>& openTexts);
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
    static QVector<ProblemRow> checkTree(const ProjectBounds& bounds, const QString& folderPath,
                                         const QJsonObject& node, const QHash<QString, QString>& openTexts);
    QThreadPool pool_;
    int generation_ = 0;                  // GUI thread only
    bool stopped_ = false;                // GUI thread only
    std::function<void()> beforeReport_;  // GUI thread only; each task runs its own copy
};

Q_DECLARE_METATYPE(ProblemRow)
