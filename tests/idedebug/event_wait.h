#pragma once
// Helpers shared by the debug-channel tests: waiting on the Qt event loop and reading a shared block's text.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSharedMemory>

#include "ide/debug/shared_block.h"

namespace idedebugtest {

// Processes events until the condition holds; false when the time ran out first.
template <class Cond>
bool processEventsUntil(Cond cond, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!cond()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The block's text, read under its lock.
inline QByteArray lockedText(QSharedMemory& block) {
    block.lock();
    const QByteArray text = sharedblock::readText(block);
    block.unlock();
    return text;
}

}  // namespace idedebugtest
