// Test peer: attaches to the IDE's shared-memory block for a key (under the user's name for it, as a runtime derives
// it) and writes one text into it under the block's lock, as a runtime would. Usage: block_writer <key> <text> |
// block_writer <key> --fill
// (--fill writes non-NUL bytes over the whole block).
#include <QCoreApplication>
#include <QSharedMemory>
#include <cstdio>
#include <cstring>

#include "ide/platform/ide_platform.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) return 2;
    QSharedMemory block;
    if (!ideplatform::attachSharedBlock(block, argv[1])) {
        std::fprintf(stderr, "attach: %s\n", block.errorString().toLocal8Bit().constData());
        return 3;
    }
    {
        const ideplatform::BlockLock lock(block);
        if (!lock) return 4;
        char* data = static_cast<char*>(block.data());
        if (std::strcmp(argv[2], "--fill") == 0) {
            std::memset(data, 'x', static_cast<size_t>(block.size()));
        } else {
            const size_t length = std::strlen(argv[2]);
            if (length + 1 > static_cast<size_t>(block.size())) return 5;
            std::memcpy(data, argv[2], length + 1);
        }
    }
    block.detach();
    return 0;
}
