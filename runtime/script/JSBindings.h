#pragma once
#include <v8.h>

class ZVGame;

// Installs the script classes on the global object in their fixed order.
void installBindings(v8::Isolate* isolate, v8::Local<v8::Context> context, ZVGame* game);
// Releases the classes' stored callbacks and templates, in their fixed order.
void disposeBindings();
