#include "ide/ai/AiService.h"

#include "ide/platform/bounded_http_reply.h"

#include <algorithm>

#include <QFile>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent>
#include <QtDebug>

// The knowledge base is built into this library; a static library's resources need registering once.
static void initAiResources() {
    Q_INIT_RESOURCE(ai);
}

const char kAiBaseUrlSetting[] = "AI/BaseUrl";
const char kAiDefaultBaseUrl[] = "https://openrouter.ai";

namespace {

const char kReferer[] = "app://trenvio";
const int kDefaultTransferTimeoutMs = 120000;
// A whole request, however steadily its bytes come: a slow answer takes minutes, a dripping server for ever.
const int kDefaultRequestDeadlineMs = 600000;
const char kTimedOutProperty[] = "aiTimedOut";
// Far above any real answer; the panel renders the whole body, so it must not grow without end.
const qint64 kDefaultMaxReplyBytes = 4 * 1024 * 1024;
const char kTooLargeProperty[] = "aiTooLarge";
const char kStoppedText[] = "对话已终止：请求被手动取消。";
// A body up to this size parses within a frame; a larger one is parsed on another thread.
const int kParseOnThisThreadBytes = 256 * 1024;

QString tooLargeText(qint64 limit) {
    return QStringLiteral("回复过大：超过 %1 的上限，已停止接收。").arg(QLocale::c().formattedDataSize(limit, 0));
}

QString readKnowledgeBase() {
    initAiResources();
    QFile file(QStringLiteral(":/api_full_for_ai.md"));
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    stream.setAutoDetectUnicode(true);
    return stream.readAll();
}

QUrl serviceUrl(const QString& base, const char* path) {
    QString address = base;
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return QUrl(address + QLatin1String(path));
}

// A body that came whole before its size was looked at is caught here.
bool tooLarge(QNetworkReply* reply, qint64 limit) {
    return reply->property(kTooLargeProperty).toBool() || reply->bytesAvailable() > limit;
}

QString chatErrorText(QNetworkReply* reply, int status) {
    if (status == 400) return QStringLiteral("请求失败 (400)：请求报文格式不符合服务器的要求。");
    if (status == 401)
        return QStringLiteral(
            "身份验证失败 (401)：请检查您的 API Key 是否正确或已失效。\n\nOpenRouter Key 错误，已经还原为默认值。");
    if (status == 402) return QStringLiteral("余额不足 (402)：请检查您的账户 Credits 额度。");
    if (status == 403) return QStringLiteral("访问拒绝 (403)：可能是由于 IP 封禁或 WAF 防护触发，请尝试更换节点。");
    if (status == 404) return QStringLiteral("地址不存在 (404)：请确认 OpenRouter API URL 是否拼写正确。");
    if (status == 429) return QStringLiteral("请求过于频繁 (429)：您已触发速率限制，请稍后再试。");
    if (status > 499) return QStringLiteral("服务器错误 (%1)：OpenRouter 或上游供应商暂时不可用。").arg(status);
    // A time-out aborts the reply too, so it is told apart from the user's stop by its mark.
    const bool timedOut = reply->property(kTimedOutProperty).toBool() || reply->error() == QNetworkReply::TimeoutError;
    if (timedOut) return QStringLiteral("网络超时：请检查您的代理设置或网络连接状况。");
    if (reply->error() == QNetworkReply::OperationCanceledError) return QString::fromUtf8(kStoppedText);
    if (status <= 0) return QStringLiteral("网络层错误: %1").arg(reply->errorString());
    return QStringLiteral("HTTP 错误 (%1): %2").arg(QString::number(status), reply->errorString());
}

struct ChatOutcome {
    QString text;  // the answer, or what went wrong
    bool answered = false;
};

// Safe on any thread: it touches nothing but the body.
ChatOutcome parseChatBody(const QByteArray& body) {
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isNull() || !doc.isObject()) return {QStringLiteral("解析失败：返回的数据不是有效的 JSON 格式。")};
    const QJsonObject root = doc.object();
    if (root.contains(QLatin1String("choices")) && root.value(QLatin1String("choices")).isArray()) {
        const QJsonArray choices = root.value(QLatin1String("choices")).toArray();
        if (choices.isEmpty()) return {QStringLiteral("解析失败：服务器返回的 choices 数组为空。")};
        return {choices.at(0)
                    .toObject()
                    .value(QLatin1String("message"))
                    .toObject()
                    .value(QLatin1String("content"))
                    .toString(),
                true};
    }
    if (root.contains(QLatin1String("error")))
        return {QStringLiteral("业务错误: %1")
                    .arg(root.value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString())};
    // Nothing to show: still an outcome, so the panel does not wait for ever.
    return {QStringLiteral("解析失败：返回的数据中没有 choices 或 error。")};
}

}  // namespace

AiService::AiService(QObject* parent)
    : QObject(parent),
      knowledgeBase(readKnowledgeBase()),
      baseAddress(QSettings().value(QLatin1String(kAiBaseUrlSetting), QLatin1String(kAiDefaultBaseUrl)).toString()),
      transferTimeoutMs(kDefaultTransferTimeoutMs),
      requestDeadlineMs(kDefaultRequestDeadlineMs),
      maxReplyBytes(kDefaultMaxReplyBytes) {}

// Fails the reply as timed out when nothing moves for the transfer time-out, or when the whole request outlasts its
// deadline. Aborting closes its connection, also while headers still arrive.
void AiService::watchTransfer(QNetworkReply* reply) {
    auto timeOut = [reply] {
        if (!reply->isRunning()) return;
        reply->setProperty(kTimedOutProperty, true);
        reply->abort();
    };
    auto* quiet = new QTimer(reply);
    quiet->setSingleShot(true);
    quiet->setInterval(transferTimeoutMs);
    connect(quiet, &QTimer::timeout, reply, timeOut);
    auto restart = [quiet] { quiet->start(); };
    connect(reply, &QNetworkReply::downloadProgress, quiet, restart);
    connect(reply, &QNetworkReply::uploadProgress, quiet, restart);
    quiet->start();
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, reply, timeOut);
    deadline->start(requestDeadlineMs);
    // The announced length stops a large body before it comes; the received count stops one without a length.
    const qint64 limit = maxReplyBytes;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if ((received <= limit && total <= limit) || !reply->isRunning()) return;
        reply->setProperty(kTooLargeProperty, true);
        reply->abort();
    });
}

// Not Qt's manager: it buffers whatever headers the server sends without bound. The reply holds one byte more than
// the largest accepted body, so a larger one is seen and stopped.
QNetworkReply* AiService::send(const QNetworkRequest& request, const QByteArray& body) {
    BoundedHttpReply* reply =
        body.isNull() ? BoundedHttpReply::get(request, this) : BoundedHttpReply::post(request, body, this);
    reply->setReadBufferSize(maxReplyBytes + 1);
    return reply;
}

void AiService::sendRequest(const QString& apiKey, const QString& model, const QString& userText,
                            bool useKnowledgeBase) {
    QNetworkRequest request(serviceUrl(baseAddress, "/api/v1/chat/completions"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Authorization", QStringLiteral("Bearer %1").arg(apiKey).toUtf8());
    request.setRawHeader("HTTP-Referer", kReferer);
    request.setRawHeader("X-Title", "Ru-ZI-Vuvizi");

    const QString systemPrompt =
        useKnowledgeBase && !knowledgeBase.isEmpty()
            ? QStringLiteral("你是一个Plarnix游戏引擎开发助手。请参考以下 API 知识库回答问题：\n\n") + knowledgeBase
            : QStringLiteral("你是一个通用的编程助手，请根据你的知识库提供高效的解决方案。");
    QJsonArray messages;
    messages.append(QJsonObject{{"role", "system"}, {"content", systemPrompt}});
    messages.append(QJsonObject{{"role", "user"}, {"content", userText}});
    const QJsonObject body{{"model", model}, {"messages", messages}, {"stream", false}};

    QNetworkReply* reply = send(request, QJsonDocument(body).toJson(QJsonDocument::Indented));
    currentReply = reply;
    watchTransfer(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleChatReply(reply); });
}

// Works on the reply that finished; currentReply is cleared only when it is that reply.
void AiService::handleChatReply(QNetworkReply* reply) {
    const bool current = reply == currentReply;
    if (current) currentReply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge(reply, maxReplyBytes)) {
        emit errorOccurred(tooLargeText(maxReplyBytes));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        emit errorOccurred(chatErrorText(reply, status));
        if (status == 401) emit authFailed();
        return;
    }
    auto* bounded = qobject_cast<BoundedHttpReply*>(reply);
    const QByteArray body = bounded ? bounded->takeBody() : reply->readAll();
    if (body.size() <= kParseOnThisThreadBytes) {
        const ChatOutcome outcome = parseChatBody(body);
        emitChatOutcome(outcome.text, outcome.answered);
        return;
    }
    // A reply of megabytes takes the window's thread for many frames to parse: another thread does it.
    auto* watcher = new QFutureWatcher<ChatOutcome>(this);
    if (current) pendingParse = watcher;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        if (pendingParse == watcher) pendingParse = nullptr;
        watcher->deleteLater();
        const ChatOutcome outcome = watcher->result();
        emitChatOutcome(outcome.text, outcome.answered);
    });
    watcher->setFuture(QtConcurrent::run([body] { return parseChatBody(body); }));
}

void AiService::emitChatOutcome(const QString& text, bool answered) {
    if (answered)
        emit responseReceived(text);
    else
        emit errorOccurred(text);
}

void AiService::stopChat() {
    if (currentReply && currentReply->isRunning()) {
        currentReply->abort();
        return;
    }
    if (!pendingParse) return;
    delete pendingParse;
    pendingParse = nullptr;
    emit errorOccurred(QString::fromUtf8(kStoppedText));
}

void AiService::fetchModels() {
    QNetworkRequest request(serviceUrl(baseAddress, "/api/v1/models"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("QtAiClient/1.0"));
    request.setRawHeader("HTTP-Referer", kReferer);
    request.setRawHeader("X-Title", "Qt AI Assistant");
    QNetworkReply* reply = send(request, QByteArray());
    watchTransfer(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleModelsReply(reply); });
}

void AiService::handleModelsReply(QNetworkReply* reply) {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge(reply, maxReplyBytes)) {
        emit errorOccurred(tooLargeText(maxReplyBytes));
        return;
    }
    const QByteArray body = reply->readAll();
    if (reply->error() != QNetworkReply::NoError) {
        QString message = QStringLiteral("错误代码: %1").arg(status);
        const QJsonDocument doc = QJsonDocument::fromJson(body);
        if (!body.isEmpty() && doc.isObject() && doc.object().contains(QLatin1String("error")))
            message += QStringLiteral(" - ") +
                       doc.object().value(QLatin1String("error")).toObject().value(QLatin1String("message")).toString();
        else if (!body.isEmpty())
            message += QStringLiteral(" - ") + QString::fromUtf8(body);
        else
            message += QStringLiteral(" - ") + reply->errorString();
        qDebug().noquote() << "OpenRouter Fetch Models Error:" << message;
        emit errorOccurred(message);
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isNull() || !doc.object().contains(QLatin1String("data"))) {
        emit errorOccurred(QStringLiteral("解析模型列表失败：返回数据格式不正确"));
        return;
    }
    QStringList ids;
    for (const QJsonValue& entry : doc.object().value(QLatin1String("data")).toArray()) {
        const QString id = entry.toObject().value(QLatin1String("id")).toString();
        if (!id.isEmpty()) ids.append(id);
    }
    std::stable_sort(ids.begin(), ids.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    emit modelsLoaded(ids);
}
