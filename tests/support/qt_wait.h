#pragma once
// Waiting in Qt tests: the event loop runs (queued signals, timers, deferred deletes) until the condition holds or
// the time is up. The calling program brings QtCore.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>

namespace testsupport {

// Processes events until the condition holds; false when the time ran out first.
template <class Cond>
bool processEventsUntil(Cond&& cond, int timeoutMs = 20000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);  // what is awaited may be another thread's or process's work
    }
    return true;
}

// Turns the event loop until no pass took over 50 ms for a whole second: what the window was asked to do is done.
// False when it was not quiet within the time.
inline bool processEventsUntilQuiet(int timeoutMs) {
    QElapsedTimer quiet, settling;
    qint64 lastTurn = 0;
    QTimer turn;
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (settling.elapsed() - lastTurn > 50) quiet.restart();
        lastTurn = settling.elapsed();
    });
    settling.start();
    quiet.start();
    turn.start(5);
    return processEventsUntil([&] { return quiet.elapsed() > 1000; }, timeoutMs);
}

}  // namespace testsupport
