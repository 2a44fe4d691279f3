#include "ide/export/export_pending.h"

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

void PendingExports::exportExe(const QString&, bool quit) {
    unavailable(QStringLiteral("导出 exe"), quit);
}
void PendingExports::exportWeb(const QString&, bool quit) {
    unavailable(QStringLiteral("导出 html"), quit);
}
void PendingExports::exportWeixin(const QString&, bool quit) {
    unavailable(QStringLiteral("导出微信小游戏"), quit);
}
void PendingExports::exportAndroid(const QString&, bool quit, const AndroidReleaseConfig&) {
    unavailable(QStringLiteral("导出安卓应用"), quit);
}
void PendingExports::exportAndroidKey(const QString&, bool, const AndroidReleaseConfig&) {
    unavailable(QStringLiteral("生成安卓证书"), true);
}
