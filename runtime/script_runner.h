#pragma once
#include <v8.h>

#include <string>

// Compiles and runs a script in the isolate's current context, for the plain and the debug run alike.
// A script that fails to compile or throws at its top level is reported on standard error (where, the
// source line, then the stack or the thrown value) and gives false. name is the script's resource name
// in stack traces and in the debugger; empty leaves it anonymous.
bool runScript(v8::Isolate* isolate, const std::string& script, const std::string& name = std::string());
bool runScript(v8::Isolate* isolate, v8::Local<v8::String> source, v8::Local<v8::String> name);

// Prints what tryCatch caught the way a developer reads it.
void reportScriptError(v8::Isolate* isolate, v8::Local<v8::Context> context, const v8::TryCatch& tryCatch);
