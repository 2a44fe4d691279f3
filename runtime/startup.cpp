/*
 * Finds the browser that opens the debugger front end, checks its path and starts it on the
 * rewritten front-end URL. findChromePath fills the shared chromePath, which chromePathUsable and
 * openDevToolsInChrome read, so it must run first.
 */
#include "runtime/startup.h"

#include <sys/stat.h>

#include "platform/browser.h"
#include "platform/paths.h"

std::string chromePath;

std::string getExeDir() {
    return platform::executableDir();
}

bool findChromePath() {
    chromePath = platform::findBrowser();
    return !chromePath.empty();
}

bool chromePathUsable() {
    struct stat st;
    return !chromePath.empty() && stat(chromePath.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string rewriteDevToolsUrl(const std::string& url) {
    // Drops the first seven characters whatever they are, so a 10-character URL keeps only its
    // last 3, and a URL of seven or fewer characters gives "".
    std::string text = url.size() > 7 ? url.substr(7) : std::string();
    const std::string marker = "experiments=true&";
    size_t pos = 0;
    while ((pos = text.find(marker, pos)) != std::string::npos) text.erase(pos, marker.size());
    return text;
}

void openDevToolsInChrome(std::string url) {
    if (url.empty()) return;
    platform::startBrowser(chromePath, rewriteDevToolsUrl(url));
}
