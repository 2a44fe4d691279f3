#pragma once
// Counts how often a file is opened, by this process or any other, while it is watched (inotify).
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class FileOpenCounter {
public:
    explicit FileOpenCounter(const std::string& file) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        // Closes are watched too: inotify merges an event with an equal one still unread, so two opens in a row
        // would count once.
        if (fd_ >= 0) watch_ = inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE);
    }
    ~FileOpenCounter() {
        if (fd_ >= 0) close(fd_);
    }
    FileOpenCounter(const FileOpenCounter&) = delete;
    FileOpenCounter& operator=(const FileOpenCounter&) = delete;

    bool watching() const { return fd_ >= 0 && watch_ >= 0; }

    // Opens since the watch began.
    int opens() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; fd_ >= 0 && (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->mask & IN_OPEN) ++opens_;
                p += sizeof(inotify_event) + event->len;
            }
        }
        return opens_;
    }

private:
    int fd_;
    int watch_ = -1;
    int opens_ = 0;
};

}  // namespace testsupport
