#pragma once
#include <v8.h>

#include "runtime/script/JSBinding.h"

// Script class Http over ZVHttp. With a function as last argument the request runs on a
// worker thread while the main thread waits in a libuv loop of the request's own, so a
// request started from inside such a callback nests safely.
class JSHttp {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static void dispose() { tmpl.reset(); }

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void get(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void post(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void request(const v8::FunctionCallbackInfo<v8::Value>& info, bool isPost);

    static binding::ClassTemplate tmpl;
};
