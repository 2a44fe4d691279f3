#include "ide/debug/ReadDbg.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedMemory>
#include <QThread>
#include <memory>

#include "ide/debug/shared_block.h"
#include "ide/debug/thread_start.h"
#include "ide/platform/ide_platform.h"

namespace {
// How much of an unreadable message the output panel shows.
constexpr int kShownBytes = 200;
}  // namespace

ReadDbg::ReadDbg(QObject* parent) : QObject(parent) {}

ReadDbg::~ReadDbg() = default;

ReadDbg* ReadDbg::startOnThread(QSharedMemory* block, const std::function<void(ReadDbg*)>& connectPoller) {
    auto* poller = new ReadDbg();
    poller->setMemory(block);
    if (block && !block->nativeKey().isEmpty()) {
        auto own = std::make_unique<QSharedMemory>();
        if (ideplatform::attachSameBlock(*own, *block)) poller->own = std::move(own);
    }
    auto* thread = new QThread();
    poller->moveToThread(thread);
    connect(thread, &QThread::started, poller, &ReadDbg::run);
    // Direct: the thread object lives on the GUI thread, which may be the one waiting for this thread to end.
    connect(poller, &ReadDbg::finished, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, poller, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A report of the first pass must find its receivers.
    if (connectPoller) connectPoller(poller);
    qDebug().noquote() << QStringLiteral("开始准备执行线程");
    thread->start(QThread::InheritPriority);
    threadstart::started();
    qDebug().noquote() << QStringLiteral("开始执行线程");
    return poller;
}

bool ReadDbg::poll() {
    if (!memory) return false;
    const ideplatform::BlockLock lock(*memory);
    if (!lock) {
        // Skipped, and tried again on the next pass; said once until the lock is had again.
        if (!lockFailed.exchange(true)) emit errInfo(lock.problemLine());
        return true;
    }
    lockFailed.store(false);
    bool keepGoing = true;
    const QByteArray text = sharedblock::readText(*memory);
    if (!text.isEmpty()) {
        // Bytes that are not UTF-8 are decoded as the editor decodes a file (each one U+FFFD): a game that quotes a
        // line saved in another encoding still has its stop shown.
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(text).toUtf8(), &error);
        const QJsonObject message = document.object();
        const QString type = message.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("data")) {
            emit rundebug(message.value(QStringLiteral("fileName")).toString(),
                          message.value(QStringLiteral("num")).toInt(),
                          message.value(QStringLiteral("str")).toString());
            emit rundebugInfo(message.value(QStringLiteral("data")).toArray());
            sharedblock::writeText(*memory, QByteArray());
        } else if (type == QLatin1String("runend") || type == QLatin1String("err")) {
            keepGoing = false;
            running.store(false);
            emit rundebug(QStringLiteral(":"), -1, QString());
            sharedblock::writeText(*memory, QByteArray());
            if (type == QLatin1String("err")) emit errInfo(message.value(QStringLiteral("info")).toString());
        } else if (type != QLatin1String("mingling")) {
            // Not the IDE's own command, so the game wrote it and may wait for an answer: never dropped unseen.
            const QString reason = error.error != QJsonParseError::NoError ? QStringLiteral("不是 JSON")
                                   : !document.isObject()                  ? QStringLiteral("不是 JSON 对象")
                                                                           : QStringLiteral("未知的类型");
            emit errInfo(QStringLiteral("[ERROR] 无法读取游戏发来的调试消息（%1）：%2")
                             .arg(reason, QString::fromUtf8(text.left(kShownBytes))) +
                         (text.size() > kShownBytes ? QStringLiteral("…") : QString()));
            sharedblock::writeText(*memory, QByteArray());
        }
    }
    return keepGoing;
}

void ReadDbg::run() {
    running.store(true);
    QSharedMemory* given = memory;
    if (own) memory = own.get();
    for (;;) {
        const bool keepGoing = poll();
        QThread::msleep(100);
        if (!keepGoing || stopRequested.load()) break;
    }
    memory = given;
    running.store(false);
    emit finished();
}
