#include "JSVec4.h"

#include <limits>

namespace {

// The native behind a Vec4 object. It lives as long as its script object: a
// weak handle frees it when the object is collected.
struct Vec4Record {
    float component[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    v8::Global<v8::Object> owner;
};

void releaseRecord(const v8::WeakCallbackInfo<Vec4Record>& data) {
    Vec4Record* record = data.GetParameter();
    record->owner.Reset();
    delete record;
}

}  // namespace

binding::ClassTemplate JSVec4::tmpl;

void JSVec4::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    v8::Local<v8::ObjectTemplate> instance = tmpl.create(isolate, "Vec4", construct)->InstanceTemplate();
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
    v8::Local<v8::FunctionTemplate> t = getTemplate(isolate);
    if (t.IsEmpty()) return v8::Local<v8::Object>();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Function> fn;
    v8::Local<v8::Object> object;
    if (!t->GetFunction(context).ToLocal(&fn) || !fn->NewInstance(context).ToLocal(&object))
        return v8::Local<v8::Object>();
    // The constructor made a zeroed record for this object; fill it in.
    auto* record = static_cast<Vec4Record*>(binding::internalPointer(object));
    if (!record) return v8::Local<v8::Object>();
    record->component[0] = x;
    record->component[1] = y;
    record->component[2] = z;
    record->component[3] = w;
    return scope.Escape(object);
}

void JSVec4::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!binding::isConstructCall(info)) return;
    v8::Local<v8::Object> self = info.This();
    auto* record = new Vec4Record();
    binding::setInternalPointer(self, record);
    record->owner.Reset(info.GetIsolate(), self);
    record->owner.SetWeak(record, releaseRecord, v8::WeakCallbackType::kParameter);
}

template <int I>
void JSVec4::getComponent(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    auto* record = binding::unwrapAs<Vec4Record>(isolate, info.Holder(), tmpl);
    if (!record) return binding::throwTypeError(isolate, binding::kInvalidArgumentType);
    info.GetReturnValue().Set(static_cast<double>(record->component[I]));
}

template <int I>
void JSVec4::setComponent(v8::Local<v8::Name>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    auto* record = binding::unwrapAs<Vec4Record>(isolate, info.Holder(), tmpl);
    if (!record) return binding::throwTypeError(isolate, binding::kInvalidArgumentType);
    double number;
    // A value whose conversion throws (a Symbol, a throwing valueOf) leaves the component as it was.
    if (!value->NumberValue(isolate->GetCurrentContext()).To(&number)) return;
    record->component[I] = toComponent(number);
}
