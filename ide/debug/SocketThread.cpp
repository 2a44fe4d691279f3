#include "ide/debug/SocketThread.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>

#include "formats/project/bounded_file.h"
#include "ide/debug/game_output.h"
#include "ide/debug/thread_start.h"
#include "ide/platform/ide_platform.h"

namespace {

// Socket files of listeners still listening. A program that ends with exit() never closes its listener, so the files
// are removed at exit instead of being left behind.
std::mutex socketFilesLock;
std::set<QString> socketFiles;  // guarded by socketFilesLock

void removeSocketFiles() {
    std::lock_guard<std::mutex> guard(socketFilesLock);
    for (const QString& file : socketFiles) QFile::remove(file);
    socketFiles.clear();
}

void rememberSocketFile(const QString& file) {
    static bool hooked = false;
    std::lock_guard<std::mutex> guard(socketFilesLock);
    if (!hooked) {
        std::atexit(removeSocketFiles);
        hooked = true;
    }
    socketFiles.insert(file);
}

void forgetSocketFile(const QString& file) {
    std::lock_guard<std::mutex> guard(socketFilesLock);
    socketFiles.erase(file);
}

// Why no local socket can listen at name, in the system's words and with what to do (Qt names some errors only by
// their number): a socket of its own is bound there to learn the reason. Empty when that socket could listen.
QString listenFailure(const QString& name) {
    const QByteArray path = QFile::encodeName(name);
    const QString folder = QFileInfo(name).path();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return QStringLiteral("路径 %1 超过本地套接字允许的 %2 字节；请把 TMPDIR 设为路径较短的文件夹后重启 Trenvio")
            .arg(name)
            .arg(sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return QStringLiteral("无法创建本地套接字（%1）").arg(QString::fromLocal8Bit(std::strerror(errno)));
    int error = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        error = errno;
    else if (::listen(fd, 1) != 0)
        error = errno;
    ::close(fd);
    if (error == 0) {
        ::unlink(path.constData());
        return QString();
    }
    QString line =
        QStringLiteral("无法在 %1 中创建本地套接字：%2").arg(folder, QString::fromLocal8Bit(std::strerror(error)));
    const int folderFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool remote = folderFd >= 0 && boundedfile::cachesRemoteFiles(folderFd);
    if (folderFd >= 0) ::close(folderFd);
    if (remote) line += QStringLiteral("（该文件夹在网络或 FUSE 文件系统上，这类文件系统大多不支持本地套接字）");
    return line + QStringLiteral("；请把 TMPDIR 设为本机磁盘上只属于你的文件夹（如 /tmp）后重启 Trenvio");
}

}  // namespace

SocketThread::SocketThread(QObject* parent, const QString& name) : QObject(parent), server(new QLocalServer(this)) {
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (server->listen(name))
        rememberSocketFile(server->fullServerName());
    else
        failure = listenFailure(name);
}

SocketThread::~SocketThread() = default;

QString SocketThread::userSocketName() {
    const QString folder = ideplatform::channelFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/trenviosocket");
}

bool SocketThread::isListening() const {
    return server->isListening();
}

QString SocketThread::errorString() const {
    return failure.isEmpty() ? server->errorString() : failure;
}

SocketThread* SocketThread::startOnThread(const QString& name, const std::function<void(SocketThread*)>& connectFirst,
                                          QString* error) {
    auto* listener = new SocketThread(nullptr, name);
    // Its loop would end at once, and with it the listener: nothing may be connected to it then.
    if (!listener->isListening()) {
        if (error) *error = listener->errorString();
        delete listener;
        return nullptr;
    }
    if (connectFirst) connectFirst(listener);
    auto* thread = new QThread();
    listener->moveToThread(thread);
    connect(thread, &QThread::started, listener, &SocketThread::run);
    // Direct: the thread object lives on the GUI thread, which may be the one waiting for this thread to end.
    connect(listener, &SocketThread::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, listener, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // When the event loop ends the listener closes, removing its socket file.
    if (QCoreApplication::instance()) {
        connect(
            QCoreApplication::instance(), &QCoreApplication::aboutToQuit, listener,
            [listener, thread] {
                listener->stop();
                thread->wait(2000);
            },
            Qt::DirectConnection);
    }
    thread->start(QThread::InheritPriority);
    threadstart::started();
    return listener;
}

void SocketThread::run() {
    while (!stopRequested.load()) {
        bool timedOut = false;
        // Short waits instead of one endless wait, so that stop() is heard.
        if (!server->waitForNewConnection(100, &timedOut)) {
            if (timedOut) continue;
            break;
        }
        std::unique_ptr<QLocalSocket> client(server->nextPendingConnection());
        if (!client) continue;
        QStringList lines;
        try {
            lines = readMessage(*client);
            client->disconnectFromServer();
            if (client->state() != QLocalSocket::UnconnectedState) client->waitForDisconnected(1000);
        } catch (...) {
            continue;  // one failing connection does not end the listener
        }
        client.reset();
        qDebug().noquote() << "Received data:" << lines.join('\n');
        for (const QString& line : lines) emit logData(line);
    }
    const QString file = server->fullServerName();
    server->close();
    forgetSocketFile(file);
    emit finished();
}

QStringList SocketThread::readMessage(QLocalSocket& client) {
    // The whole message is read, so the sender never loses its connection halfway; it ends when the sender closes,
    // stays silent for a second, or takes longer than kMessageTimeoutMs.
    OutputLines splitter;
    QStringList lines;
    qint64 hiddenLines = 0;
    bool late = false;
    QDeadlineTimer silence(1000);
    const QDeadlineTimer deadline(kMessageTimeoutMs);
    char chunk[65536];
    while (!stopRequested.load()) {
        const qint64 got = client.read(chunk, sizeof chunk);
        if (got > 0) {
            QStringList complete;
            splitter.feed(chunk, got, complete);
            for (const QString& line : complete) {
                if (lines.size() < kShownLines)
                    lines << line;
                else
                    ++hiddenLines;
            }
            silence.setRemainingTime(1000);
            continue;
        }
        if (got < 0 || client.state() != QLocalSocket::ConnectedState || silence.hasExpired()) break;
        if (deadline.hasExpired()) {
            late = true;
            break;
        }
        client.waitForReadyRead(100);
    }
    QStringList last;
    splitter.finish(last);
    for (const QString& line : last) {
        if (lines.size() < kShownLines)
            lines << line;
        else
            ++hiddenLines;
    }
    if (lines.isEmpty()) lines << QString();
    if (hiddenLines > 0) lines << QStringLiteral("[WARN] 本地套接字收到的消息过长，其后 %1 行未显示").arg(hiddenLines);
    if (late)
        lines << QStringLiteral("[WARN] 本地套接字的发送方 %1 秒内未发完，其余内容未读").arg(kMessageTimeoutMs / 1000);
    return lines;
}
