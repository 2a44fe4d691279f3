#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

// Script class Http over ZVHttp. With a function as last argument ZVHttp runs the request
// on a worker and calls the function back on the main thread before the call returns.
class JSHttp {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static void dispose() { tmpl.reset(); }

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void get(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void post(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void request(const v8::FunctionCallbackInfo<v8::Value>& info, bool isPost);

    static binding::ClassTemplate tmpl;
};
