// The local socket listener with real local clients.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QThreadPool>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ide/debug/SocketThread.h"
#include "tests/ide/debug/event_wait.h"
#include "tests/ide/scene/qstring_printer.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/temp_dir.h"

using idedebugtest::processEventsUntil;

namespace {

using testsupport::kFusePassthrough;

struct Listener {
    testsupport::TempDir dir;
    QString name = QString::fromStdString(dir.str()) + "/trenviosocket";
    QObject context;
    QStringList lines;
    QPointer<SocketThread> thread;

    explicit Listener(bool start = true) {
        if (start) begin();
    }
    void begin() {
        thread = SocketThread::startOnThread(name, [this](SocketThread* started) {
            QObject::connect(started, &SocketThread::logData, &context, [this](const QString& text) { lines << text; });
        });
    }
    ~Listener() {
        if (thread) thread->stop();
        processEventsUntil([this] { return thread.isNull(); });
    }
    // Sends the text and hangs up; a silent client waits for the listener to hang up.
    void send(const QByteArray& bytes) {
        QLocalSocket client;
        client.connectToServer(name);
        ASSERT_TRUE(client.waitForConnected(5000)) << client.errorString().toStdString();
        if (!bytes.isEmpty()) {
            client.write(bytes);
            client.disconnectFromServer();
        }
        if (client.state() != QLocalSocket::UnconnectedState) client.waitForDisconnected(5000);
    }
    // Sends the text through a plain blocking socket, as a program without Qt does; false when a write failed.
    bool sendPlain(const QByteArray& bytes) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
        bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        for (int sent = 0; ok && sent < bytes.size();) {
            const ssize_t n = ::send(fd, bytes.constData() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            ok = n > 0;
            sent += ok ? static_cast<int>(n) : 0;
        }
        if (fd >= 0) ::close(fd);
        return ok;
    }
};

}  // namespace

TEST(SocketThread, EachClientsTextBecomesOneLine) {
    Listener listener;
    listener.send("\xe6\xb5\x8b\xe8\xaf\x95");  // 测试
    listener.send(QByteArray("ab\0cd", 5));
    listener.send("Error: second client");
    ASSERT_TRUE(processEventsUntil([&] { return listener.lines.size() == 3; }));
    EXPECT_EQ(listener.lines, QStringList({"测试", "ab\u2400cd", "Error: second client"}));
}

// Messages of any size are read whole and shown as the game's output is: a line at most 16 KB, cut between whole
// characters with the count of bytes cut, at most 1,000 lines per message with a note of the rest; the sender's
// writes all succeed.
TEST(SocketThread, LongMessagesAreCutWithANoteAndNeverDropped) {
    Listener listener;
    const QByteArray line16k(16 * 1024 - 1, 'x');
    struct Case {
        const char* what;
        QByteArray sent;
        QStringList shown;
    };
    const Case cases[] = {
        {"4 MB without a line end",
         QByteArray(4 << 20, 'a'),
         {QString(16 * 1024, 'a') + QStringLiteral(" …［此行过长，已截去 %1 字节］").arg((4 << 20) - 16 * 1024)}},
        {"a cut inside a character",
         line16k + "\xe4\xb8\xad" + "tail\r\nnext\n",
         {QString::fromLatin1(line16k) + QStringLiteral(" …［此行过长，已截去 7 字节］"), "next"}},
        {"lines past the thousandth", QByteArray("l\n").repeated(1500) + "end",
         QStringList(QVector<QString>(1000, "l").toList())
             << QStringLiteral("[WARN] 本地套接字收到的消息过长，其后 501 行未显示")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        listener.lines.clear();
        EXPECT_TRUE(listener.sendPlain(c.sent)) << std::strerror(errno);
        ASSERT_TRUE(processEventsUntil([&] { return listener.lines.size() >= c.shown.size(); }));
        EXPECT_EQ(listener.lines, c.shown);
    }
}

TEST(SocketThread, ASilentClientGivesAnEmptyLineAndTheNextIsServed) {
    Listener listener;
    listener.send(QByteArray());
    listener.send("after");
    ASSERT_TRUE(processEventsUntil([&] { return listener.lines.size() == 2; }));
    EXPECT_EQ(listener.lines, QStringList({"", "after"}));
}

TEST(SocketThread, AStaleSocketIsReplacedAndOnlyThisUserMayConnect) {
    // The folder lies where another user can reach it (the test's private TMPDIR cannot be), so that only the
    // socket's own access decides.
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", "/tmp");
    Listener listener(false);
    qputenv("TMPDIR", savedTmp);
    // A socket file left behind by a crashed IDE.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, listener.name.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    listener.begin();
    listener.send("fresh");
    ASSERT_TRUE(processEventsUntil([&] { return listener.lines.size() == 1; }));
    EXPECT_EQ(listener.lines.first(), "fresh");

    struct stat info {};
    ASSERT_EQ(::stat(listener.name.toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is for its owner only";

    if (::geteuid() != 0) GTEST_SKIP() << "another user can only be arranged as root";
    std::filesystem::permissions(listener.dir.path(), std::filesystem::perms::all);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, listener.name.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
        ::_exit(connected ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a second user's connection was accepted";
}

// A name that cannot be listened on (a folder where the socket must go) gives no listener and no thread, and says
// why; the folder is left alone.
TEST(SocketThread, NoListenerWhereTheSocketCannotBe) {
    testsupport::TempDir dir;
    const QString name = QString::fromStdString(dir.str()) + "/trenviosocket";
    std::filesystem::create_directories(dir.path() / "trenviosocket/inside");
    bool connected = false;
    QString error;
    SocketThread* listener = SocketThread::startOnThread(
        name, [&](SocketThread*) { connected = true; }, &error);
    EXPECT_EQ(listener, nullptr);
    EXPECT_FALSE(connected);
    EXPECT_EQ(error, "无法在 " + QString::fromStdString(dir.str()) + " 中创建本地套接字：" + std::strerror(EADDRINUSE) +
                         "；请把 TMPDIR 设为本机磁盘上只属于你的文件夹（如 /tmp）后重启 Trenvio");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "trenviosocket/inside"));
}

// A folder on a share (a FUSE mount, as sshfs and SMB are) where no local socket can be made: the reason is the
// system's, with the cause and the way out, never a bare error number.
TEST(SocketThread, OnAShareTheRefusalGivesTheCauseAndTheWayOut) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "disk");
    std::filesystem::create_directories(dir.path() / "mnt");
    testsupport::FuseMount mount(kFusePassthrough, dir.str() + "/disk", dir.str() + "/mnt");
    if (!mount.mounted()) GTEST_SKIP() << mount.skipReason();
    const QString folder = QString::fromStdString(dir.str()) + "/mnt";
    QString error;
    EXPECT_EQ(SocketThread::startOnThread(folder + "/trenviosocket", {}, &error), nullptr);
    EXPECT_EQ(error, "无法在 " + folder + " 中创建本地套接字：" + std::strerror(ENOSYS) +
                         "（该文件夹在网络或 FUSE 文件系统上，这类文件系统大多不支持本地套接字）"
                         "；请把 TMPDIR 设为本机磁盘上只属于你的文件夹（如 /tmp）后重启 Trenvio");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "disk"));
}
