#include "JSBindings.h"

#include "JSGame.h"
#include "JSResource.h"
#include "JSTextrue.h"
#include "JSVec2.h"
#include "JSVec4.h"
#include "JSWindow.h"
#include "ZVGame.h"

void installBindings(v8::Isolate* isolate, v8::Local<v8::Context> context, ZVGame* game) {
    v8::Local<v8::Object> global = context->Global();
    JSGame::install(isolate, context, global, game);
    JSWindow::install(isolate, context, global, game->getWindow());
    JSTextrue::install(isolate, context, global);
    JSResource::install(isolate, context, global, game->getResource());
    JSVec2::install(isolate, context, global);
    JSVec4::install(isolate, context, global);
}

void disposeBindings() {
    JSGame::disposeCallbacks();
    // Classes without callbacks only release their templates.
    JSWindow::dispose();
    JSTextrue::dispose();
    JSResource::dispose();
}
