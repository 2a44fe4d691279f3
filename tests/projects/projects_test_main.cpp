// Runs on Qt's offscreen platform in a private working folder ("./config.ini" lives there) with a private HOME.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>

#include "tests/support/temp_dir.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::TempDir home;
    const QByteArray homePath = QByteArray::fromStdString(home.str());
    qputenv("HOME", homePath);
    qputenv("XDG_CONFIG_HOME", homePath + "/.config");
    QDir::setCurrent(QString::fromLocal8Bit(homePath));
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    QDir::setCurrent(QDir::rootPath());
    return result;
}
