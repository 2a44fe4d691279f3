/*
 * Puts the breakpoint text into the shared block while its lock is held, or empties it; without a
 * block, both do nothing.
 */
#include "ide/debug/breakpoint_block.h"

#include <QDebug>
#include <QSharedMemory>

#include "ide/debug/shared_block.h"
#include "ide/platform/ide_platform.h"

void BreakpointBlock::write(const QByteArray& text) {
    if (!memory) return;
    const ideplatform::BlockLock lock(*memory);
    // Without the lock the block keeps what it held, so the game goes on reading its earlier
    // breakpoints, and the panel is told.
    if (!lock) {
        emit problem(lock.problemLine(QStringLiteral("断点未能交给游戏：")));
        return;
    }
    if (sharedblock::fits(*memory, text)) {
        sharedblock::writeText(*memory, text);
    } else {
        qDebug().noquote() << QStringLiteral("breakpoints too large for game_debug");
        sharedblock::writeText(*memory, QByteArray());
    }
}

void BreakpointBlock::clear() {
    if (!memory) return;
    const ideplatform::BlockLock lock(*memory);
    if (lock) sharedblock::writeText(*memory, QByteArray());
}
