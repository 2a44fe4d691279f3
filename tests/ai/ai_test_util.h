#pragma once
// Waiting on Qt signals in the AI tests: the event loop runs until the condition holds or the time is up.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QThread>
#include <functional>
#include <string>

namespace aitest {

inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline QString q(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace aitest
