/*
 * Binds the script class Sprite to ZVSprite through the shared node-family rows, adding
 * setTexture, upDate, click and longClick. install registers the template at rank Sprite with
 * isA<ZVSprite> as its type test, and dispose undoes this in reverse order. setClick is shared
 * with the widget classes: it stores the script function in the given registry and gives the
 * sprite a four-argument native callback that forwards three numbers.
 */
#include "runtime/script/JSSprite.h"

#include "runtime/engine/scene/ZVSprite.h"
#include "runtime/script/binding/widget_rows.h"

binding::ClassTemplate JSSprite::tmpl;
binding::CallbackRegistry JSSprite::callbacks;

binding::MethodList JSSprite::methods() {
    return nodeiface::familyMethods({{"setTexture", setTexture}}, {{"upDate", upDate}},
                                    {{"click", click}, {"longClick", longClick}});
}

void JSSprite::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Sprite", widgetrows::construct<ZVSprite>);
    tmpl.addMethods(isolate, methods());
    nodeiface::registerClass(nodeiface::WrapRank::Sprite, &tmpl, widgetrows::isA<ZVSprite>);
    tmpl.install(context, global);
}

void JSSprite::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSSprite::setTexture(const v8::FunctionCallbackInfo<v8::Value>& info) {
    widgetrows::setTexture<ZVSprite, &ZVSprite::setTexture>(info);
}

void JSSprite::setClick(const v8::FunctionCallbackInfo<v8::Value>& info, binding::CallbackRegistry& registry,
                        const char* prefix, bool isLong) {
    ZVSprite* sprite = widget<ZVSprite>(info);
    if (!sprite) return;
    std::string key = registry.add(info, prefix);
    if (key.empty()) return;
    // The tag is not passed on.
    ClickCallback callback = [&registry, key](int button, float x, float y, int) {
        // For example, button 1 at (30, 45) passes {1, 30, 45} with count 3.
        const double args[3] = {static_cast<double>(button), x, y};
        registry.invoke(key, args, 3);
    };
    if (isLong)
        sprite->longClick(std::move(callback));
    else
        sprite->click(std::move(callback));
}

void JSSprite::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "spritecall");
}

void JSSprite::click(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // click and longClick differ only in the last argument, which picks the sprite's click or
    // longClick hook.
    setClick(info, callbacks, "spritecall", false);
}

void JSSprite::longClick(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setClick(info, callbacks, "spritecall", true);
}
