// The reference of the IDE start-up benchmark: an empty QMainWindow, shown maximised as Trenvio shows its window,
// prints the same idle line once it is exposed and the event loop has nothing left to do, then quits.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMainWindow>
#include <QWindow>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QApplication app(argc, argv);
    QMainWindow window;
    window.resize(1200, 800);
    window.showMaximized();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &window, [&] {
        QWindow* handle = window.windowHandle();
        if (!window.isVisible() || !handle || !handle->isExposed()) return;
        std::fputs("trenvio-probe: idle\n", stderr);
        std::fflush(stderr);
        QCoreApplication::quit();
    });
    return app.exec();
}
