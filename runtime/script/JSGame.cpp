/*
 * Binds the script class Game to the single ZVGame handed to install. construct passes that same
 * native to constructWith for every new Game object, and each method resolves its receiver against
 * the shared template before forwarding to the game. getWindow and getResource return new objects
 * of the Window and Resource classes. setKeyCallBack keeps a script function alive inside a native
 * callback until disposeCallbacks replaces it with null.
 */
#include "runtime/script/JSGame.h"

#include <memory>

#include "runtime/engine/core/ZVGame.h"
#include "runtime/script/JSResource.h"
#include "runtime/script/JSScene.h"
#include "runtime/script/JSWindow.h"
#include "runtime/script/binding/args.h"

using binding::receiver;

binding::ClassTemplate JSGame::tmpl;
// Null until install; read by construct and disposeCallbacks.
ZVGame* JSGame::game = nullptr;

// getOS and getDeviceType map to the same handler, so all three names return getSystemName's
// string.
binding::MethodList JSGame::methods() {
    return {
        {"init", init},
        {"initSize", initSize},
        {"run", run},
        {"setFPS", setFPS},
        {"getWindow", getWindow},
        {"getResource", getResource},
        {"pushScene", pushScene},
        {"popScene", popScene},
        {"replaceScene", replaceScene},
        {"setKeyCallBack", setKeyCallBack},
        {"getSystemName", getSystemName},
        {"getOS", getSystemName},
        {"getDeviceType", getSystemName},
        {"getDpr", getDpr},
    };
}

void JSGame::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                     ZVGame* native) {
    game = native;
    tmpl.create(isolate, "Game", construct);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

void JSGame::disposeCallbacks() {
    // The key handler holds the script function: it goes before the isolate does.
    if (game) game->setKeyCallBack(nullptr);
    // The handler is cleared first, then the template goes; a null game skips only the first step.
    tmpl.reset();
}

void JSGame::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Passes the shared game to constructWith instead of allocating a native, unlike Audio's
    // construct.
    binding::constructWith(info, game);
}

void JSGame::init(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVGame* g = receiver<ZVGame>(info, tmpl)) g->init();
}

void JSGame::initSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVGame* g = receiver<ZVGame>(info, tmpl);
    if (!g) return;
    // Unusable sizes open the default window rather than throwing.
    if (info.Length() >= 2 && info[0]->IsInt32() && info[1]->IsInt32()) {
        // 1280 and 720 give initSize(1280.0f, 720.0f); 1280.5 or "720" are not Int32, so the
        // default init runs.
        int32_t w = info[0].As<v8::Int32>()->Value();
        int32_t h = info[1].As<v8::Int32>()->Value();
        g->initSize(static_cast<float>(w), static_cast<float>(h));
    } else {
        g->init();
    }
}

void JSGame::run(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVGame* g = receiver<ZVGame>(info, tmpl)) g->run();
}

void JSGame::setFPS(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVGame* g = receiver<ZVGame>(info, tmpl);
    if (!g) return;
    double fps;
    // Unlike Audio's volume setters, a bad rate throws a TypeError.
    if (!binding::numberArg(info, 0, fps))
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    g->setFPS(static_cast<float>(fps));
}

namespace {

// A new object of the class; its constructor wraps the class's one native.
void returnNewInstance(const v8::FunctionCallbackInfo<v8::Value>& info, const binding::ClassTemplate& cls) {
    v8::Local<v8::Object> object;
    // When newInstance fails, nothing is set and the call returns undefined.
    if (cls.newInstance(info.GetIsolate()->GetCurrentContext()).ToLocal(&object)) info.GetReturnValue().Set(object);
}

// Argument 0 as a Scene native; else throws "Invalid argument type".
ZVScene* sceneArg(const v8::FunctionCallbackInfo<v8::Value>& info) {
    return binding::objectArg<ZVScene>(info, 0, JSScene::classTemplate());
}

}  // namespace

void JSGame::getWindow(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (receiver<ZVGame>(info, tmpl)) returnNewInstance(info, JSWindow::classTemplate());
}

void JSGame::getResource(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (receiver<ZVGame>(info, tmpl)) returnNewInstance(info, JSResource::classTemplate());
}

void JSGame::pushScene(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVGame* g = receiver<ZVGame>(info, tmpl);
    if (!g) return;
    // pushScene and replaceScene forward only a Scene native; otherwise nothing is forwarded.
    if (ZVScene* scene = sceneArg(info)) g->pushScene(scene);
}

void JSGame::replaceScene(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVGame* g = receiver<ZVGame>(info, tmpl);
    if (!g) return;
    if (ZVScene* scene = sceneArg(info)) g->replaceScene(scene);
}

void JSGame::popScene(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVGame* g = receiver<ZVGame>(info, tmpl)) g->popScene();
}

void JSGame::setKeyCallBack(const v8::FunctionCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    v8::HandleScope scope(isolate);
    ZVGame* g = receiver<ZVGame>(info, tmpl);
    if (!g) return;
    // Checked after the receiver, so a missing receiver ends the call before the function check.
    if (info.Length() < 1 || !info[0]->IsFunction())
        return binding::throwTypeError(isolate, binding::kRegisterCallback);
    // The shared_ptr lets copies of the lambda share one Global, keeping the script function alive
    // until the last copy goes.
    auto fn = std::make_shared<v8::Global<v8::Function>>(isolate, info[0].As<v8::Function>());
    g->setKeyCallBack([isolate, fn](int key, int action) {
        v8::HandleScope scope(isolate);
        // The handler gets key and action as numbers, with undefined as this.
        v8::Local<v8::Value> argv[2] = {v8::Number::New(isolate, key), v8::Number::New(isolate, action)};
        // The key handler's exceptions are dropped silently.
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::Value> result;
        // Calls in whatever context is current when the key event arrives, not the context of
        // registration.
        if (!fn->Get(isolate)->Call(isolate->GetCurrentContext(), v8::Undefined(isolate), 2, argv).ToLocal(&result))
            return;
    });
}

void JSGame::getSystemName(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVGame* g = receiver<ZVGame>(info, tmpl);
    if (!g) return;
    info.GetReturnValue().Set(binding::newString(info.GetIsolate(), g->getSystemName()));
}

void JSGame::getDpr(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVGame* g = receiver<ZVGame>(info, tmpl);
    if (!g) return;
    // Returned as a script Number with no rounding.
    info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), g->getDpr()));
}
