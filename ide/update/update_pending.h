#pragma once
// Stand-in for the updater; a batch job that reaches it ends with an error line.
#include "ide/shell/unavailable_service.h"

class AutoUpdater;

class PendingUpdater {
public:
    explicit PendingUpdater(UnavailableService unavailable) : unavailable(std::move(unavailable)) {}
    // Downloads the Android build environment.
    void createAndroid() { unavailable(QStringLiteral("更新安卓打包环境"), true); }

private:
    UnavailableService unavailable;
};
