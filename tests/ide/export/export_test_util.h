#pragma once
// Helpers of the export tests: the worker's jobs run on the test's thread, and stub tools in a private application
// folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <string>

#include "ide/export/Daochugongcheng.h"

namespace exporttest {

inline QString q(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Writes `script` as an executable file, making its folders.
inline void executable(const std::filesystem::path& file, const std::string& script) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << script;
    ::chmod(file.c_str(), 0755);
}

// A packaging environment under the application folder `apps` whose Cordova and Gradle only make what the Android
// job looks for.
inline void fakeAndroidTools(const std::filesystem::path& apps) {
    executable(apps / "CreateAndroid/PortableNode/npm-global/bin/cordova",
               "#!/bin/sh\ncase \"$1\" in create) mkdir -p \"$2/www\"; printf '<widget>\\n</widget>\\n' > "
               "\"$2/config.xml\";; esac\n");
    executable(apps / "CreateAndroid/gradle/bin/gradle",
               "#!/bin/sh\nmkdir -p app/build/outputs/apk/debug && echo apk > "
               "app/build/outputs/apk/debug/app-debug.apk\n");
}

struct JobResult {
    int runends = 0;
    bool ok = false;
    QStringList messages;
    bool said(const QString& part) const {
        for (const QString& m : messages)
            if (m.contains(part)) return true;
        return false;
    }
    std::string all() const { return messages.join("\n").toStdString(); }
};

// Runs one job of `worker` on this thread, collecting its messages and its end (the worker no longer running).
inline JobResult runJob(Daochugongcheng& worker, void (Daochugongcheng::*job)()) {
    JobResult result;
    QObject::connect(&worker, &Daochugongcheng::runend, [&](bool ok) {
        ++result.runends;
        result.ok = ok;
        EXPECT_FALSE(worker.isRunning());
    });
    QObject::connect(&worker, &Daochugongcheng::sendMsg, [&](const QString& text) { result.messages << text; });
    (worker.*job)();
    return result;
}

}  // namespace exporttest
