#pragma once
#include <v8.h>

#include <vector>

#include "runtime/script/binding/JSBinding.h"

// Script class Vec4: four 32-bit floats exposed as accessors x, y, z and w
// (red, green, blue and alpha for colours).
class JSVec4 {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods() { return {}; }
    // The instance accessors, in order.
    static std::vector<const char*> accessors();
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }

    // A new Vec4 holding the values (for native getters such as colours).
    // Empty when the object could not be made; an exception is then pending.
    static v8::Local<v8::Object> make(v8::Isolate* isolate, float x, float y, float z, float w);

    // Rounds a Number to the nearest float, as an IEEE narrowing does.
    static float toComponent(double value);

private:
    template <int I>
    static void getComponent(v8::Local<v8::Name> name, const v8::PropertyCallbackInfo<v8::Value>& info);
    template <int I>
    static void setComponent(v8::Local<v8::Name> name, v8::Local<v8::Value> value,
                             const v8::PropertyCallbackInfo<void>& info);

    static binding::ClassTemplate tmpl;
};
