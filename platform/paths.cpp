#include "platform/paths.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

std::string kernelAbsolutePath(const std::string& path) {
    std::string result;
    if (path.empty() || path[0] != '/') {
        std::vector<char> buffer(PATH_MAX);
        if (::getcwd(buffer.data(), buffer.size())) result = buffer.data();
        if (result == "/") result.clear();
    }
    bool folderMeant = false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        folderMeant = part.empty() || part == "." || part == "..";
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // The parent of the folder the path so far resolves to (realpath follows links as the kernel does).
            char resolved[PATH_MAX];
            struct stat st {};
            const std::string soFar = result.empty() ? std::string("/") : result;
            if (::realpath(soFar.c_str(), resolved) && ::stat(resolved, &st) == 0 && S_ISDIR(st.st_mode)) {
                result = resolved;
                result.erase(result.rfind('/'));
            } else {
                result += "/..";
            }
            continue;
        }
        result += "/" + part;
    }
    if (result.empty()) return "/";
    if (folderMeant && !path.empty()) result += "/";
    return result;
}

}  // namespace platform
