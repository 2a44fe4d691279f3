#pragma once
// Runs the Qt event loop until a condition holds, for the updater's window-side tests.
#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace updatetest {

inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace updatetest
