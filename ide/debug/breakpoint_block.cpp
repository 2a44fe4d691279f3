#include "ide/debug/breakpoint_block.h"

#include <QDebug>
#include <QSharedMemory>

#include "ide/debug/shared_block.h"

void BreakpointBlock::write(const QByteArray& text) {
    if (!memory) return;
    if (!memory->lock()) {
        qDebug().noquote() << QStringLiteral("debugChange lock err");
        return;
    }
    if (sharedblock::fits(*memory, text)) {
        sharedblock::writeText(*memory, text);
    } else {
        qDebug().noquote() << QStringLiteral("breakpoints too large for game_debug");
        sharedblock::writeText(*memory, QByteArray());
    }
    memory->unlock();
}

void BreakpointBlock::clear() {
    if (!memory || !memory->lock()) return;
    sharedblock::writeText(*memory, QByteArray());
    memory->unlock();
}
