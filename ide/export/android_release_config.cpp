/*
 * Fills every field of the config from the arguments as given and turns the portrait flag into
 * "portrait" or "landscape". Every call returns true.
 */
#include "ide/export/android_release_config.h"

bool checkAndroidOptions(const QString& name, const QString& pkg, const QString& ver, int code, const QString& keystore,
                         const QString& storepass, const QString& alias, const QString& icon, const QString& splash,
                         AndroidReleaseConfig& config, bool portrait) {
    config.appName = name;
    config.packageName = pkg;
    config.versionName = ver;
    config.versionCode = code;
    config.keystorePath = keystore;
    config.keyPassword = storepass;
    config.keyAlias = alias;
    config.iconPath = icon;
    config.splashPath = splash;
    config.orientation = portrait ? QStringLiteral("portrait") : QStringLiteral("landscape");
    return true;
}
