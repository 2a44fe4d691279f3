// Test peer standing in for the IDE on the debug channel: makes the blocks "game_corvex" and "game_debug" as the IDE
// does, writes the breakpoint text and prints "ready <pid> <folder>" (its pid as the runtime sees it, for CORVEX_IDE,
// and its channel folder, for CORVEX_IDE_FOLDER). Then it
// polls "game_corvex" like the IDE's poller: each "data", "runend" or "err" message is printed as one line and
// cleared, and each "data" is answered with the next reply. A reply is one or more actions joined by " + ": a command
// (".c", ".s", ".n", ".o"), "debug=<text>" (replaces the breakpoint text), "wait=<ms>" (holds the answer back),
// "until=<path>" (holds it back until that file exists, as a user takes their time) or "exit" (ends at once, as a
// crashing IDE does). Ends after "runend" or "err" (0), or after 60 s (3).
// Usage: ide_peer <breakpoint text> [reply...]
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedMemory>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "ide/platform/ide_platform.h"

namespace {

constexpr int kBlockSize = 1024000;

void put(QSharedMemory& block, const QByteArray& text) {
    const ideplatform::BlockLock lock(block);
    std::memcpy(block.data(), text.constData(), static_cast<size_t>(text.size()));
    static_cast<char*>(block.data())[text.size()] = '\0';
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    QSharedMemory game, debug;
    if (!ideplatform::createSharedBlock(game, "game_corvex", kBlockSize) ||
        !ideplatform::createSharedBlock(debug, "game_debug", kBlockSize)) {
        std::fprintf(stderr, "create: %s %s\n", qPrintable(game.errorString()), qPrintable(debug.errorString()));
        return 4;
    }
    put(debug, QByteArray(argv[1]));
    put(game, QByteArray());
    std::printf("ready %d %s\n", static_cast<int>(::getpid()), qPrintable(ideplatform::channelFolder()));
    std::fflush(stdout);

    int nextReply = 2;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        QThread::msleep(20);
        QString type;
        {
            const ideplatform::BlockLock lock(game);
            if (!lock) continue;
            const QByteArray text(static_cast<const char*>(game.data()));
            type = QJsonDocument::fromJson(text).object().value("type").toString();
            if (type == "data" || type == "runend" || type == "err") {
                std::printf("%s\n", text.constData());
                std::fflush(stdout);
                static_cast<char*>(game.data())[0] = '\0';
            }
        }
        if (type == "runend" || type == "err") return 0;
        if (type != "data" || nextReply >= argc) continue;
        for (const QString& action : QString::fromUtf8(argv[nextReply++]).split(" + ")) {
            if (action.startsWith("debug=")) {
                put(debug, action.mid(6).toUtf8());
            } else if (action.startsWith("wait=")) {
                QThread::msleep(action.mid(5).toULong());
            } else if (action.startsWith("until=")) {
                while (!QFileInfo::exists(action.mid(6)) && timer.elapsed() < 60000) QThread::msleep(20);
            } else if (action == "exit") {
                ::_exit(0);
            } else {
                put(game, QByteArray("{\"type\":\"mingling\",\"data\":\"") + action.toUtf8() + "\"}");
            }
        }
    }
    return 3;
}
