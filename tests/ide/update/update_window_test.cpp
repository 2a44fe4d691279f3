// The updater in the real main window: installing a new version and closing during a download both go through the
// window's close path, with its save question, against a loopback HTTPS server.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QSettings>
#include <QSslCertificate>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ide/editor/editor_tabs.h"
#include "ide/platform/dialogs.h"
#include "ide/platform/ide_platform.h"
#include "ide/projects/project_session.h"
#include "ide/scene/game_scene.h"
#include "ide/shell/mainwindow.h"
#include "ide/shell/scene_tab.h"
#include "ide/update/UpdateFrontEnd.h"
#include "tests/ide/update/update_server.h"
#include "tests/support/qt_wait.h"
#include "tests/support/temp_dir.h"

using testsupport::processEventsUntil;
using updatetest::kManifestPath;
using updatetest::UpdateServer;

namespace {

const std::string kInstaller = "#!/bin/sh\necho new version\n";
const std::string kPackage(300000, 'p');

// A main window on project Demo with a.js saved as "old" and edited to "new", whose update host is the test's server;
// every question is answered by `answer` and recorded.
struct Window {
    testsupport::TempDir dir;
    QString previousFolder = QDir::currentPath();
    std::unique_ptr<MainWindow> window;
    QStringList questions;
    std::function<QMessageBox::StandardButton(const QString&)> answer;
    int launched = 0, quits = 0;
    QString downloadPath;

    explicit Window(const UpdateServer& server) {
        // ./config.ini names the update host: in this test's own folder.
        QDir::setCurrent(QString::fromStdString(dir.str()));
        QSettings(QStringLiteral("./config.ini"), QSettings::IniFormat)
            .setValue(QStringLiteral("update/host"), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        AutoUpdater::setExtraCaCertificates(
            QSslCertificate::fromPath(QString::fromStdString(updatetest::certificateFile())));
        window = std::make_unique<MainWindow>();
        window->show();
        window->session().proPath = QString::fromStdString(dir.str());
        window->session().proName = "Demo";
        window->session().folderName = "Demo";
        dir.write("Demo/a.js", "old");
        window->openFileTab("Demo/a.js");
        window->editorTabs().currentEdit->setPlainText("new");
        dialogs::setQuestionHandler([this](QWidget*, const QString&, const QString& text) {
            questions << text.section('\n', 0, 0);
            return answer ? answer(text) : QMessageBox::Yes;
        });
        dialogs::setInformationHandler([](QWidget*, const QString&, const QString&) {});
        const QString app = QString::fromStdString(dir.str()) + "/app";
        QDir().mkpath(app);
        window->updateFrontEnd().prepareUpdater = [this, app](AutoUpdater* updater) {
            updater->setAppFolder(app);
            updater->launcher = [this](const QString& program) {
                downloadPath = program;
                ++launched;
                return true;
            };
            // The window's own quit would end this test's event loop.
            updater->quitApplication = [this] { ++quits; };
        };
    }
    ~Window() {
        dialogs::setQuestionHandler({});
        dialogs::setInformationHandler({});
        window.reset();
        QDir::setCurrent(previousFolder);
    }
    std::string disk() const { return testsupport::readFile(dir.path() / "Demo/a.js"); }
};

std::string manifest(const UpdateServer& server) {
    return "{\"version\": \"99.0.0\", \"download_url\": \"" + server.url("/pkg/setup") +
           "\", \"download_example\": \"" + server.url("/pkg/example.zip") + "\"}";
}

}  // namespace

// "Yes" on the new version: the installer arrives, then the window's close path asks about the modified tab. Cancel
// keeps the IDE open and starts nothing; Yes saves, starts the installer and quits; No starts it without saving.
TEST(UpdateWindow, InstallingANewVersionClosesThroughTheSaveQuestion) {
    struct Case {
        const char* name;
        QMessageBox::StandardButton saveAnswer;
        bool installs;
        std::string disk;
    };
    const Case cases[] = {
        {"cancel", QMessageBox::Cancel, false, "old"},
        {"save", QMessageBox::Yes, true, "new"},
        {"discard", QMessageBox::No, true, "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServer server;
        server.routes().Get(kManifestPath, [&server](const httplib::Request&, httplib::Response& res) {
            res.set_content(manifest(server), "application/json");
        });
        server.routes().Get("/pkg/setup", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kInstaller, "application/octet-stream");
        });
        server.start();
        Window w(server);
        std::string installerAtQuestion;
        w.answer = [&](const QString& text) {
            if (!text.startsWith(QStringLiteral("文件未保存"))) return QMessageBox::Yes;
            // The installer is whole on disk but not started while the question is open.
            EXPECT_EQ(w.launched, 0);
            return c.saveAnswer;
        };
        w.window->onhelpAutoUpdaterSetup();
        ASSERT_TRUE(processEventsUntil([&] { return w.questions.size() >= 2; }));
        ASSERT_TRUE(processEventsUntil([&] { return w.launched > 0 || !w.window->updateFrontEnd().autoUpdater; }));
        EXPECT_EQ(w.questions,
                  QStringList({QStringLiteral("发现新版本：99.0.0"), QStringLiteral("文件未保存，需要保存吗？")}));
        EXPECT_EQ(w.launched, c.installs ? 1 : 0);
        EXPECT_EQ(w.quits, c.installs ? 1 : 0);
        EXPECT_EQ(w.disk(), c.disk);
        EXPECT_TRUE(w.window->isVisible());  // the test's quit stand-in leaves the window
        if (c.installs) {
            EXPECT_EQ(testsupport::readFile(w.downloadPath.toStdString()), kInstaller);
            QDir(QFileInfo(w.downloadPath).path()).removeRecursively();
        } else {
            EXPECT_EQ(w.window->editorTabs().currentEdit->toPlainText(), "new");
        }
    }
}

// A value refused in a scene tab does not turn the installer's quit down unasked: the save question names it, and
// Cancel keeps the IDE open without starting the installer.
TEST(UpdateWindow, ARefusedSceneValueIsNamedInTheQuestionBeforeInstalling) {
    UpdateServer server;
    server.routes().Get(kManifestPath, [&server](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest(server), "application/json");
    });
    server.routes().Get("/pkg/setup", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kInstaller, "application/octet-stream");
    });
    server.start();
    Window w(server);
    w.dir.write("Demo/scene/s.scene",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UI><element type=\"Scene\" name=\"scene\">"
                "<element type=\"Label\" name=\"lbl\"/></element></UI>\n");
    w.window->openSceneTab("Demo/scene/s.scene");
    GameScene* scene = nullptr;
    for (const TabInfo& tab : w.window->editorTabs().tabList)
        if (auto* sceneTab = dynamic_cast<GameSceneTab*>(tab.scene)) scene = &sceneTab->editor();
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->selectPath("scene/lbl"));
    scene->fontSizeEdit->setText("1.5");
    emit scene->fontSizeEdit->textEdited("1.5");
    emit scene->fontSizeEdit->editingFinished();
    QStringList asked;
    w.answer = [&](const QString& text) {
        if (!text.startsWith(QStringLiteral("文件未保存"))) return QMessageBox::Yes;
        asked << text;
        return QMessageBox::Cancel;
    };
    w.window->onhelpAutoUpdaterSetup();
    ASSERT_TRUE(processEventsUntil([&] { return w.questions.size() >= 2 || !w.window->updateFrontEnd().autoUpdater; }));
    ASSERT_TRUE(processEventsUntil([&] { return !w.window->updateFrontEnd().autoUpdater; }));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.at(0).endsWith("中 lbl 的 字体大小：“1.5”不是整数，未保存")) << asked.at(0).toStdString();
    EXPECT_EQ(w.launched, 0);
    EXPECT_EQ(w.quits, 0);
    EXPECT_EQ(w.disk(), "old");
}

// Closing while a package downloads asks first: No keeps the window and the download; Yes stops it and removes its
// partial file and folder before the window closes.
TEST(UpdateWindow, ClosingDuringADownloadAsksAndStopsItWithItsFiles) {
    UpdateServer server;
    std::atomic<bool> release{false};
    server.routes().Get(kManifestPath, [&server](const httplib::Request&, httplib::Response& res) {
        res.set_content(manifest(server), "application/json");
    });
    server.routes().Get("/pkg/example.zip", [&release](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/zip", [&release](size_t offset, httplib::DataSink& sink) {
            if (offset == 0) return sink.write(kPackage.data(), 100000);
            for (int i = 0; i < 500 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return false;
        });
    });
    server.start();
    Window w(server);
    w.window->onhelpAutoUpdaterExample();
    AutoUpdater* updater = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        updater = w.window->updateFrontEnd().autoUpdater;
        return updater && !updater->downloadPath.isEmpty() && QFileInfo(updater->downloadPath).size() > 0;
    }));
    const QString partial = updater->downloadPath;

    w.answer = [](const QString& text) {
        return text.startsWith(QStringLiteral("游戏源码的下载仍在进行")) ? QMessageBox::No : QMessageBox::Yes;
    };
    w.questions.clear();
    EXPECT_FALSE(w.window->close());
    EXPECT_EQ(w.questions, QStringList({QStringLiteral("游戏源码的下载仍在进行。")}));
    EXPECT_TRUE(w.window->isVisible());
    EXPECT_TRUE(QFileInfo::exists(partial));

    w.answer = [](const QString& text) {
        return text.startsWith(QStringLiteral("文件未保存")) ? QMessageBox::No : QMessageBox::Yes;
    };
    w.questions.clear();
    EXPECT_TRUE(w.window->close());
    EXPECT_EQ(w.questions,
              QStringList({QStringLiteral("游戏源码的下载仍在进行。"), QStringLiteral("文件未保存，需要保存吗？")}));
    EXPECT_FALSE(QFileInfo::exists(partial));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(partial).path()));
    EXPECT_EQ(w.disk(), "old");
    release = true;
}

// SIGTERM with a window open goes through the same close path: the save question is asked before the IDE ends.
TEST(UpdateWindow, TerminationSignalClosesThroughTheSaveQuestion) {
    UpdateServer server;
    server.start();
    Window w(server);
    w.answer = [](const QString&) { return QMessageBox::Yes; };
    ideplatform::quitOnTerminationSignals();
    MainWindow* window = w.window.get();
    ideplatform::setTerminationHandler([window] { window->closeAndQuit(); });
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !w.window->isVisible(); }));
    EXPECT_EQ(w.questions, QStringList({QStringLiteral("文件未保存，需要保存吗？")}));
    EXPECT_EQ(w.disk(), "new");
    ideplatform::setTerminationHandler({});
}
