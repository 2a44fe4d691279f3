#pragma once
#include <string>

// Exit code when the project cannot be opened, or its script is too large, failed to
// compile or threw at its top level.
constexpr int kScriptErrorExitCode = 2;

// Full path of the browser that opens the debugger front end; set by findChromePath.
extern std::string chromePath;

// The running executable's folder.
std::string getExeDir();
// Looks the browser up; false when none is found.
bool findChromePath();
// True when chromePath names an existing file that is not a folder.
bool chromePathUsable();
// The front-end URL as the browser is given it: without its 7-character scheme
// word and without any "experiments=true&".
std::string rewriteDevToolsUrl(const std::string& url);
// Starts the browser on the rewritten URL; an empty URL does nothing.
void openDevToolsInChrome(std::string url);
