#include "ide/debug/game_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <cstring>

#include "ide/debug/thread_start.h"

namespace {

// The length of the longest prefix of text that ends between two UTF-8 characters.
int wholeCharacters(const QByteArray& text) {
    const int size = text.size();
    for (int i = size - 1; i >= 0 && i >= size - 4; --i) {
        const auto byte = static_cast<unsigned char>(text.at(i));
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back for its lead
        const int length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
        return i + length <= size ? size : i;
    }
    return size;
}

}  // namespace

void OutputLines::feed(const char* data, qint64 size, QStringList& out) {
    while (size > 0) {
        const char* end = static_cast<const char*>(std::memchr(data, '\n', static_cast<size_t>(size)));
        const qint64 part = end ? end - data : size;
        if (part > 0) {
            const qint64 room = qMax<qint64>(0, GameOutput::kShownLineBytes - line.size());
            const qint64 kept = qMin(part, room);
            line.append(data, static_cast<int>(kept));
            cut += part - kept;
            any = true;
            last = data[part - 1];
        }
        if (!end) return;
        endLine(out);
        data = end + 1;
        size -= part + 1;
    }
}

void OutputLines::finish(QStringList& out) {
    if (any) endLine(out);
}

void OutputLines::endLine(QStringList& out) {
    if (any && last == '\r') {
        if (cut > 0)
            --cut;
        else
            line.chop(1);
    }
    if (cut > 0) {
        const int whole = wholeCharacters(line);
        cut += line.size() - whole;
        line.truncate(whole);
    }
    // The whole line, NUL bytes included (fromUtf8 of a QByteArray would stop at the first); a NUL shows as ␀.
    QString shown = QString::fromUtf8(line.constData(), line.size());
    shown.replace(QChar(0), QChar(0x2400));
    if (cut > 0) shown += QStringLiteral(" …［此行过长，已截去 %1 字节］").arg(cut);
    out << shown;
    line.clear();
    cut = 0;
    any = false;
    last = 0;
}

GameOutput::GameOutput(int out, int err, std::function<void()> before, QObject* parent, qint64 maxWaitingBytes)
    : QObject(parent),
      outFd(out),
      errFd(err),
      beforeErrors(std::move(before)),
      maxWaiting(maxWaitingBytes),
      streams{out, err} {
    if (::pipe2(wake, O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
    // Reads never wait: the reader thread waits in poll(), and catchUp() takes only what is there.
    for (int fd : {outFd, errFd})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void GameOutput::start() {
    if (reader.joinable()) return;
    reader = std::thread([this] { read(); });
    threadstart::started();
}

GameOutput::~GameOutput() {
    if (wake[1] >= 0) {
        const char byte = 1;
        while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    if (reader.joinable()) reader.join();
    for (int fd : {outFd, errFd, wake[0], wake[1]})
        if (fd >= 0) ::close(fd);
}

void GameOutput::read() {
    while (true) {
        pollfd fds[3] = {{-1, POLLIN, 0}, {-1, POLLIN, 0}, {wake[0], POLLIN, 0}};
        {
            std::lock_guard<std::mutex> lock(readLock);
            fds[0].fd = streams[0];
            fds[1].fd = streams[1];
        }
        if (fds[0].fd < 0 && fds[1].fd < 0) return;
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents) return;
        std::lock_guard<std::mutex> lock(readLock);
        for (int stream = 0; stream < 2; ++stream)
            if (fds[stream].fd >= 0 && fds[stream].revents) readStream(stream, sizeof(chunk), true);
    }
}

void GameOutput::catchUp() {
    std::lock_guard<std::mutex> lock(readLock);
    // What was written before a report is at most a pipe's capacity; the bound keeps a flood from holding the caller.
    // The caller handles the report itself: no peek at the block.
    for (int stream = 0; stream < 2; ++stream)
        if (streams[stream] >= 0) readStream(stream, 1 << 20, false);
}

bool GameOutput::readStream(int stream, qint64 maxBytes, bool peek) {
    qint64 total = 0;
    while (total < maxBytes) {
        const ssize_t got = ::read(streams[stream], chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return true;  // nothing more waits (EAGAIN), or the pipe failed: poll() tells
        QStringList complete;
        if (got > 0) {
            lines[stream].feed(chunk, got, complete);
            total += got;
        } else {
            lines[stream].finish(complete);
            streams[stream] = -1;  // poll skips it; the destructor closes it
        }
        if (!complete.isEmpty()) {
            // What beforeErrors hands on travels its own way; the error lines start a batch of their own, handed on
            // after it, so that they cannot be taken along with lines already waiting.
            const bool ownBatch = stream == 1 && beforeErrors;
            if (ownBatch && peek) beforeErrors();
            hand(complete, ownBatch);
        }
        if (got == 0) return false;
    }
    return true;
}

void GameOutput::hand(const QStringList& lines, bool ownBatch) {
    bool newBatch;
    {
        std::lock_guard<std::mutex> lock(waitingLock);
        newBatch = ownBatch || waiting.isEmpty();
        if (newBatch) {
            waiting.append(QStringList());
            errorBatches.append(ownBatch);
        }
        for (const QString& line : lines) {
            waiting.last() << line;
            waitingBytes += line.size() * qint64(sizeof(QChar));
        }
        // Past the bound the oldest lines go; a batch whose lines all went stays, empty, for its own take().
        for (QStringList& batch : waiting) {
            while (waitingBytes > maxWaiting && !batch.isEmpty()) {
                waitingBytes -= batch.first().size() * qint64(sizeof(QChar));
                batch.removeFirst();
                ++dropped;
            }
            if (waitingBytes <= maxWaiting) break;
        }
    }
    // One signal per batch: the batch is used up by the take() calls that answer it.
    if (newBatch) emit ready();
}

bool GameOutput::hasWaiting() {
    std::lock_guard<std::mutex> lock(waitingLock);
    return !waiting.isEmpty() || dropped > 0;
}

QStringList GameOutput::takeBeforeErrors() {
    std::lock_guard<std::mutex> lock(waitingLock);
    QStringList lines;
    if (dropped > 0) lines << QStringLiteral("[WARN] 游戏输出过快，已丢弃 %1 行").arg(dropped);
    dropped = 0;
    while (!waiting.isEmpty() && !errorBatches.first()) {
        for (const QString& line : waiting.first()) waitingBytes -= line.size() * qint64(sizeof(QChar));
        lines += waiting.takeFirst();
        errorBatches.removeFirst();
    }
    return lines;
}

QStringList GameOutput::take(qint64 maxChars, bool* batchDone) {
    std::lock_guard<std::mutex> lock(waitingLock);
    QStringList lines;
    if (dropped > 0) lines << QStringLiteral("[WARN] 游戏输出过快，已丢弃 %1 行").arg(dropped);
    dropped = 0;
    *batchDone = true;
    if (waiting.isEmpty()) return lines;
    QStringList& batch = waiting.first();
    qint64 chars = 0;
    int count = 0;
    while (count < batch.size() && (count == 0 || chars + batch.at(count).size() <= maxChars))
        chars += batch.at(count++).size();
    lines += batch.mid(0, count);
    batch.erase(batch.begin(), batch.begin() + count);
    waitingBytes -= chars * qint64(sizeof(QChar));
    *batchDone = batch.isEmpty();
    if (*batchDone) {
        waiting.removeFirst();
        errorBatches.removeFirst();
    }
    return lines;
}
