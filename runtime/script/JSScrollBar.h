#pragma once
#include <v8.h>

#include "JSBinding.h"

// Script class ScrollBar over ZVScrollBar: a track with a draggable thumb.
class JSScrollBar {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }
    static void disposeCallbacks() { callbacks.dispose(); }
    static void dispose();

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setPosition(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setSize(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void upDate(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setBarTexture(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setBarColor(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setMax(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getMax(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setValue(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getValue(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setOrientation(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    static binding::CallbackRegistry callbacks;
};
