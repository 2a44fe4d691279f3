/*
 * Implements ExportHost over a reference to MainWindow. The window must outlive this host, because
 * only the reference is kept.
 */
#pragma once
// The exports' view of the main window.
#include "ide/export/export_host.h"

class MainWindow;

class WindowExportHost : public ExportHost {
public:
    explicit WindowExportHost(MainWindow& window) : window(window) {}
    void logInfo(const QString& line) override;
    bool isBatch() const override;
    bool isRelease() const override;
    projectfile::Location location() const override;
    void showOutput() override;
    bool saveScripts() override;
    bool stageResources() override;
    void stageResourcesThen(std::function<void(bool)> done, KnownScripts known) override;
    void requestAndroidEnvironment() override;
    QWidget* dialogParent() override;

private:
    MainWindow& window;
};
