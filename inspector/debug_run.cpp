#include "debug_run.h"

#include <libplatform/libplatform.h>

#include "agent.h"
#include "inspector_io.h"
#include "log.h"

namespace inspector {

bool compileAndRunScript(v8::Isolate* isolate, v8::Local<v8::String> source, v8::Local<v8::String> name) {
    v8::HandleScope scope(isolate);
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::ScriptOrigin origin(isolate, name);
    v8::Local<v8::Script> script;
    if (!v8::Script::Compile(context, source, &origin).ToLocal(&script)) return false;
    v8::Local<v8::Value> result;
    return script->Run(context).ToLocal(&result);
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
        if (!listening) {
            logf("v8inspector: The debugger server could not start; the script runs without it\n");
        } else if (openFrontend) {
            openFrontend(url);
        }
        // Blocks until a front end asks to run; returns at once when the server did not start.
        agent.Run();
        agent.PauseOnNextJavascriptStatement("Break on start");
        {
            v8::HandleScope scope(isolate);
            v8::Local<v8::String> name = v8::String::NewFromUtf8(isolate, scriptName.data(), v8::NewStringType::kNormal,
                                                                 static_cast<int>(scriptName.size()))
                                             .ToLocalChecked();
            v8::Local<v8::String> source;
            if (script.size() <= static_cast<size_t>(v8::String::kMaxLength) &&
                v8::String::NewFromUtf8(isolate, script.data(), v8::NewStringType::kNormal,
                                        static_cast<int>(script.size()))
                    .ToLocal(&source)) {
                ok = compileAndRunScript(isolate, source, name);
            }
        }
        while (v8::platform::PumpMessageLoop(platform.get(), isolate)) {
        }
    }
    // Kept until the process ends: the isolate is not disposed after a debug run.
    platform.release();
    return ok;
}

}  // namespace inspector
