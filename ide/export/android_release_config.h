#pragma once
// The Android release options and their command-line check. The Android exports themselves are not built yet.
#include <QString>

// Android release options, filled from the command line or the export dialog.
struct AndroidReleaseConfig {
    QString appName, packageName, versionName;
    int versionCode = 0;
    QString iconPath, splashPath, keystorePath, keyAlias, keyPassword, orientation;
};

// Checks and completes the command-line release options. Until it exists the given values are taken as they are.
bool checkAndroidOptions(const QString& name, const QString& pkg, const QString& ver, int code, const QString& keystore,
                         const QString& storepass, const QString& alias, const QString& icon, const QString& splash,
                         AndroidReleaseConfig& config, bool portrait);
