// The debug channel's poller reading messages that a second process writes into the block.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>
#include <QSharedMemory>

#include "ide/debug/ReadDbg.h"
#include "ide/debug/thread_start.h"
#include "ide/platform/ide_platform.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/process.h"

using idedebugtest::processEventsUntil;

namespace {

struct Channel {
    QString key = QStringLiteral("idedebug_channel_%1").arg(QCoreApplication::applicationPid());
    QSharedMemory block{key};
    Channel() {
        EXPECT_TRUE(ideplatform::createSharedBlock(block, block.key(), 4096));
    }
    // The second process writes the text under the block's lock.
    void writeFromOtherProcess(const std::string& text) {
        const testsupport::ProcessResult result = testsupport::runProcess({BLOCK_WRITER, key.toStdString(), text});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    QByteArray text() { return idedebugtest::lockedText(block); }
};

struct Heard {
    QStringList lines;  // "rundebug <file>|<num>|<str>", "info <json>", "err <text>"
    void listen(ReadDbg& poller, QObject* context) {
        QObject::connect(&poller, &ReadDbg::rundebug, context, [this](const QString& f, int n, const QString& s) {
            lines << QStringLiteral("rundebug %1|%2|%3").arg(f).arg(n).arg(s);
        });
        QObject::connect(&poller, &ReadDbg::rundebugInfo, context, [this](const QJsonArray& arr) {
            lines << "info " + QString::fromUtf8(QJsonDocument(arr).toJson(QJsonDocument::Compact));
        });
        QObject::connect(&poller, &ReadDbg::errInfo, context, [this](const QString& t) { lines << "err " + t; });
    }
};

}  // namespace

TEST(ReadDbg, OnePassPerMessageKind) {
    struct Case {
        const char* what;
        std::string message;
        QStringList heard;
        bool keepsPolling;
        bool staysInBlock;
    };
    const std::vector<Case> cases = {
        {"stop report",
         R"({"type":"data","fileName":"demo/main.js","num":7,"str":"var a = 1;","data":[{"a":"1"},{"b":2}]})",
         {"rundebug demo/main.js|7|var a = 1;", "info [{\"a\":\"1\"},{\"b\":2}]"},
         true,
         false},
        {"stop report without keys", R"({"type":"data"})", {"rundebug |0|", "info []"}, true, false},
        // A line saved in GBK, quoted as it is: decoded as the editor decodes the file.
        {"stop on a line that is not UTF-8",
         "{\"type\":\"data\",\"fileName\":\"demo/main.js\",\"num\":2,\"str\":\"n++; // \xCD\xE6\xBC\xD2\",\"data\":[]}",
         {"rundebug demo/main.js|2|n++; // " + QString::fromUtf8("\xCD\xE6\xBC\xD2"), "info []"},
         true,
         false},
        {"the IDE's own command", R"({"type":"mingling","data":".c"})", {}, true, true},
        // Anything else came from the game: one line in the output panel, and the block is free again.
        {"type in another case",
         R"({"type":"Data","num":1})",
         {"err [ERROR] 无法读取游戏发来的调试消息（未知的类型）：{\"type\":\"Data\",\"num\":1}"},
         true,
         false},
        {"no JSON", "hello", {"err [ERROR] 无法读取游戏发来的调试消息（不是 JSON）：hello"}, true, false},
        {"JSON but no object",
         "[1,2]",
         {"err [ERROR] 无法读取游戏发来的调试消息（不是 JSON 对象）：[1,2]"},
         true,
         false},
        {"game ended", R"({"type":"runend"})", {"rundebug :|-1|"}, false, false},
        {"script error", R"({"type":"err","info":"Error: boom"})", {"rundebug :|-1|", "err Error: boom"}, false, false},
        {"error without info", R"({"type":"err"})", {"rundebug :|-1|", "err "}, false, false},
        {"block full of bytes",
         "--fill",
         {"err [ERROR] 无法读取游戏发来的调试消息（不是 JSON）：" + QString(200, 'x') + "…"},
         true,
         false},
    };
    QObject context;
    for (const Case& c : cases) {
        Channel channel;
        ReadDbg poller;
        poller.setMemory(&channel.block);
        Heard heard;
        heard.listen(poller, &context);
        channel.writeFromOtherProcess(c.message);
        const QByteArray before = channel.text();
        EXPECT_EQ(poller.poll(), c.keepsPolling) << c.what;
        QCoreApplication::processEvents();
        EXPECT_EQ(heard.lines, c.heard) << c.what;
        EXPECT_EQ(channel.text(), c.staysInBlock ? before : QByteArray()) << c.what;
    }
}

TEST(ReadDbg, NoBlockStopsAtOnce) {
    ReadDbg poller;
    EXPECT_FALSE(poller.poll());
}

// A stop already waiting in the block is reported by the poller's very first pass, which its starter does not wait
// for: the starter is held back right after start() until that pass has taken the message.
TEST(ReadDbg, PollsOnItsThreadUntilTheGameEndsThenGoesAway) {
    Channel channel;
    QObject context;
    channel.writeFromOtherProcess(R"({"type":"data","fileName":"demo/a.js","num":3,"str":"x","data":[]})");
    threadstart::setHook([&] { processEventsUntil([&] { return channel.text().isEmpty(); }, 5000); });
    Heard heard;
    QPointer<ReadDbg> poller =
        ReadDbg::startOnThread(&channel.block, [&](ReadDbg* started) { heard.listen(*started, &context); });
    threadstart::setHook({});
    ASSERT_TRUE(processEventsUntil([&] { return heard.lines.size() == 2; }));
    EXPECT_EQ(heard.lines, QStringList({"rundebug demo/a.js|3|x", "info []"}));
    EXPECT_TRUE(poller->isRunning());

    channel.writeFromOtherProcess(R"({"type":"runend"})");
    ASSERT_TRUE(processEventsUntil([&] { return poller.isNull(); })) << "a finished poller is deleted";
    EXPECT_EQ(heard.lines.last(), "rundebug :|-1|");
    EXPECT_EQ(channel.text(), "");
}
