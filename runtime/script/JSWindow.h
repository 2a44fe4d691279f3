/*
 * Declares the Window binding. install stores the native window and registers the class, the
 * private callbacks implement the constructor and the four methods listed by methods(), and
 * dispose resets the template.
 */
#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

class ZVWindow;

// Script class Window over the window singleton.
class JSWindow {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                        ZVWindow* window);
    static binding::MethodList methods();
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }
    static void dispose() { tmpl.reset(); }

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setTitle(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setIcon(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getWidth(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getHeight(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    // Shared by all Window objects, and null until install runs.
    static ZVWindow* window;
};
