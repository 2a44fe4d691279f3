#include "runtime/script_runner.h"

#include <cstdio>

#include "runtime/script_line_map.h"

const char kGameScriptName[] = "zvjs.js";

namespace {

const char kCallbackErrorPrefix[] = "回调异常: ";

const ScriptLineMap* lineMap = nullptr;  // main thread only
ScriptErrorListener errorListener;       // main thread only

std::string toText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    v8::String::Utf8Value text(isolate, value);
    return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string();
}

std::string exceptionText(v8::Isolate* isolate, const v8::TryCatch& tryCatch) {
    v8::String::Utf8Value text(isolate, tryCatch.Exception());
    return *text ? std::string(*text, static_cast<size_t>(text.length())) : std::string("<exception>");
}

// Where the exception was thrown: "<file>:<line>", empty without a message.
std::string throwPosition(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Message> message) {
    if (message.IsEmpty()) return std::string();
    return scriptPosition(toText(isolate, message->GetScriptResourceName()),
                          message->GetLineNumber(context).FromMaybe(0));
}

std::string frameText(v8::Isolate* isolate, v8::Local<v8::StackFrame> frame) {
    const std::string function = toText(isolate, frame->GetFunctionName());
    std::string script = toText(isolate, frame->GetScriptName());
    std::string where;
    if (frame->IsEval() || script != kGameScriptName || !lineMap) {
        where = (script.empty() ? std::string("<anonymous>") : script) + ":" + std::to_string(frame->GetLineNumber());
    } else {
        where = scriptPosition(script, frame->GetLineNumber());
    }
    where += ":" + std::to_string(frame->GetColumn());
    std::string prefix = frame->IsConstructor() ? "new " : "";
    return function.empty() ? "    at " + prefix + where : "    at " + prefix + function + " (" + where + ")";
}

// Hands the description to the listener; true when it took it.
bool tellListener(const std::string& description) {
    return errorListener && errorListener(description);
}

}  // namespace

void setScriptLineMap(const ScriptLineMap* map) {
    lineMap = map;
}

void setScriptErrorListener(ScriptErrorListener listener) {
    errorListener = std::move(listener);
}

std::string scriptPosition(const std::string& scriptName, int line) {
    ScriptLineMap::Location location;
    if (lineMap && scriptName == kGameScriptName &&
        (lineMap->locate(line, location) || lineMap->locatePreludeCause(line, location)))
        return location.file + ":" + std::to_string(location.line);
    return (scriptName.empty() ? std::string("<anonymous>") : scriptName) + ":" + std::to_string(line);
}

void reportScriptError(v8::Isolate* isolate, v8::Local<v8::Context> context, const v8::TryCatch& tryCatch) {
    v8::HandleScope scope(isolate);
    const std::string text = exceptionText(isolate, tryCatch);
    v8::Local<v8::Message> message = tryCatch.Message();
    const std::string position = throwPosition(isolate, context, message);
    const std::string description = position.empty() ? text : position + ": " + text;
    if (!tellListener(description))
        std::fprintf(stderr, "%s%sUncaught %s\n", position.c_str(), position.empty() ? "" : ": ", text.c_str());
    if (message.IsEmpty()) return;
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
    v8::Local<v8::StackTrace> stack = message->GetStackTrace();
    if (stack.IsEmpty()) return;
    for (int i = 0; i < stack->GetFrameCount(); ++i)
        std::fprintf(stderr, "%s\n", frameText(isolate, stack->GetFrame(isolate, i)).c_str());
}

void reportCallbackError(v8::Isolate* isolate, const v8::TryCatch& tryCatch) {
    v8::HandleScope scope(isolate);
    const std::string text = exceptionText(isolate, tryCatch);
    const std::string position = throwPosition(isolate, isolate->GetCurrentContext(), tryCatch.Message());
    const std::string description = position.empty() ? text : position + ": " + text;
    // Not for the listener: the game goes on, so this is no error that ends it.
    std::fprintf(stderr, "%s%s\n", kCallbackErrorPrefix, description.c_str());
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
        if (!tellListener("Script too large")) std::fputs("Script too large\n", stderr);
        return false;
    }
    return runScript(isolate, source, resourceName);
}
