#pragma once
// A main window on a private X server whose runs start a copy of the real Corvex from the test's own application
// folder, with the debug blocks the IDE's start-up would make.
#include <gtest/gtest.h>

#include <QSharedMemory>
#include <filesystem>
#include <memory>

#include "ide/debug/run_control.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/ide_platform.h"
#include "ide/shell/mainwindow.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace idedebugtest {

class WindowWithRuntime : public ::testing::Test {
protected:
    testsupport::XvfbServer xvfb;
    testsupport::TempDir dir;
    QString root = QString::fromStdString(dir.str());
    std::unique_ptr<QSharedMemory> game, debug;
    std::unique_ptr<MainWindow> window;

    // The application folder, the environment the runtime inherits (the display, the test's private TMPDIR where the
    // blocks are found, no browser), the blocks and the window.
    void SetUp() override {
        ASSERT_TRUE(xvfb.ok());
        std::filesystem::create_directories(dir.path() / "app");
        std::filesystem::create_directories(dir.path() / "games");
        std::filesystem::copy_file(testsupport::corvexBinary(), dir.path() / "app/Corvex");
        appfolder::setPath(root + "/app");
        qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
        qputenv("CORVEX_CHROME", (root + "/no-browser").toLocal8Bit());
        game = std::make_unique<QSharedMemory>();
        debug = std::make_unique<QSharedMemory>();
        ASSERT_TRUE(ideplatform::createSharedBlock(*game, "game_corvex", 4096));
        ASSERT_TRUE(ideplatform::createSharedBlock(*debug, "game_debug", 4096));
        window = std::make_unique<MainWindow>();
        window->setSharedMemory(game.get(), debug.get());
    }
    void TearDown() override {
        RunControl(nullptr).killGame();
        window.reset();
        appfolder::setPath(QString());
        qunsetenv("CORVEX_CHROME");
    }
};

}  // namespace idedebugtest
