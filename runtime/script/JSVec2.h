#pragma once
#include <v8.h>

#include <vector>

#include <cstdint>

#include "runtime/script/binding/JSBinding.h"

// Script class Vec2: a pair of 32-bit integers exposed as accessors x and y.
class JSVec2 {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods() { return {}; }
    // The instance accessors, in order.
    static std::vector<const char*> accessors();
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }

    // A new Vec2 holding the values truncated toward zero (for native getters).
    // Empty when the object could not be made; an exception is then pending.
    static v8::Local<v8::Object> make(v8::Isolate* isolate, float x, float y);

    // Truncates toward zero; NaN gives 0, values out of range saturate.
    static int32_t toComponent(double value);

private:
    template <int I>
    static void getComponent(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    template <int I>
    static void setComponent(v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    static binding::ClassTemplate tmpl;
};
