#pragma once
#include <v8.h>

#include <functional>
#include <string>

class ScriptLineMap;

// The resource name of the game's joined script, in stack traces and in the debugger.
extern const char kGameScriptName[];  // "zvjs.js"

// Compiles and runs a script in the isolate's current context, for the plain and the debug run alike.
// A script that fails to compile or throws at its top level is reported (reportScriptError) and gives false.
// name is the script's resource name in stack traces and in the debugger; empty leaves it anonymous.
bool runScript(v8::Isolate* isolate, const std::string& script, const std::string& name = std::string());
bool runScript(v8::Isolate* isolate, v8::Local<v8::String> source, v8::Local<v8::String> name);

// Lines of the script named kGameScriptName are reported as the project file's lines through this map (which must
// live as long as scripts run); null reports them as they are.
void setScriptLineMap(const ScriptLineMap* map);

// Told of every script error that ends the game (compile error, exception at the top level), with its one line
// "<file>:<line>: <message>"; errors in callbacks are not its business. Returns true when it has reported that line
// elsewhere, so it is not printed a second time.
using ScriptErrorListener = std::function<bool(const std::string& description)>;
void setScriptErrorListener(ScriptErrorListener listener);

// Prints what tryCatch caught at the script's top level on standard error: "<file>:<line>: Uncaught <message>",
// the source line with the failing part marked, then the stack, each frame at its file and line.
void reportScriptError(v8::Isolate* isolate, v8::Local<v8::Context> context, const v8::TryCatch& tryCatch);

// The same for an exception thrown by a script callback, always on standard error (the game goes on): one line, the
// callback error prefix, then "<file>:<line>: <message>".
void reportCallbackError(v8::Isolate* isolate, const v8::TryCatch& tryCatch);

// "<file>:<line>" of a position in a script: the project file's own line for the game script.
std::string scriptPosition(const std::string& scriptName, int line);
