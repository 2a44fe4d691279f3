#pragma once
// The QApplication of a test program whose windows are real X11 windows: on xcb, on a private Xvfb that lives as long
// as the process. A child session started by such a test (CORVEX_TEST_KEEP_DISPLAY set) uses its parent's server.
#include <QApplication>
#include <QDir>
#include <memory>

#include "tests/support/temp_dir.h"
#include "tests/support/xvfb.h"

namespace testsupport {

inline QApplication& x11Application() {
    static std::unique_ptr<XvfbServer> server;
    // Lives until the process ends by design: Qt's own statics are gone by the time static objects are destroyed.
    static QApplication* app = nullptr;
    if (!app) {
        if (qEnvironmentVariableIsEmpty("CORVEX_TEST_KEEP_DISPLAY")) {
            server = std::make_unique<XvfbServer>();
            qputenv("DISPLAY", QByteArray::fromStdString(server->display()));
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
        // Local sockets, shared-memory keys and Qt's temporary files stay in this process's own folder.
        const QByteArray tmp = QByteArray::fromStdString(privateTempFolder()) + "/tmp";
        QDir().mkpath(QString::fromLocal8Bit(tmp));
        qputenv("TMPDIR", tmp);
        static int argc = 1;
        static char name[] = "x11test";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    return *app;
}

}  // namespace testsupport
