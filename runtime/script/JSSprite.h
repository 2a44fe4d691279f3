#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"
#include "runtime/script/binding/node_interface.h"

class ZVNode;

// Script class Sprite over ZVSprite: the node interface, setTexture and the
// click and long-click callbacks. Also the argument handling that the widget
// classes share.
class JSSprite {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }
    static void disposeCallbacks() { callbacks.dispose(); }
    static void dispose();

    // The setTexture row of every sprite-family class.
    static void setTexture(const v8::FunctionCallbackInfo<v8::Value>& info);

    // The receiver's native as T; throws "Invalid argument type" and returns
    // null for any other receiver.
    template <class T>
    static T* widget(const v8::FunctionCallbackInfo<v8::Value>& info) {
        ZVNode* node = nodeiface::receiver(info);
        if (!node) return nullptr;
        T* native = dynamic_cast<T*>(node);
        if (!native) binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
        return native;
    }
    // Registers argument 0 as a click (or long-click) function of the
    // receiver's sprite; it is called with (button, x, y).
    static void setClick(const v8::FunctionCallbackInfo<v8::Value>& info, binding::CallbackRegistry& registry,
                         const char* prefix, bool longClick);

private:
    static void upDate(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void click(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void longClick(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    static binding::CallbackRegistry callbacks;
};
