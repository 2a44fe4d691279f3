#include "ide/debug/game_output.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>

namespace {

// A line longer than this without its end is handed on in parts.
constexpr int kLongestLine = 1 << 20;

// Moves the complete lines of buffer into out; at the end of the stream the rest is a line too.
void takeLines(QByteArray& buffer, QStringList& out, bool atEnd) {
    int start = 0;
    for (int end; (end = buffer.indexOf('\n', start)) >= 0; start = end + 1) {
        int length = end - start;
        if (length > 0 && buffer.at(end - 1) == '\r') --length;
        out << QString::fromUtf8(buffer.constData() + start, length);
    }
    buffer.remove(0, start);
    if ((atEnd && !buffer.isEmpty()) || buffer.size() >= kLongestLine) {
        out << QString::fromUtf8(buffer);
        buffer.clear();
    }
}

}  // namespace

GameOutput::GameOutput(int out, int err, std::function<void()> before, QObject* parent, qint64 maxWaitingBytes)
    : QObject(parent), outFd(out), errFd(err), beforeErrors(std::move(before)), maxWaiting(maxWaitingBytes) {
    if (::pipe2(wake, O_CLOEXEC) != 0) wake[0] = wake[1] = -1;
    reader = std::thread([this] { read(); });
}

GameOutput::~GameOutput() {
    if (wake[1] >= 0) {
        const char byte = 1;
        while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    reader.join();
    for (int fd : {outFd, errFd, wake[0], wake[1]})
        if (fd >= 0) ::close(fd);
}

void GameOutput::read() {
    pollfd fds[3] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
    QByteArray buffers[2];
    char chunk[65536];
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[2].revents) return;
        for (int stream = 0; stream < 2; ++stream) {
            if (fds[stream].fd < 0 || !fds[stream].revents) continue;
            const ssize_t got = ::read(fds[stream].fd, chunk, sizeof(chunk));
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            const bool atEnd = got <= 0;
            if (!atEnd) buffers[stream].append(chunk, static_cast<int>(got));
            QStringList complete;
            takeLines(buffers[stream], complete, atEnd);
            if (atEnd) fds[stream].fd = -1;  // poll skips it; the destructor closes it
            if (complete.isEmpty()) continue;
            // What beforeErrors hands on travels its own way; the error lines start a batch of their own, handed on
            // after it, so that they cannot be taken along with lines already waiting.
            const bool ownBatch = stream == 1 && beforeErrors;
            if (ownBatch) beforeErrors();
            hand(complete, ownBatch);
        }
    }
}

void GameOutput::hand(const QStringList& lines, bool ownBatch) {
    bool newBatch;
    {
        std::lock_guard<std::mutex> lock(waitingLock);
        newBatch = ownBatch || waiting.isEmpty();
        if (newBatch) waiting.append(QStringList());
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
    // One signal per batch: each take() answers one.
    if (newBatch) emit ready();
}

QStringList GameOutput::take() {
    std::lock_guard<std::mutex> lock(waitingLock);
    QStringList lines;
    if (dropped > 0) lines << QStringLiteral("[WARN] 游戏输出过快，已丢弃 %1 行").arg(dropped);
    dropped = 0;
    if (waiting.isEmpty()) return lines;
    const QStringList batch = waiting.takeFirst();
    for (const QString& line : batch) waitingBytes -= line.size() * qint64(sizeof(QChar));
    return lines + batch;
}
