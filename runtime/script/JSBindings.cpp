#include "JSBindings.h"

#include "JSGame.h"
#include "ZVGame.h"

void installBindings(v8::Isolate* isolate, v8::Local<v8::Context> context, ZVGame* game) {
    v8::Local<v8::Object> global = context->Global();
    JSGame::install(isolate, context, global, game);
}

void disposeBindings() {
    JSGame::disposeCallbacks();
}
