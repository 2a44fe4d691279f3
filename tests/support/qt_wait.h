#pragma once
// Waiting in Qt tests: the event loop runs (queued signals, timers, deferred deletes) until the condition holds or
// the time is up. The calling program brings QtCore.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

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

}  // namespace testsupport
