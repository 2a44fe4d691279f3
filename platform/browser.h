#pragma once
#include <string>

namespace platform {

// The browser that shows the debugger front end: the environment variable CORVEX_CHROME when it
// is set and not empty (a bare name is looked up on PATH, and kept as it is when not found there),
// else the first of google-chrome, google-chrome-stable, chromium and chromium-browser found on
// PATH. Empty when there is none.
std::string findBrowser();

// The first executable regular file called name in the folders of PATH; empty when there is none.
std::string findOnPath(const std::string& name);

// Starts the browser with url as its one argument, in a session of its own so that it outlives us
// and does not get our terminal's signals; its standard streams are /dev/null. Returns whether the
// program started.
bool startBrowser(const std::string& browser, const std::string& url);

}  // namespace platform
