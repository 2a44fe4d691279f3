#pragma once
#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

#include "ide/update/AutoUpdater.h"

class QProgressBar;

// The download window: its Cancel button and its close button both cancel the download.
class DownloadDialog : public QDialog {
    Q_OBJECT
public:
    DownloadDialog(QWidget* parent, const QString& title);
    QProgressBar* bar() const { return progressBar; }

signals:
    void cancelRequested();

protected:
    void reject() override;

private:
    QProgressBar* progressBar;
};

// The main window's side of the updater: the three help-menu requests, the questions, the download window or the
// console progress line, and the resumption of an Android job that waits for its packaging environment.
class UpdateFrontEnd : public QObject {
    Q_OBJECT

public:
    // What the front end needs of the main window.
    struct Window {
        QWidget* widget = nullptr;                      // parent of boxes and the download window
        std::function<void(const QString&)> log;        // a line in the output panel (console in batch runs)
        std::function<bool()> batch;                    // command-line run: no questions, no window
        std::function<void()> showOutput;               // brings the output panel to the front
        std::function<void()> stopExportChain;          // the all-platform export goes no further
        std::function<void(int exitCode)> endBatchJob;  // ends a command-line run
        // The window's close path (save question included) before the new IDE version installs; false: stay open.
        std::function<bool()> closeForUpdate;
        // Ends the IDE once that close path agreed.
        std::function<void()> quit;
    };
    // An Android export or keystore job that waits for the packaging environment. resume starts it (with the project
    // and options stored with the request) and returns false when nothing waited; drop forgets it, saying why it
    // stopped when the reason is not empty.
    struct AndroidWait {
        std::function<bool()> waiting;
        std::function<bool()> resume;
        std::function<void(const QString& reason)> drop;
    };

    explicit UpdateFrontEnd(Window window, QObject* parent = nullptr);
    ~UpdateFrontEnd() override;

    void setAndroidWait(AndroidWait wait) { androidWait = std::move(wait); }
    // Called with every new updater before its check starts (tests point it at their own folder).
    std::function<void(AutoUpdater*)> prepareUpdater;

    // Creates the updater of a request in mode 0 (installer), 1 (example sources) or 2 (Android environment), then
    // checks the manifest.
    void request(int mode);
    void onhelpAutoUpdater();
    void showDownloadDialog();
    void resetDownloadUi();
    void onDownloadCancelled();

    // Closing the IDE: downloads and unpacks that run are asked about (true: none, or the user agreed to stop them),
    // then stopped with their files removed.
    QStringList runningJobs() const;
    bool confirmStopJobs();
    void stopJobs();

    QPointer<AutoUpdater> autoUpdater;
    QProgressBar* downloadProgressBar;  // the window's bar once it exists; a hidden stand-in before
    DownloadDialog* downloadDialog = nullptr;

signals:
    // The Android packaging environment was installed or unpacked again.
    void androidEnvironmentReady();

private:
    void onCheckFinished(AutoUpdater* updater, bool updateAvailable, const QString& version, const QString& notes);
    void onFirstError(AutoUpdater* updater, const QString& message);
    void onProgress(qint64 received, qint64 total);
    void onUpdateFinished(AutoUpdater* updater);
    void onReunpacked(AutoUpdater* updater, bool success);
    void onCancelled(AutoUpdater* updater);
    void resumeAndroidJob(AutoUpdater* updater);
    bool androidJobWaiting() const;
    void dropAndroidJob(const QString& reason = QString());
    bool batch() const;

    void endProgressLine();

    Window window;
    AndroidWait androidWait;
    QList<QPointer<AutoUpdater>> updaters;  // every request's updater while it lives
    bool progressLineOpen = false;          // a console progress line waits for its line end
};
