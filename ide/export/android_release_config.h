#pragma once
#include <QString>

// Android release options, filled from the command line or the export dialog.
struct AndroidReleaseConfig {
    QString appName, packageName, versionName;
    int versionCode = 0;
    QString iconPath, splashPath, keystorePath, keyAlias, keyPassword, orientation;
};
