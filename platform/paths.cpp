#include "platform/paths.h"

#include <unistd.h>

#include <vector>

namespace platform {

std::string executablePath() {
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink truncates silently: a full buffer may be a cut path, so retry larger.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= (1u << 20)) return {};
        buffer.resize(buffer.size() * 2);
    }
}

std::string executableDir() {
    std::string path = executablePath();
    // Only "/" separates on Linux; a backslash is an ordinary file-name character here.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string dataFolder() {
    return executableDir() + "/Data/";
}

std::string normaliseSeparators(std::string path) {
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    return path;
}

}  // namespace platform
