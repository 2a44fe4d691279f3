// Main of the Qt widget tests: Qt's offscreen platform, a private HOME, TMPDIR, XDG folders and working folder
// ("./config.ini" lives there), so nothing of the developer's settings is read or written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "tests/support/temp_dir.h"
#include "tests/support/user_folders.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::TempDir home;
    const QByteArray homePath = QByteArray::fromStdString(home.str());
    testsupport::usePrivateUserFolders(home.str());
    // Local sockets and shared-memory key files go to the temporary folder; keep them in the private one.
    QDir().mkpath(QString::fromLocal8Bit(homePath + "/tmp"));
    qputenv("TMPDIR", homePath + "/tmp");
    QDir::setCurrent(QString::fromLocal8Bit(homePath));
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir::setCurrent(QDir::rootPath());
    return result;
}
