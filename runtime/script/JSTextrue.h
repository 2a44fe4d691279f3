#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

// Script class Textrue over a ZVTexture; it has no methods and serves as an
// argument to the texture setters.
class JSTextrue {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods() { return {}; }
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }
    // A new Textrue object for the UTF-8 path, made as `new Textrue(path)` would be.
    static v8::MaybeLocal<v8::Object> newInstance(v8::Isolate* isolate, v8::Local<v8::Context> context,
                                                  const std::string& path);
    static void dispose() { tmpl.reset(); }

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
};
