#pragma once
// Stand-ins for the exports; a batch job that reaches an export ends with an error line.
#include <QString>

#include "ide/shell/unavailable_service.h"

// Android release options, filled from the command line or the export dialog.
struct AndroidReleaseConfig {
    QString appName, packageName, versionName;
    int versionCode = 0;
    QString iconPath, splashPath, keystorePath, keyAlias, keyPassword, orientation;
};

class Wxset;  // WeChat export settings

class PendingExports {
public:
    explicit PendingExports(UnavailableService unavailable) : unavailable(std::move(unavailable)) {}
    void exportExe(const QString& dir, bool quit);
    void exportWeb(const QString& dir, bool quit);
    void exportWeixin(const QString& dir, bool quit);
    void exportAndroid(const QString& dir, bool quit, const AndroidReleaseConfig& config);
    void exportAndroidKey(const QString& keystorePath, bool resume, const AndroidReleaseConfig& config);

private:
    UnavailableService unavailable;
};
