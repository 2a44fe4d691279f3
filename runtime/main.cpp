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
#include "runtime/engine/core/ZVGame.h"
#include "formats/packed_script.h"
#include "formats/project_loader.h"
#include "inspector/debug_run.h"
#include "platform/message_box.h"
#include "runtime/startup.h"
#include "platform/text_encoding.h"

namespace {

const char kPrelude[] = "var game = new Game();\n";

void logCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    if (info.Length() < 1 || !info[0]->IsString()) {
        isolate->ThrowException(v8::String::NewFromUtf8Literal(isolate, "错误：需要字符串参数"));
        return;
    }
    v8::String::Utf8Value text(isolate, info[0]);
    std::string narrow = utf8ToAnsi(*text ? std::string(*text, static_cast<size_t>(text.length())) : std::string());
    std::printf(" %s\n", narrow.c_str());
}

std::string toText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    v8::String::Utf8Value text(isolate, value);
    return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

// Prints a script failure the way a developer reads it: where, the source line,
// then the stack (or the thrown value).
void reportScriptError(v8::Isolate* isolate, v8::Local<v8::Context> context, const v8::TryCatch& tryCatch) {
    v8::HandleScope scope(isolate);
    std::string text = toText(isolate, tryCatch.Exception());
    v8::Local<v8::Message> message = tryCatch.Message();
    if (!message.IsEmpty()) {
        int line = message->GetLineNumber(context).FromMaybe(0);
        std::fprintf(stderr, "Uncaught exception at script line %d\n", line);
        v8::Local<v8::String> source;
        if (message->GetSourceLine(context).ToLocal(&source)) {
            std::string sourceLine = toText(isolate, source);
            std::fprintf(stderr, "%s\n", sourceLine.c_str());
            int start = message->GetStartColumn(context).FromMaybe(0);
            int end = message->GetEndColumn(context).FromMaybe(start + 1);
            if (start >= 0 && end > start && static_cast<size_t>(end) <= sourceLine.size() + 1) {
                std::fprintf(stderr, "%s%s\n", std::string(static_cast<size_t>(start), ' ').c_str(),
                             std::string(static_cast<size_t>(end - start), '^').c_str());
            }
        }
    }
    v8::Local<v8::Value> stack;
    if (tryCatch.StackTrace(context).ToLocal(&stack) && stack->IsString()) {
        std::fprintf(stderr, "%s\n", toText(isolate, stack).c_str());
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

// Compiles and runs the script; false when it failed to compile or threw.
bool runPlain(v8::Isolate* isolate, v8::Local<v8::Context> context, const std::string& script) {
    v8::HandleScope scope(isolate);
    v8::TryCatch tryCatch(isolate);
    if (script.size() > static_cast<size_t>(v8::String::kMaxLength)) {
        std::fputs("Script too large\n", stderr);
        return false;
    }
    v8::Local<v8::String> source;
    if (!v8::String::NewFromUtf8(isolate, script.data(), v8::NewStringType::kNormal, static_cast<int>(script.size()))
             .ToLocal(&source)) {
        std::fputs("Script too large\n", stderr);
        return false;
    }
    v8::Local<v8::Script> compiled;
    v8::Local<v8::Value> result;
    if (!v8::Script::Compile(context, source).ToLocal(&compiled) || !compiled->Run(context).ToLocal(&result)) {
        if (tryCatch.HasCaught()) reportScriptError(isolate, context, tryCatch);
        return false;
    }
    return true;
}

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
            } else if (!runPlain(isolate, context, script)) {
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
