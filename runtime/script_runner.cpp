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

// Where an exception was thrown, as its report names it.
struct ThrowSite {
    std::string position;  // "<file>:<line>"; empty without a message
    int joinedLine = 0;    // of the game script, when the site is a stack frame there rather than the message's own
    int column = 0;        // that frame's column, from 1
};

// A frame of the game script that the report may name: a line of a project file (any line without a line map).
bool namesGameLine(v8::Isolate* isolate, v8::Local<v8::StackFrame> frame) {
    if (frame->IsEval() || toText(isolate, frame->GetScriptName()) != kGameScriptName) return false;
    ScriptLineMap::Location location;
    return !lineMap || lineMap->locate(frame->GetLineNumber(), location);
}

// The message's own position when it lies in a project file; otherwise (an error made inside a built-in such as
// JSON.parse, or in code made at run time) the innermost frame that does.
ThrowSite throwSite(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Message> message) {
    ThrowSite site;
    if (message.IsEmpty()) return site;
    const std::string script = toText(isolate, message->GetScriptResourceName());
    const int line = message->GetLineNumber(context).FromMaybe(0);
    site.position = scriptPosition(script, line);
    ScriptLineMap::Location location;
    if (script == kGameScriptName && (!lineMap || lineMap->locate(line, location))) return site;
    v8::Local<v8::StackTrace> stack = message->GetStackTrace();
    if (stack.IsEmpty()) return site;
    for (int i = 0; i < stack->GetFrameCount(); ++i) {
        v8::Local<v8::StackFrame> frame = stack->GetFrame(isolate, i);
        if (!namesGameLine(isolate, frame)) continue;
        site.position = scriptPosition(kGameScriptName, frame->GetLineNumber());
        site.joinedLine = frame->GetLineNumber();
        site.column = frame->GetColumn();
        break;
    }
    return site;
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
    if (lineMap && scriptName == kGameScriptName && lineMap->locate(line, location))
        return location.file + ":" + std::to_string(location.line);
    if (lineMap && scriptName == kGameScriptName && lineMap->locatePreludeCause(line, location))
        return location.file + ":" + std::to_string(lineMap->shownLine(location));
    return (scriptName.empty() ? std::string("<anonymous>") : scriptName) + ":" + std::to_string(line);
}

void reportScriptError(v8::Isolate* isolate, v8::Local<v8::Context> context, const v8::TryCatch& tryCatch) {
    v8::HandleScope scope(isolate);
    const std::string text = exceptionText(isolate, tryCatch);
    v8::Local<v8::Message> message = tryCatch.Message();
    const ThrowSite site = throwSite(isolate, context, message);
    const std::string& position = site.position;
    const std::string description = position.empty() ? text : position + ": " + text;
    if (!tellListener(description))
        std::fprintf(stderr, "%s%sUncaught %s\n", position.c_str(), position.empty() ? "" : ": ", text.c_str());
    if (message.IsEmpty()) return;
    v8::Local<v8::String> source;
    if (site.joinedLine > 0) {
        // The frame's line of the project, not the text the built-in was given.
        if (lineMap) {
            std::fprintf(stderr, "%s\n", lineMap->lineText(site.joinedLine).c_str());
            if (site.column > 0)
                std::fprintf(stderr, "%s^\n", std::string(static_cast<size_t>(site.column - 1), ' ').c_str());
        }
    } else if (message->GetSourceLine(context).ToLocal(&source)) {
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
    const std::string position = throwSite(isolate, isolate->GetCurrentContext(), tryCatch.Message()).position;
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
