// The per-user names of the debugger channel's blocks, and the System V objects a runtime without Qt derives from them.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QSharedMemory>

#include "ide/platform/ide_platform.h"
#include "platform/shared_block_names.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SharedBlockNames, KeyAndUserMakeTheName) {
    EXPECT_EQ(platform::sharedBlockName("game_corvex", 1000), "game_corvex_u1000");
    EXPECT_EQ(platform::sharedBlockName("game_debug", 0), "game_debug_u0");
    EXPECT_NE(platform::sharedBlockName("game_corvex", 1000), platform::sharedBlockName("game_corvex", 1001));
    EXPECT_EQ(platform::sharedBlockName("game_corvex"), platform::sharedBlockName("game_corvex", ::geteuid()));
}

// What the comment of sharedBlockName tells a runtime to do finds the IDE's segment and its lock.
TEST(SharedBlockNames, SystemVObjectsFollowFromTheName) {
    testsupport::TempDir tmp;
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QByteArray::fromStdString(tmp.str()));
    {
        QSharedMemory block;
        ASSERT_TRUE(ideplatform::createSharedBlock(block, "game_debug", 4096)) << block.errorString().toStdString();
        const std::string name = platform::sharedBlockName("game_debug");
        const std::string hash =
            QCryptographicHash::hash(QByteArray::fromStdString(name), QCryptographicHash::Sha1).toHex().toStdString();
        std::string letters;
        for (char ch : name)
            if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z')) letters += ch;
        const std::string segmentFile = tmp.str() + "/qipc_sharedmemory_" + letters + hash;
        const std::string lockFile = tmp.str() + "/qipc_systemsem_" + letters + hash;

        const int segment = shmget(ftok(segmentFile.c_str(), 'Q'), 0, 0);
        ASSERT_GE(segment, 0) << segmentFile;
        shmid_ds info{};
        ASSERT_EQ(shmctl(segment, IPC_STAT, &info), 0);
        EXPECT_EQ(info.shm_segsz, 4096u);
        EXPECT_EQ(info.shm_nattch, 1u);
        ASSERT_TRUE(block.lock());  // makes the lock if it was not made yet
        EXPECT_GE(semget(ftok(lockFile.c_str(), 'Q'), 1, 0), 0) << lockFile;
        block.unlock();
    }
    qputenv("TMPDIR", saved);
}

}  // namespace
