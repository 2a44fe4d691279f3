#pragma once
// The running game's standard output and standard error, read on a thread of its own so that the game never waits
// for a busy IDE: each complete line (UTF-8) is handed to the owner's thread once, in the order of its stream.
#include <QObject>
#include <QStringList>
#include <functional>
#include <thread>

class GameOutput : public QObject {
    Q_OBJECT
public:
    // Takes the pipes' read ends. beforeErrors runs on the reader thread before lines of standard error are handed
    // on, so that what the game reported elsewhere before writing them can be handed on first.
    GameOutput(int outFd, int errFd, std::function<void()> beforeErrors = {}, QObject* parent = nullptr);
    // Stops reading and closes the pipes; the game keeps running.
    ~GameOutput() override;

signals:
    // Emitted on the reader thread; queued to receivers on other threads.
    void lines(const QStringList& lines);

private:
    void read();

    int outFd, errFd;
    int wake[2] = {-1, -1};
    std::function<void()> beforeErrors;
    std::thread reader;
};
