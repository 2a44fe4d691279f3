/*
 * Sends each export request to the unavailable service, giving the action's name and the caller's
 * quit flag; folders and Android settings are ignored.
 */
#include "ide/export/export_pending.h"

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
// The keystore request always passes true for quitting, whatever its resume flag says.
void PendingExports::exportAndroidKey(const QString&, bool, const AndroidReleaseConfig&) {
    unavailable(QStringLiteral("生成安卓证书"), true);
}
