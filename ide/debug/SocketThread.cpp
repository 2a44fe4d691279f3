#include "ide/debug/SocketThread.h"

#include <QDebug>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <memory>

SocketThread::SocketThread(QObject* parent, const QString& name) : QObject(parent), server(new QLocalServer(this)) {
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(name);
    server->listen(name);
}

SocketThread::~SocketThread() = default;

bool SocketThread::isListening() const {
    return server->isListening();
}

SocketThread* SocketThread::startOnThread(const QString& name) {
    auto* listener = new SocketThread(nullptr, name);
    auto* thread = new QThread();
    listener->moveToThread(thread);
    connect(thread, &QThread::started, listener, &SocketThread::run);
    // Direct: the thread object lives on the GUI thread, which may be the one waiting for this thread to end.
    connect(listener, &SocketThread::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, listener, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::InheritPriority);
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
    server->close();
    emit finished();
}
