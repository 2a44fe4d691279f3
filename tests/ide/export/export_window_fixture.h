#pragma once
// A main window over a private application folder and a copy of a project fixture; the tests answer the
// information boxes and the export folder chooser.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "ide/export/export_front_end.h"
#include "ide/platform/app_folder.h"
#include "ide/platform/dialogs.h"
#include "ide/projects/project_session.h"
#include "ide/scene/resource_staging.h"
#include "ide/shell/mainwindow.h"
#include "tests/ide/export/engine_stand_in.h"
#include "tests/ide/export/export_test_util.h"
#include "tests/support/corvex_runner.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

class ExportWindowFixture : public ::testing::Test {
protected:
    // `fixture`: the project's folder under the fixtures ("android/droid"), copied to "projects/<its name>".
    explicit ExportWindowFixture(std::string fixture) : fixture(std::move(fixture)) {}

    // Subclasses write their application files first, then call this.
    void SetUp() override {
        dialogs::setInformationHandler(
            [this](QWidget*, const QString& title, const QString& text) { boxes << title + "/" + text; });
        ExportFrontEnd::setFolderChooser([this](const QString& caption) {
            captions << caption;
            return chosen;
        });
        appfolder::setPath(exporttest::q(apps()));
        exporttest::standInBrowserEngine(apps());
        std::filesystem::create_directories(root.path() / "projects");
        std::filesystem::copy(testsupport::fixturesDir() + "/" + fixture, projectFolder(),
                              std::filesystem::copy_options::recursive);
        window = std::make_unique<MainWindow>();
    }
    void TearDown() override {
        // Every job has ended before the window goes.
        if (window) testsupport::waitUntil([this] { return !window->exportFrontEnd().anyRunning(); });
        window.reset();
        dialogs::setInformationHandler({});
        ExportFrontEnd::setFolderChooser({});
        appfolder::setPath(QString());
    }

    std::filesystem::path apps() const { return root.path() / "apps"; }
    std::filesystem::path projectFolder() const {
        return root.path() / "projects" / std::filesystem::path(fixture).filename();
    }
    void openProject() {
        const std::string name = std::filesystem::path(fixture).filename().string();
        window->openPro(exporttest::q(projectFolder() / (name + ".gmp")));
    }
    ExportFrontEnd& exports() const { return window->exportFrontEnd(); }
    QString log() const { return window->outputView()->toPlainText(); }
    // Serves the event loop until the output panel shows the text.
    bool waitForLog(const QString& text, int ms = 20000) {
        return testsupport::waitUntil(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return log().contains(text);
            },
            std::chrono::milliseconds(ms));
    }

    // Serves the event loop until the stagings asked for so far have ended and what waited for them has run: an
    // export goes on once its staging, off the window's thread, has ended.
    // Once the export just asked for has been staged: its staging starts after the check of its scripts, off the
    // window's thread, and says so first.
    bool afterStaging() {
        if (!testsupport::waitUntil(
                [&] {
                    QApplication::processEvents(QEventLoop::AllEvents, 20);
                    return log().contains(QStringLiteral("正在整理资源文件"));
                },
                std::chrono::milliseconds(20000)))
            return false;
        bool staged = false;
        ResourceStaging::afterStagings(window.get(), [&] { staged = true; });
        return testsupport::waitUntil(
            [&] {
                QApplication::processEvents(QEventLoop::AllEvents, 20);
                return staged;
            },
            std::chrono::milliseconds(20000));
    }

    testsupport::TempDir root;
    std::unique_ptr<MainWindow> window;
    QStringList boxes, captions;
    QString chosen;

private:
    std::string fixture;
};
