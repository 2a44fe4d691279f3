#pragma once
#include <v8.h>

#include "JSBinding.h"

// Script class ScrollView over ZVScrollView: a clipped, scrolled area with two bars.
class JSScrollView {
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
    static void setContentSize(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setScrollOffsetX(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setScrollOffsetY(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setHBarHeight(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setVBarWidth(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setShowHBar(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setShowVBar(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getOffsetX(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getOffsetY(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getHScrollBar(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getVScrollBar(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    static binding::CallbackRegistry callbacks;
};
