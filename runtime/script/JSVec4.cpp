#include "runtime/script/JSVec4.h"

#include <limits>

#include "runtime/script/binding/vector_binding.h"

namespace {

using Vec4Record = binding::VectorRecord<float, 4>;

}  // namespace

binding::ClassTemplate JSVec4::tmpl;

std::vector<const char*> JSVec4::accessors() {
    return {"x", "y", "z", "w"};
}

void JSVec4::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    v8::Local<v8::ObjectTemplate> instance =
        tmpl.create(isolate, "Vec4", binding::constructVector<Vec4Record>)->InstanceTemplate();
    // Instances list template accessors last-added first; adding them in reverse lets scripts
    // enumerate the components in their natural order.
    instance->SetAccessor(binding::newString(isolate, "w").As<v8::Name>(), getComponent<3>, setComponent<3>);
    instance->SetAccessor(binding::newString(isolate, "z").As<v8::Name>(), getComponent<2>, setComponent<2>);
    instance->SetAccessor(binding::newString(isolate, "y").As<v8::Name>(), getComponent<1>, setComponent<1>);
    instance->SetAccessor(binding::newString(isolate, "x").As<v8::Name>(), getComponent<0>, setComponent<0>);
    tmpl.install(context, global);
}

float JSVec4::toComponent(double value) {
    // Beyond the largest float plus half a unit in the last place the nearest float is infinity;
    // spelled out because a plain cast of such a value is undefined behaviour.
    constexpr double kOverflow = 0x1.ffffffp+127;
    if (value >= kOverflow) return std::numeric_limits<float>::infinity();
    if (value <= -kOverflow) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

v8::Local<v8::Object> JSVec4::make(v8::Isolate* isolate, float x, float y, float z, float w) {
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::Object> object;
    Vec4Record* record = binding::newVector<Vec4Record>(isolate, tmpl, object);
    if (!record) return v8::Local<v8::Object>();
    record->component[0] = x;
    record->component[1] = y;
    record->component[2] = z;
    record->component[3] = w;
    return scope.Escape(object);
}

template <int I>
void JSVec4::getComponent(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    binding::getVectorComponent<Vec4Record, I>(info, tmpl);
}

template <int I>
void JSVec4::setComponent(v8::Local<v8::Name>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info) {
    binding::setVectorComponent<Vec4Record, I>(value, info, tmpl, toComponent);
}
