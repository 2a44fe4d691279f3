/*
 * Implements a QNetworkReply that speaks HTTP/1.1 itself over a QSslSocket, so the body is read
 * from the socket no faster than the reply's read buffer bound lets the caller hold it. The
 * constructor queues start, which connects with or without TLS and sends the request once
 * connected. pump then drives a stage machine (status line, headers, a body framed by length, by
 * chunks or by the close, then the trailer) whenever the socket has bytes, the reader frees room
 * or the peer closes. readData and takeBody hand out buffered bytes and queue another pump, so a
 * slow reader slows the download. finish ends the reply once, aborting the socket and turning HTTP
 * error statuses into Qt's network errors.
 */
#include "ide/platform/bounded_http_reply.h"

#include <QPointer>
#include <QSslSocket>
#include <cstring>

namespace {

// Longest chunk-size or chunk-end line accepted. takeLine peeks one byte more, so a longer line
// can be told from one that is still arriving.
const qint64 kMaxChunkLineBytes = 1024;
// Bytes moved per step when the caller set no bound of its own.
const qint64 kUnboundedStep = 256 * 1024;
// A body held in the reply beyond this size gets the whole of its bound reserved, when the bound is at most the
// second size.
const qint64 kReserveFromBytes = 256 * 1024;
// Example: with a 10 MiB bound, the buffer gets 10 MiB reserved once it is about to pass 256 KiB.
// Bounds above 64 MiB are never reserved.
const qint64 kMostReservedBytes = 64 * 1024 * 1024;

// Accepts CRLF and bare LF endings alike: "abc\r\n" and "abc\n" both give "abc".
QByteArray withoutLineEnd(QByteArray line) {
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    return line;
}

// Digits only, so neither a sign nor white space nor an overflow passes.
bool parseLength(const QByteArray& text, int base, qint64* value) {
    // An empty text fails. Fifteen digits keep a decimal value below 10^15 and a hex value below
    // 16^15, which is 2^60, both inside qint64, so toLongLong cannot overflow.
    if (text.isEmpty() || text.size() > 15) return false;
    for (char c : text) {
        const bool digit = c >= '0' && c <= '9';
        // Letters count only for base 16, so "1A" passes as a chunk size but fails as a status or
        // Content-Length.
        const bool hex = base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
        if (!digit && !hex) return false;
    }
    bool ok = false;
    *value = text.toLongLong(&ok, base);
    return ok;
}

// The errors Qt's own manager gives for these statuses, so callers can treat both alike.
QNetworkReply::NetworkError statusError(int status) {
    switch (status) {
        case 400:
            return QNetworkReply::ProtocolInvalidOperationError;
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 407:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 418:
            return QNetworkReply::ProtocolInvalidOperationError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            // Unlisted statuses go by class: 502 gives UnknownServerError, 429 gives
            // UnknownContentError. finish calls this only for statuses of 400 and above.
            return status >= 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

QNetworkReply::NetworkError socketError(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::HostNotFoundError:
            return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::SocketTimeoutError:
            return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError:
            return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::RemoteHostClosedError:
            return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::ProxyConnectionRefusedError:
            return QNetworkReply::ProxyConnectionRefusedError;
        case QAbstractSocket::ProxyConnectionClosedError:
            return QNetworkReply::ProxyConnectionClosedError;
        case QAbstractSocket::ProxyNotFoundError:
            return QNetworkReply::ProxyNotFoundError;
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return QNetworkReply::ProxyTimeoutError;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        // Any socket error not listed maps to UnknownNetworkError.
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

}  // namespace

BoundedHttpReply::BoundedHttpReply(const QNetworkRequest& request, const QByteArray& verb, const QByteArray& body,
                                   QObject* parent)
    : QNetworkReply(parent), socket(new QSslSocket(this)), verb(verb), requestBody(body) {
    setRequest(request);
    setUrl(request.url());
    // Only GET, POST and HEAD have their own operation; "PUT" or any other verb reports
    // CustomOperation.
    setOperation(verb == "GET"    ? QNetworkAccessManager::GetOperation
                 : verb == "POST" ? QNetworkAccessManager::PostOperation
                 : verb == "HEAD" ? QNetworkAccessManager::HeadOperation
                                  : QNetworkAccessManager::CustomOperation);
    // Unbuffered, so QIODevice keeps no copy of its own: the bytes stay in buffer, where room and
    // readData account for them.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    // Started from the event loop, so the caller connects to the signals first.
    QMetaObject::invokeMethod(
        this, [this] { start(); }, Qt::QueuedConnection);
}

BoundedHttpReply::~BoundedHttpReply() = default;

void BoundedHttpReply::start() {
    // A reply aborted before the queued start ran stays finished and never connects.
    if (isFinished()) return;
    const QUrl address = url();
    const bool tls = address.scheme() == QLatin1String("https");
    if (!address.isValid() || address.host().isEmpty() || (!tls && address.scheme() != QLatin1String("http"))) {
        fail(ProtocolUnknownError, tr("Protocol \"%1\" is unknown").arg(address.scheme()));
        return;
    }
    if (tls && !QSslSocket::supportsSsl()) {
        fail(ProtocolUnknownError, tr("TLS is not available"));
        return;
    }
    // The socket's own read buffer is capped, so data not yet wanted stays in the system's buffers
    // and the sender is slowed down.
    socket->setProxy(connectionProxy);
    socket->setReadBufferSize(kSocketBufferBytes);
    connect(socket, &QAbstractSocket::errorOccurred, this, &BoundedHttpReply::onSocketError);
    connect(socket, &QAbstractSocket::disconnected, this, &BoundedHttpReply::onDisconnected);
    connect(socket, &QIODevice::readyRead, this, &BoundedHttpReply::pump);
    if (tls) {
        socket->setSslConfiguration(request().sslConfiguration());
        // For https the request goes out after the TLS handshake (encrypted), for http after
        // connected; the default ports are 443 and 80.
        connect(socket, &QSslSocket::encrypted, this, &BoundedHttpReply::sendRequest);
        socket->connectToHostEncrypted(address.host(), static_cast<quint16>(address.port(443)));
    } else {
        connect(socket, &QAbstractSocket::connected, this, &BoundedHttpReply::sendRequest);
        socket->connectToHost(address.host(), static_cast<quint16>(address.port(80)));
    }
}

void BoundedHttpReply::sendRequest() {
    // Only the first connect signal sends the request; the stage check makes a repeated call do
    // nothing.
    if (isFinished() || stage != Stage::Connecting) return;
    const QUrl address = url();
    QByteArray target = address.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (address.hasQuery()) target += '?' + address.query(QUrl::FullyEncoded).toLatin1();
    QByteArray host = address.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) host = '[' + host + ']';
    const int defaultPort = address.scheme() == QLatin1String("https") ? 443 : 80;
    if (address.port(defaultPort) != defaultPort) host += ':' + QByteArray::number(address.port());

    QByteArray head = verb + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    bool encodingAsked = false;
    for (const QByteArray& name : request().rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // These four are written by this code itself, so the caller's copies are dropped and the
        // framing stays as this code expects it.
        if (lower == "host" || lower == "connection" || lower == "content-length" || lower == "transfer-encoding")
            continue;
        const QByteArray value = request().rawHeader(name);
        // A CR or LF in a name or value would start another header line, so the request fails
        // before anything is sent.
        if (name.contains('\n') || name.contains('\r') || value.contains('\n') || value.contains('\r')) {
            fail(ProtocolInvalidOperationError, tr("Invalid header \"%1\"").arg(QString::fromLatin1(name)));
            return;
        }
        encodingAsked = encodingAsked || lower == "accept-encoding";
        head += name + ": " + value + "\r\n";
    }
    // The body is read as it comes, so it must come uncompressed.
    if (!encodingAsked) head += "Accept-Encoding: identity\r\n";
    // An empty POST or PUT still sends "Content-Length: 0"; other verbs send the header only when
    // a body exists.
    if (!requestBody.isEmpty() || verb == "POST" || verb == "PUT")
        head += "Content-Length: " + QByteArray::number(requestBody.size()) + "\r\n";
    // Connection: close makes the server end the connection after the answer, which the
    // until-close framing relies on.
    head += "Connection: close\r\n\r\n";
    // The stage moves before the write, so a pump reached from here expects the status line and a
    // second connect signal is ignored.
    stage = Stage::StatusLine;
    socket->write(head + requestBody);
    // Handles at once any bytes the socket already holds.
    pump();
}

qint64 BoundedHttpReply::room() const {
    const qint64 bound = readBufferSize();
    // Example: with a 1 MiB bound and 600 KiB held, 424 KiB of room are left; with no bound, steps
    // of 256 KiB. The result can be zero or negative once the caller lowers the bound.
    return bound <= 0 ? kUnboundedStep : bound - buffer.size();
}

bool BoundedHttpReply::takeLine(qint64 budget, QByteArray* line, bool* overflow) {
    *overflow = false;
    budget = qMax<qint64>(0, budget);
    // Peeks at most budget+1 bytes without consuming them; a line is taken only when its newline
    // lies inside that window.
    const QByteArray head = socket->peek(qMin(socket->bytesAvailable(), budget + 1));
    const int end = head.indexOf('\n');
    if (end < 0) {
        *overflow = head.size() > budget;
        return false;
    }
    *line = withoutLineEnd(socket->read(end + 1));
    return true;
}

void BoundedHttpReply::bodyBytes(qint64 wanted) {
    // Takes the smallest of what the stage wants, what room allows and what the socket holds.
    const qint64 count = qMin(qMin(wanted, room()), socket->bytesAvailable());
    if (count <= 0) return;
    const QByteArray data = socket->read(count);
    // A body past a few socket reads gets the room of its bound at once: growing it by doubling would copy it
    // again at every step. Untouched room costs no memory until the bytes come.
    const qint64 bound = readBufferSize();
    if (bound > 0 && bound <= kMostReservedBytes && buffer.size() + count > buffer.capacity() &&
        buffer.size() + count > kReserveFromBytes)
        buffer.reserve(static_cast<int>(bound));
    buffer += data;
    received += data.size();
    remaining -= data.size();
}

void BoundedHttpReply::pump() {
    // The flag stops a handler of a signal emitted inside the loop from starting a nested pump
    // over the same state.
    if (pumping || isFinished()) return;
    pumping = true;
    // received is compared with this afterwards, so readyRead and progress are emitted only when
    // body bytes came.
    const qint64 before = received;
    bool starved = false;  // waiting for bytes the socket does not hold yet
    bool full = false;     // the reply holds as much as it may
    while (!isFinished() && stage != Stage::Done && !starved && !full) {
        QByteArray line;
        bool overflow = false;
        switch (stage) {
            case Stage::Connecting:
                starved = true;
                break;
            case Stage::StatusLine:
            case Stage::Headers:
            case Stage::Trailer:
                // One budget serves the status line, the headers and the trailer together; each
                // line counts its bytes plus 2 for the CRLF.
                if (!takeLine(maxHeaderBytes - headerBytes, &line, &overflow)) {
                    if (overflow) fail(ProtocolFailure, tr("Response header larger than %1 bytes").arg(maxHeaderBytes));
                    starved = true;
                    break;
                }
                headerBytes += line.size() + 2;
                // The count includes the status line and trailer lines, and interim answers count
                // too.
                if (++headerLines > kMaxHeaderLines) {
                    fail(ProtocolFailure, tr("Response header has more than %1 lines").arg(kMaxHeaderLines));
                    break;
                }
                headerLine(line);
                break;
            case Stage::ChunkSize: {
                if (!takeLine(kMaxChunkLineBytes, &line, &overflow)) {
                    if (overflow) fail(ProtocolFailure, tr("Invalid chunk size line"));
                    starved = true;
                    break;
                }
                const int extension = line.indexOf(';');
                qint64 size = 0;
                // A chunk extension after ';' is ignored: "1A;x=y" gives 26 bytes.
                if (!parseLength(line.left(extension < 0 ? line.size() : extension).trimmed(), 16, &size)) {
                    fail(ProtocolFailure, tr("Invalid chunk size"));
                    break;
                }
                remaining = size;
                // A zero-size chunk ends the data; the trailer follows.
                stage = size == 0 ? Stage::Trailer : Stage::ChunkData;
                break;
            }
            case Stage::ChunkData:
            case Stage::Body: {
                const bool open = framing == Framing::UntilClose;
                // Stops the loop until readData, takeBody or a new bound queues another pump.
                if (room() <= 0) {
                    full = true;  // the caller has not read what waits; readData resumes
                    break;
                }
                if (socket->bytesAvailable() <= 0) {
                    starved = true;
                    break;
                }
                // An until-close body moves in 256 KiB steps; a length body or a chunk moves no
                // further than what is left of it.
                bodyBytes(open ? kUnboundedStep : remaining);
                // A length body that is complete ends the answer; a complete chunk must be
                // followed by its CRLF.
                if (!open && remaining == 0) stage = stage == Stage::ChunkData ? Stage::ChunkEnd : Stage::Done;
                break;
            }
            case Stage::ChunkEnd:
                if (!takeLine(kMaxChunkLineBytes, &line, &overflow)) {
                    if (overflow) fail(ProtocolFailure, tr("Invalid chunk end"));
                    starved = true;
                    break;
                }
                // Anything but an empty line after a chunk's data breaks the chunk framing.
                if (!line.isEmpty()) {
                    fail(ProtocolFailure, tr("Invalid chunk end"));
                    break;
                }
                stage = Stage::ChunkSize;
                break;
            case Stage::Done:
                break;
        }
    }
    pumping = false;
    if (isFinished()) return;
    // A readyRead handler may delete or abort the reply, so each emit is followed by a check.
    QPointer<BoundedHttpReply> self(this);
    if (received > before) {
        emit readyRead();
        if (!self || isFinished()) return;
        emit downloadProgress(received, total);
        if (!self || isFinished()) return;
    }
    if (stage == Stage::Done) {
        finish(NoError, QString());
    } else if (starved && peerClosed && socket->bytesAvailable() <= 0) {
        if (framing == Framing::UntilClose && stage == Stage::Body) {
            finish(NoError, QString());
        } else {
            fail(RemoteHostClosedError, tr("Connection closed"));
        }
    } else if (starved && peerClosed) {
        // What is left can never complete a line.
        fail(RemoteHostClosedError, tr("Connection closed"));
    }
}

bool BoundedHttpReply::headerLine(const QByteArray& line) {
    if (stage == Stage::StatusLine) {
        const QList<QByteArray> parts = line.split(' ');
        qint64 code = 0;
        // Example: "HTTP/1.1 200 OK" passes with code 200. The status must be three digits and at
        // least 100.
        if (parts.size() < 2 || !parts[0].startsWith("HTTP/1.") || parts[1].size() != 3 ||
            !parseLength(parts[1], 10, &code) || code < 100) {
            fail(ProtocolFailure, tr("Invalid status line"));
            return false;
        }
        status = static_cast<int>(code);
        // Skips the version (8 characters), a space, three digits and a space: "HTTP/1.1 200 OK"
        // gives the reason "OK".
        reason = QString::fromLatin1(line.mid(parts[0].size() + 5).trimmed());
        stage = Stage::Headers;
        lastHeader.clear();
        return true;
    }
    if (line.isEmpty()) {
        if (stage == Stage::Trailer) {
            stage = Stage::Done;
        } else {
            headersDone();
        }
        return true;
    }
    if (stage == Stage::Trailer) return true;  // trailer fields are read and dropped
    if (line.startsWith(' ') || line.startsWith('\t')) {
        if (lastHeader.isEmpty()) {
            fail(ProtocolFailure, tr("Invalid header line"));
            return false;
        }
        // A folded line starting with a blank continues the previous header and is joined to it
        // with one space.
        setRawHeader(lastHeader, rawHeader(lastHeader) + ' ' + line.trimmed());
        return true;
    }
    const int colon = line.indexOf(':');
    if (colon <= 0) {
        fail(ProtocolFailure, tr("Invalid header line"));
        return false;
    }
    const QByteArray name = line.left(colon).trimmed();
    const QByteArray value = line.mid(colon + 1).trimmed();
    // A repeated header name has its values joined with ", ".
    setRawHeader(name, hasRawHeader(name) ? rawHeader(name) + ", " + value : value);
    lastHeader = name;
    return true;
}

void BoundedHttpReply::headersDone() {
    // Example: after "100 Continue" its headers are dropped and the next status line is read; the
    // header byte and line counts are not reset.
    if (status < 200) {  // an interim answer: the real one follows
        stage = Stage::StatusLine;
        return;
    }
    // The status counts only with whole headers: a broken answer is a network failure, not an HTTP one.
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, reason);
    // Framing is chosen in this order: HEAD, 204 and 304 have no body, chunked wins over
    // Content-Length, then Content-Length, else the body lasts until the close.
    if (verb == "HEAD" || status == 204 || status == 304) {
        stage = Stage::Done;
    } else if (rawHeader("Transfer-Encoding").toLower().contains("chunked")) {
        framing = Framing::Chunked;
        stage = Stage::ChunkSize;
    } else if (hasRawHeader("Content-Length")) {
        qint64 length = 0;
        if (!parseLength(rawHeader("Content-Length"), 10, &length)) {
            fail(ProtocolFailure, tr("Invalid Content-Length"));
            return;
        }
        framing = Framing::Length;
        total = remaining = length;
        // A Content-Length of 0 ends the answer here, and total gives its size for progress.
        stage = length == 0 ? Stage::Done : Stage::Body;
    } else {
        framing = Framing::UntilClose;
        stage = Stage::Body;
    }
    QPointer<BoundedHttpReply> self(this);
    emit metaDataChanged();
    // Progress is announced only when the total is known, which only the length framing sets here.
    if (self && !isFinished() && total >= 0) emit downloadProgress(0, total);
}

qint64 BoundedHttpReply::readData(char* data, qint64 maxSize) {
    const qint64 count = qMin<qint64>(maxSize, buffer.size());
    // Returns -1 only once finished with nothing held; 0 tells the reader to wait for readyRead.
    if (count <= 0) return isFinished() ? -1 : 0;
    std::memcpy(data, buffer.constData(), static_cast<size_t>(count));
    // Consuming frees room, so a pump is queued to read on from the socket.
    buffer.remove(0, static_cast<int>(count));
    if (!isFinished()) schedulePump();
    return count;
}

QByteArray BoundedHttpReply::takeBody() {
    QByteArray body;
    // Hands over the whole buffer without a copy, freeing all of the room at once.
    body.swap(buffer);
    if (!isFinished()) schedulePump();
    return body;
}

qint64 BoundedHttpReply::bytesAvailable() const {
    return QNetworkReply::bytesAvailable() + buffer.size();
}

void BoundedHttpReply::setReadBufferSize(qint64 size) {
    QNetworkReply::setReadBufferSize(size);
    // A new bound can free room or end a full stop, so a pump is queued.
    schedulePump();
}

void BoundedHttpReply::schedulePump() {
    // Many reads before the event loop runs lead to a single queued pump.
    if (pumpQueued || isFinished()) return;
    pumpQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            pumpQueued = false;
            pump();
        },
        Qt::QueuedConnection);
}

void BoundedHttpReply::onSocketError() {
    // A remote close is handled as a disconnect, so pump decides whether the answer was already
    // complete.
    if (socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onDisconnected();
        return;
    }
    fail(socketError(socket->error()), socket->errorString());
}

void BoundedHttpReply::onDisconnected() {
    peerClosed = true;
    pump();
}

bool BoundedHttpReply::connectionClosed() const {
    return socket->state() == QAbstractSocket::UnconnectedState;
}

void BoundedHttpReply::abort() {
    if (isFinished()) return;
    buffer.clear();  // the device stays open, so a finish handler that reads finds nothing rather than a warning
    finish(OperationCanceledError, tr("Operation canceled"));
}

// Closing before the end acts as abort; afterwards it drops what was still held and closes the
// device.
void BoundedHttpReply::close() {
    if (!isFinished()) {
        abort();
        return;
    }
    buffer.clear();
    QNetworkReply::close();
}

void BoundedHttpReply::finish(NetworkError code, const QString& text) {
    if (isFinished()) return;
    stage = Stage::Done;
    // Whatever the server still sends is not read; the connection goes now, not when the reply is deleted.
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    QString message = text;
    // A complete answer with a status of 400 or more becomes an error: 404 gives
    // ContentNotFoundError with the server's reason phrase in the message.
    if (code == NoError && status >= 400) {
        code = statusError(status);
        message = tr("Error transferring %1 - server replied: %2")
                      .arg(url().toString(), attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    }
    if (code != NoError) setError(code, message);
    // Finished is set before any signal, so handlers see isFinished, and the QPointer stops
    // emission once a handler deletes the reply.
    setFinished(true);
    QPointer<BoundedHttpReply> self(this);
    if (code != NoError) emit errorOccurred(code);
    if (!self) return;
    emit readChannelFinished();
    if (!self) return;
    emit finished();
}
