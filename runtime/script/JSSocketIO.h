#pragma once
#include <v8.h>

#include <map>
#include <string>

#include "runtime/script/binding/JSBinding.h"

class ZVNetty;

// Script class SocketIO over the engine's one ZVNetty; every object shares it.
// Registered functions run on the main thread as the frame loop hands events out.
class JSSocketIO {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                        ZVNetty* netty);
    static binding::MethodList methods();
    static void dispose();
    // Calls the function registered under the name with the payload, on the main thread.
    static void invokeCallback(v8::Isolate* isolate, const std::string& name, const std::string& payload);

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void initIO(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void connectIO(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void emitMsg(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void disConnect(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void isOpened(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void on(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    static ZVNetty* client;
    static std::map<std::string, v8::Global<v8::Function>>* events;  // one function per event name
};
