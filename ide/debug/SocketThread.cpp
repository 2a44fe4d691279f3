#include "ide/debug/SocketThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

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
        QByteArray received;
        try {
            client->waitForReadyRead(1000);
            received = client->readAll();
            qDebug() << "Received data:" << received;
            client->disconnectFromServer();
            if (client->state() != QLocalSocket::UnconnectedState) client->waitForDisconnected(1000);
        } catch (...) {
            continue;  // one failing connection does not end the listener
        }
        client.reset();
        const int end = received.indexOf('\0');
        emit logData(QString::fromUtf8(end < 0 ? received : received.left(end)));
    }
    const QString file = server->fullServerName();
    server->close();
    forgetSocketFile(file);
    emit finished();
}
