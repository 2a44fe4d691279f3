/*
 * Implements RunHost over a reference to MainWindow. The window must outlive this host, since
 * nothing else is stored. A few methods reach the window's ui members directly, so those widgets
 * must exist whenever the run control calls in.
 */
#pragma once
// The run control's view of the main window.
#include "ide/debug/run_control.h"

class MainWindow;

class WindowRunHost : public RunHost {
public:
    explicit WindowRunHost(MainWindow& window) : window(window) {}
    projectfile::Location location() const override;
    bool isBatch() const override;
    void logInfo(const QString& text) override;
    void logLines(const QStringList& lines) override;
    void information(const QString& title, const QString& text) override;
    bool stageResources() override;
    void stageResourcesThen(std::function<void(bool)> done) override;
    bool saveScripts() override;
    void deBugRunNum(const QString& fileName, int n, const QString& str) override;
    void debugInfo(const QJsonArray& arr) override;
    void setWatchTableVisible(bool visible) override;
    void setFunctionTreeVisible(bool visible) override;
    void setRunControls(LiveRun live) override;
    void showOutputPanel() override;
    void quitApplication() override;
    void failBatchJob(const QString& line) override;

private:
    MainWindow& window;
};
