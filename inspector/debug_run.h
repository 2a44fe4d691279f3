#pragma once
#include <v8-platform.h>
#include <v8.h>

#include <functional>
#include <memory>
#include <string>

class IdeChannel;
class ScriptLineMap;

namespace inspector {

// Opens the debugger front end on a URL.
using FrontendOpener = std::function<void(std::string url)>;

// A debug run started by the IDE: its debugger takes part beside the front end's.
struct IdeLink {
    IdeChannel* channel = nullptr;
    const ScriptLineMap* lines = nullptr;
    // Installs the game's per-frame hook; an empty function removes it.
    std::function<void(std::function<void()>)> setFrameHook;
    // Serves the game's window while the script is paused; false once the window was asked to close. May be empty.
    std::function<bool()> serveWindow;
};

// Runs the script under the debugger: serves the DevTools front end on the loopback address, hands its
// URL to openFrontend (may be empty), waits for the front end's run request, pauses before the first
// statement and runs the script. When openFrontend started the platform's browser and that browser
// cannot start or ends before a front end asks to run, the script does not run. Keeps the platform
// until the process ends: the isolate, which outlives this run, still refers to it. Returns whether
// the script compiled and ran without an exception.
// With an IDE link the run neither waits for the front end nor pauses before the first statement: the IDE's
// breakpoints and commands drive it, and every pause (the front end's too) is reported to the IDE. A game that an IDE
// started (startedByIde) never waits for the front end either, even when it could not join the IDE's channel.
bool runScriptWithInspector(v8::Isolate* isolate, v8::Local<v8::Context> context,
                            std::unique_ptr<v8::Platform> platform, const std::string& script,
                            const FrontendOpener& openFrontend, const std::string& scriptName,
                            const IdeLink* ide = nullptr, bool startedByIde = false);

// Compiles and runs source named name in the isolate's current context; a failure is reported on
// standard error like a plain run's.
bool compileAndRunScript(v8::Isolate* isolate, v8::Local<v8::String> source, v8::Local<v8::String> name);

}  // namespace inspector
