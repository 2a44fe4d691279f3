#include "runtime/script_runner.h"

#include <cstdio>

namespace {

std::string toText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    v8::String::Utf8Value text(isolate, value);
    return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

}  // namespace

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

bool runScript(v8::Isolate* isolate, v8::Local<v8::String> source, v8::Local<v8::String> name) {
    v8::HandleScope scope(isolate);
    v8::TryCatch tryCatch(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Script> compiled;
    bool ok;
    if (name.IsEmpty() || name->Length() == 0) {
        ok = v8::Script::Compile(context, source).ToLocal(&compiled);
    } else {
        v8::ScriptOrigin origin(isolate, name);
        ok = v8::Script::Compile(context, source, &origin).ToLocal(&compiled);
    }
    v8::Local<v8::Value> result;
    if (ok && compiled->Run(context).ToLocal(&result)) return true;
    if (tryCatch.HasCaught()) reportScriptError(isolate, context, tryCatch);
    return false;
}

bool runScript(v8::Isolate* isolate, const std::string& script, const std::string& name) {
    v8::HandleScope scope(isolate);
    v8::TryCatch tryCatch(isolate);  // a string too long for V8 may throw
    v8::Local<v8::String> source;
    v8::Local<v8::String> resourceName;
    if (script.size() > static_cast<size_t>(v8::String::kMaxLength) ||
        name.size() > static_cast<size_t>(v8::String::kMaxLength) ||
        !v8::String::NewFromUtf8(isolate, script.data(), v8::NewStringType::kNormal, static_cast<int>(script.size()))
             .ToLocal(&source) ||
        !v8::String::NewFromUtf8(isolate, name.data(), v8::NewStringType::kNormal, static_cast<int>(name.size()))
             .ToLocal(&resourceName)) {
        std::fputs("Script too large\n", stderr);
        return false;
    }
    return runScript(isolate, source, resourceName);
}
