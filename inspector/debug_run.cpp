#include "inspector/debug_run.h"

#include <libplatform/libplatform.h>

#include "inspector/agent.h"
#include "inspector/ide_debugger.h"
#include "inspector/inspector_io.h"
#include "inspector/log.h"
#include "platform/browser.h"
#include "runtime/script_runner.h"

namespace inspector {

bool compileAndRunScript(v8::Isolate* isolate, v8::Local<v8::String> source, v8::Local<v8::String> name) {
    return runScript(isolate, source, name);
}

bool runScriptWithInspector(v8::Isolate* isolate, v8::Local<v8::Context>, std::unique_ptr<v8::Platform> platform,
                            const std::string& script, const FrontendOpener& openFrontend,
                            const std::string& scriptName, const IdeLink* ide, bool startedByIde) {
    bool ok = false;
    startedByIde = startedByIde || ide != nullptr;
    {
        Agent agent("127.0.0.1", "", "");
        // The IDE's commands decide pauses, not a front end that attaches some time later: do not wait for one.
        if (startedByIde) agent.SetWaitForFrontend(false);
        agent.Prepare(isolate, platform.get(), nullptr);
        std::string url = agent.GetFrontendURL();
        bool listening = agent.io() && agent.io()->port() != 0;
        bool opened = false;
        if (!listening) {
            logf("v8inspector: The debugger server could not start; the script runs without it\n");
        } else if (openFrontend) {
            openFrontend(url);
            opened = true;
        }
        // Blocks until a front end asks to run; returns at once when the server did not start. A
        // browser that could not start, or ended before its front end attached, ends the wait.
        bool running = agent.RunUnless([opened] {
            std::string why;
            return opened && platform::browserGone(&why) ? why : std::string();
        });
        if (ide && agent.inspector()) {
            IdeDebugger debugger(agent.inspector(), *ide->channel, *ide->lines, scriptName);
            debugger.SetWindowService(ide->serveWindow);
            agent.SetPauseHook(&debugger);
            v8::Platform* tasks = platform.get();
            // Between frames: the IDE's breakpoints and commands, and what the front end has sent.
            ide->setFrameHook([&debugger, tasks, isolate] {
                debugger.Poll();
                while (v8::platform::PumpMessageLoop(tasks, isolate)) {
                }
            });
            {
                v8::HandleScope scope(isolate);
                ok = runScript(isolate, script, scriptName);
            }
            ide->setFrameHook({});
            agent.SetPauseHook(nullptr);
        } else if (startedByIde) {
            // Its IDE went before the game could join its channel: the game runs on, with the front end beside it.
            v8::HandleScope scope(isolate);
            ok = runScript(isolate, script, scriptName);
        } else if (!running && !agent.GiveUpReason().empty()) {
            logf("v8inspector: %s. No debugger front end attached; the debug run ends.\n",
                 agent.GiveUpReason().c_str());
        } else {
            agent.PauseOnNextJavascriptStatement("Break on start");
            v8::HandleScope scope(isolate);
            ok = runScript(isolate, script, scriptName);
        }
        while (v8::platform::PumpMessageLoop(platform.get(), isolate)) {
        }
    }
    // Kept until the process ends: the isolate is not disposed after a debug run.
    platform.release();
    return ok;
}

}  // namespace inspector
