#pragma once
// Helpers shared by the debug-channel tests: waiting on the Qt event loop and reading a shared block's text.
#include <QByteArray>
#include <QSharedMemory>

#include "ide/debug/shared_block.h"
#include "ide/platform/ide_platform.h"
#include "tests/support/qt_wait.h"

namespace idedebugtest {

using testsupport::processEventsUntil;

// The block's text, read under its lock.
inline QByteArray lockedText(QSharedMemory& block) {
    const ideplatform::BlockLock lock(block);
    return sharedblock::readText(block);
}

}  // namespace idedebugtest
