#include "ide/debug/SocketThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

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

}  // namespace

SocketThread::SocketThread(QObject* parent, const QString& name) : QObject(parent), server(new QLocalServer(this)) {
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    if (server->listen(name)) rememberSocketFile(server->fullServerName());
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
    return server->errorString();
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
