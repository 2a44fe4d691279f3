// Corvex: joins a game's scripts, runs them in V8 against the engine's script
// API and drives the game until its window closes.
#include <libplatform/libplatform.h>
#include <v8.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "runtime/script/JSBindings.h"
#include "runtime/script/JSLog.h"
#include "runtime/engine/core/ZVGame.h"
#include "formats/packed_script.h"
#include "formats/project_loader.h"
#include "inspector/debug_run.h"
#include "platform/message_box.h"
#include "runtime/script_runner.h"
#include "runtime/startup.h"
#include "platform/text_encoding.h"

namespace {

const char kPrelude[] = "var game = new Game();\n";

}  // namespace

int main(int argc, char* argv[]) {
    // Line-buffered, so a watching IDE or test sees each log line as it is printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    chromePath.clear();
    std::string script = kPrelude;

    if (argc < 2) {
        std::string text = readPackedScript(getExeDir() + "/jsdata");
        if (text.empty()) return 0;
        script += text;
    } else {
        std::printf("%s\n", argv[1]);
        const size_t room = static_cast<size_t>(v8::String::kMaxLength) - script.size();
        ProjectLoadResult project = loadProjectScripts(utf8ToAnsi(urlDecode(argv[1])), room);
        switch (project.status) {
            case ProjectLoadStatus::OpenFailed:
                return kScriptErrorExitCode;
            case ProjectLoadStatus::TooLarge:
                std::fputs("Script too large\n", stderr);
                return kScriptErrorExitCode;
            case ProjectLoadStatus::Joined:
            case ProjectLoadStatus::NotProject:
                break;
        }
        script += project.text;
    }

    bool debug = false;
    if (argc >= 3) {
        if (std::string(argv[2]) == "debug") {
            debug = true;
            findChromePath();
            if (!chromePathUsable()) {
                platform::showMessageBox("chrome未找到");
                return 0;
            }
        }
        std::printf("%s\n", argv[2]);
    }

    std::unique_ptr<v8::Platform> v8Platform = v8::platform::NewDefaultPlatform();
    v8::V8::InitializePlatform(v8Platform.get());
    v8::V8::Initialize();
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
    v8::Isolate* isolate = v8::Isolate::New(params);

    int exitCode = 1;
    {
        v8::Isolate::Scope isolateScope(isolate);
        v8::HandleScope handleScope(isolate);
        isolate->SetCaptureStackTraceForUncaughtExceptions(true, 10);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope contextScope(context);

        context->Global()
            ->Set(context, v8::String::NewFromUtf8Literal(isolate, "log"),
                  v8::FunctionTemplate::New(isolate, logCallback)->GetFunction(context).ToLocalChecked())
            .Check();

        // Lives until the process ends.
        ZVGame* game = new ZVGame();
        installBindings(isolate, context, game);

        try {
            if (debug) {
                // The platform goes to the debug run, which keeps it for the rest of the process.
                if (!inspector::runScriptWithInspector(isolate, context, std::move(v8Platform), script,
                                                       openDevToolsInChrome, "zvjs.js"))
                    exitCode = kScriptErrorExitCode;
            } else if (!runScript(isolate, script)) {
                exitCode = kScriptErrorExitCode;
            }
        } catch (const std::exception&) {
            // Dropped: the teardown follows.
        }
    }
    disposeBindings();
    if (debug) {
        // The isolate and V8 stay alive after a debug run; the process ends here.
        std::fflush(stdout);
        return exitCode;
    }
    isolate->Dispose();
    v8::V8::Dispose();
    v8::V8::DisposePlatform();
    delete params.array_buffer_allocator;
    std::fflush(stdout);
    return exitCode;
}
