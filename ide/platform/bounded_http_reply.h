#pragma once
#include <QByteArray>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

class QSslSocket;

// One HTTP/1.1 request over a connection of its own, for servers that may send anything. Unlike Qt's manager it keeps
// every buffer bounded: the status line and headers may take maxHeaderBytes in all, the socket holds at most
// kSocketBufferBytes, and the body waits in the reply only up to readBufferSize() (0: no bound, the caller stops what
// it does not want through downloadProgress). abort(), a failure and the end of the reply close the connection at
// once. Redirects are not followed and bodies are taken as they come (the request asks for no compression).
class BoundedHttpReply : public QNetworkReply {
    Q_OBJECT

public:
    static constexpr qint64 kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxHeaderLines = 256;
    static constexpr qint64 kSocketBufferBytes = 1024 * 1024;

    // Sends `verb` with `body` to the request's URL (http or https) once the event loop runs; the request's raw
    // headers and TLS configuration are used.
    BoundedHttpReply(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                     QObject* parent = nullptr);
    ~BoundedHttpReply() override;

    static BoundedHttpReply* get(const QNetworkRequest& request, QObject* parent = nullptr) {
        return new BoundedHttpReply(request, "GET", QByteArray(), parent);
    }
    static BoundedHttpReply* post(const QNetworkRequest& request, const QByteArray& body, QObject* parent = nullptr) {
        return new BoundedHttpReply(request, "POST", body, parent);
    }

    // Before the event loop runs: the proxy of the connection (the application's by default) and the header cap.
    void setProxy(const QNetworkProxy& proxy) { connectionProxy = proxy; }
    void setMaxHeaderBytes(qint64 bytes) { maxHeaderBytes = bytes; }

    void abort() override;
    void close() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;
    // True once the connection is closed (or was never opened).
    bool connectionClosed() const;
    // True when the body's end was announced (Content-Length or chunked framing) rather than taken from the
    // connection closing, which a cut connection also does; only then does a finished reply hold the whole body.
    bool bodyEndKnown() const { return framing != Framing::UntilClose; }
    // Moves out the body bytes not read yet, without copying them: the way to take a body of megabytes.
    QByteArray takeBody();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class Stage { Connecting, StatusLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

    void start();
    void sendRequest();
    // Moves what the socket holds into the reply as far as the bounds allow; the heart of the reply.
    void pump();
    void schedulePump();
    // Reads one line of at most `budget` bytes; false when none is complete yet, with `overflow` set when the line
    // is already longer than the budget.
    bool takeLine(qint64 budget, QByteArray* line, bool* overflow);
    bool headerLine(const QByteArray& line);
    void headersDone();
    void bodyBytes(qint64 wanted);
    void onSocketError();
    void onDisconnected();
    void finish(NetworkError code, const QString& text);
    void fail(NetworkError code, const QString& text) { finish(code, text); }
    qint64 room() const;

    QSslSocket* socket;
    QNetworkProxy connectionProxy{QNetworkProxy::DefaultProxy};
    QByteArray verb;
    QByteArray requestBody;
    qint64 maxHeaderBytes = kMaxHeaderBytes;
    Stage stage = Stage::Connecting;
    QByteArray buffer;  // body bytes the caller has not read yet
    qint64 headerBytes = 0;
    int headerLines = 0;
    int status = 0;
    QString reason;
    QByteArray lastHeader;
    enum class Framing { Length, Chunked, UntilClose } framing = Framing::UntilClose;
    qint64 remaining = 0;  // of the body (Length) or of the chunk (ChunkData)
    qint64 received = 0;
    qint64 total = -1;
    bool peerClosed = false;
    bool pumpQueued = false;
    bool pumping = false;
};
