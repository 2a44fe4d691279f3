#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

class QNetworkReply;
class QNetworkRequest;

// The chat-completion client of the AI panel: one question at a time, and the list of offered models.
class AiService : public QObject {
    Q_OBJECT
public:
    explicit AiService(QObject* parent = nullptr);

    void sendRequest(const QString& apiKey, const QString& model, const QString& userText, bool useKnowledgeBase);
    void fetchModels();

    // The service's base address ("https://host"); read from the settings at construction.
    QString baseUrl() const { return baseAddress; }
    void setBaseUrl(const QString& url) { baseAddress = url; }
    // Longest quiet period of a request before it fails as timed out.
    void setTransferTimeout(int ms) { transferTimeoutMs = ms; }
    // Longest time a request may take in all, however steadily its bytes come.
    void setRequestDeadline(int ms) { requestDeadlineMs = ms; }
    // Largest reply body accepted; a larger one is stopped and fails.
    void setMaxReplyBytes(qint64 bytes) { maxReplyBytes = bytes; }
    const QString& knowledgeText() const { return knowledgeBase; }

    QNetworkReply* currentReply = nullptr;
    // Stops the question under way: its transfer, or the reading of its answer when that came already.
    void stopChat();

signals:
    void responseReceived(QString text);
    void errorOccurred(QString err);
    void modelsLoaded(QStringList models);
    void authFailed();

private:
    void handleChatReply(QNetworkReply* reply);
    void emitChatOutcome(const QString& text, bool answered);
    void handleModelsReply(QNetworkReply* reply);
    void watchTransfer(QNetworkReply* reply);
    // A null body sends a GET, any other a POST.
    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& body);

    QString knowledgeBase;
    QString baseAddress;
    int transferTimeoutMs;
    int requestDeadlineMs;
    qint64 maxReplyBytes;
    // A large answer is parsed off the window's thread; this is its reading while under way, dropped by a stop.
    QObject* pendingParse = nullptr;
};

// Settings key of the service's base address and its default.
extern const char kAiBaseUrlSetting[];
extern const char kAiDefaultBaseUrl[];
