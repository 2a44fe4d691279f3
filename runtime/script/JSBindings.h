#pragma once
#include <v8.h>

#include <string>
#include <vector>

class ZVGame;

// Installs the script classes on the global object in their fixed order.
void installBindings(v8::Isolate* isolate, v8::Local<v8::Context> context, ZVGame* game);
// The game's script world: log(), a new game that lives until the process ends,
// and the script classes bound to it. Returns the game.
ZVGame* installGameScript(v8::Isolate* isolate, v8::Local<v8::Context> context);
// Releases the classes' stored callbacks and templates, in the same order.
void disposeBindings();

// The script API as the runtime installs it: each class with its prototype
// methods and instance accessors, in install order. Needs no isolate.
struct ScriptClassInfo {
    std::string name;
    std::vector<std::string> methods;
    std::vector<std::string> accessors;
};
std::vector<ScriptClassInfo> scriptClassList();
