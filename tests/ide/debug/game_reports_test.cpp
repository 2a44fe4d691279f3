// The game's end of the debug channel in this process, against blocks made as the IDE makes them: a report never takes
// the place of a command the game has not taken, and none is dropped while the IDE's lock is busy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSharedMemory>
#include <atomic>
#include <chrono>
#include <thread>

#include "ide/debug/shared_block.h"
#include "ide/platform/ide_platform.h"
#include "runtime/ide_channel.h"

namespace {

class GameReports : public ::testing::Test {
protected:
    QSharedMemory game, debug;

    void SetUp() override {
        ASSERT_TRUE(ideplatform::createSharedBlock(game, "game_corvex", 4096));
        ASSERT_TRUE(ideplatform::createSharedBlock(debug, "game_debug", 4096));
        qputenv("CORVEX_IDE", QByteArray::number(static_cast<int>(::getpid())));
        qputenv("CORVEX_IDE_FOLDER", ideplatform::channelFolder().toLocal8Bit());
    }
    void TearDown() override {
        qunsetenv("CORVEX_IDE");
        qunsetenv("CORVEX_IDE_FOLDER");
    }
    void put(const QByteArray& text) {
        const ideplatform::BlockLock lock(game);
        sharedblock::writeText(game, text);
    }
    QByteArray text() {
        const ideplatform::BlockLock lock(game);
        return sharedblock::readText(game);
    }
};

const QByteArray kContinue = R"({"type":"mingling","data":".c"})";

TEST_F(GameReports, AReportWaitsBehindACommandTheGameHasNotTaken) {
    std::unique_ptr<IdeChannel> channel = IdeChannel::attach();
    ASSERT_TRUE(channel);
    // The IDE's Continue is in the block when the game reports a stop: the Continue stays, the stop waits.
    put(kContinue);
    channel->sendStop("Demo/main.js", 3, "go();", {});
    EXPECT_EQ(text(), kContinue);
    EXPECT_TRUE(channel->reportWaiting());
    EXPECT_FALSE(channel->flush());
    EXPECT_EQ(channel->takeCommand(), ".c");
    EXPECT_TRUE(channel->flush());
    EXPECT_EQ(text(), R"({"type":"data","fileName":"Demo/main.js","num":3,"str":"go();","data":[]})");

    // A stop the game went on from says nothing any more: it is dropped, not written later.
    put(kContinue);
    channel->sendStop("Demo/main.js", 4, "next();", {});
    channel->dropWaitingStop();
    EXPECT_EQ(channel->takeCommand(), ".c");
    EXPECT_TRUE(channel->flush());
    EXPECT_EQ(text(), "");

    // The end goes out even over a command nothing will take any more.
    put(kContinue);
    channel->sendRunEnd();
    EXPECT_EQ(text(), R"({"type":"runend"})");
}

// Another holder keeps the block's lock for longer than the game waits for it at a time: the error and then the end
// of the game still reach the block once the lock is free.
TEST_F(GameReports, NoReportIsDroppedWhileTheLockIsBusy) {
    for (const bool withError : {true, false}) {
        SCOPED_TRACE(withError ? "error" : "end");
        std::unique_ptr<IdeChannel> channel = IdeChannel::attach();
        ASSERT_TRUE(channel);
        put(QByteArray());
        QSharedMemory own;
        ASSERT_TRUE(ideplatform::attachSameBlock(own, game));
        std::atomic<int> held{0};  // 1 held, -1 failed
        std::thread holder([&] {
            const ideplatform::BlockLock lock(own);
            held = lock ? 1 : -1;
            if (lock)
                std::this_thread::sleep_for(std::chrono::milliseconds(
                    static_cast<int>(platform::SharedBlock::kLockTimeout.count()) * 3 / 2));
        });
        while (held == 0) std::this_thread::yield();
        if (held != 1) holder.join();
        ASSERT_EQ(held, 1);
        if (withError) {
            channel->sendError("Demo/main.js:2: ReferenceError: x is not defined");
            EXPECT_TRUE(channel->reportWaiting());
        }
        channel->sendRunEnd();
        holder.join();
        EXPECT_FALSE(channel->reportWaiting());
        EXPECT_EQ(text(), withError ? R"({"type":"err","info":"Demo/main.js:2: ReferenceError: x is not defined"})"
                                    : R"({"type":"runend"})");
    }
}

}  // namespace
