#include "inspector/debug_run.h"

#include <libplatform/libplatform.h>

#include "inspector/agent.h"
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
                            const std::string& scriptName) {
    bool ok = false;
    {
        Agent agent("127.0.0.1", "", "");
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
        if (!running && !agent.GiveUpReason().empty()) {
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
