/*
 * Binds the script class Window to the one ZVWindow given at install time. The pointer is kept in
 * a static, and every object made by `new Window()` stores that same pointer, so all Window
 * objects drive one window. Each method first resolves its receiver through the class template. If
 * the receiver is not a Window, it returns with the TypeError pending.
 */
#include "runtime/script/JSWindow.h"

#include "platform/text_encoding.h"
#include "runtime/engine/graphics/ZVTexture.h"
#include "runtime/engine/window/ZVWindow.h"
#include "runtime/script/JSTextrue.h"
#include "runtime/script/binding/args.h"

using binding::receiver;

binding::ClassTemplate JSWindow::tmpl;
ZVWindow* JSWindow::window = nullptr;

binding::MethodList JSWindow::methods() {
    return {
        {"setTitle", setTitle},
        {"setIcon", setIcon},
        {"getWidth", getWidth},
        {"getHeight", getHeight},
    };
}

void JSWindow::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                       ZVWindow* native) {
    // The pointer is stored before the class is created, because construct copies whatever is held
    // here when a script runs `new Window()`.
    window = native;
    tmpl.create(isolate, "Window", construct);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

void JSWindow::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    binding::constructWith(info, window);
}

void JSWindow::setTitle(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVWindow* w = receiver<ZVWindow>(info, tmpl);
    if (!w) return;
    std::string title;
    if (!binding::stringArg(info, 0, title)) return;
    // The UTF-8 text from script goes through utf8ToAnsi before it reaches the window.
    w->setTitle(utf8ToAnsi(title));
}

void JSWindow::setIcon(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVWindow* w = receiver<ZVWindow>(info, tmpl);
    if (!w) return;
    // When argument 0 is not a Textrue, objectArg throws and the icon is left unchanged. Otherwise
    // the window receives the texture pointer held by that Textrue.
    if (ZVTexture* texture = binding::objectArg<ZVTexture>(info, 0, JSTextrue::classTemplate())) w->setIcon(texture);
}

void JSWindow::getWidth(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Returns the size as a script Number. After a failed receiver check the call returns
    // undefined.
    if (ZVWindow* w = receiver<ZVWindow>(info, tmpl))
        info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), w->getWidth()));
}

void JSWindow::getHeight(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVWindow* w = receiver<ZVWindow>(info, tmpl))
        info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), w->getHeight()));
}
