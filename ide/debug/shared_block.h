#pragma once
// Texts in the shared-memory blocks of the debug channel: UTF-8 from the block's first byte up to the first NUL.
// Callers hold the block's lock. Nothing is ever read or written beyond the block.
#include <QByteArray>

class QSharedMemory;

namespace sharedblock {

// The block's text; a block without NUL gives its whole content. Empty when the block is not attached.
QByteArray readText(const QSharedMemory& block);

// Writes the text and its NUL; a text longer than the block's size minus one is cut there. False when the block is
// not attached.
bool writeText(QSharedMemory& block, const QByteArray& text);

// True when the text fits the block with its NUL.
bool fits(const QSharedMemory& block, const QByteArray& text);

}  // namespace sharedblock
