/*
 * Reads and writes NUL-terminated text at the start of an attached shared-memory block, and bounds
 * every copy by the block's size.
 */
#include "ide/debug/shared_block.h"

#include <QSharedMemory>
#include <cstring>

namespace sharedblock {

QByteArray readText(const QSharedMemory& block) {
    const char* data = static_cast<const char*>(block.constData());
    if (!data || block.size() <= 0) return QByteArray();
    const size_t size = static_cast<size_t>(block.size());
    return QByteArray(data, static_cast<int>(strnlen(data, size)));
}

bool writeText(QSharedMemory& block, const QByteArray& text) {
    char* data = static_cast<char*>(block.data());
    if (!data || block.size() <= 0) return false;
    // One byte is kept for the NUL: a 10-byte block takes at most 9 characters, and a longer text
    // is cut there.
    const int length = qMin(text.size(), block.size() - 1);
    std::memcpy(data, text.constData(), static_cast<size_t>(length));
    data[length] = '\0';
    return true;
}

bool fits(const QSharedMemory& block, const QByteArray& text) {
    return text.size() < block.size();
}

}  // namespace sharedblock
