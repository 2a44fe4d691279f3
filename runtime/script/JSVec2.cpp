#include "JSVec2.h"

#include <cmath>
#include <limits>

namespace {

// The native behind a Vec2 object. It lives as long as its script object: a
// weak handle frees it when the object is collected.
struct Vec2Record {
    int32_t component[2] = {0, 0};
    v8::Global<v8::Object> owner;
};

void releaseRecord(const v8::WeakCallbackInfo<Vec2Record>& data) {
    Vec2Record* record = data.GetParameter();
    record->owner.Reset();
    delete record;
}

}  // namespace

binding::ClassTemplate JSVec2::tmpl;

void JSVec2::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    v8::Local<v8::ObjectTemplate> instance = tmpl.create(isolate, "Vec2", construct)->InstanceTemplate();
    // Instances list template accessors last-added first; adding them in reverse lets scripts
    // enumerate the components in their natural order.
    instance->SetAccessor(binding::newString(isolate, "y").As<v8::Name>(), getComponent<1>, setComponent<1>);
    instance->SetAccessor(binding::newString(isolate, "x").As<v8::Name>(), getComponent<0>, setComponent<0>);
    tmpl.install(context, global);
}

int32_t JSVec2::toComponent(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

v8::Local<v8::Object> JSVec2::make(v8::Isolate* isolate, float x, float y) {
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::FunctionTemplate> t = getTemplate(isolate);
    if (t.IsEmpty()) return v8::Local<v8::Object>();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Function> fn;
    v8::Local<v8::Object> object;
    if (!t->GetFunction(context).ToLocal(&fn) || !fn->NewInstance(context).ToLocal(&object))
        return v8::Local<v8::Object>();
    // The constructor made a zeroed record for this object; fill it in.
    auto* record = static_cast<Vec2Record*>(binding::internalPointer(object));
    if (!record) return v8::Local<v8::Object>();
    record->component[0] = toComponent(x);
    record->component[1] = toComponent(y);
    return scope.Escape(object);
}

void JSVec2::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!binding::isConstructCall(info)) return;
    v8::Local<v8::Object> self = info.This();
    auto* record = new Vec2Record();
    binding::setInternalPointer(self, record);
    record->owner.Reset(info.GetIsolate(), self);
    record->owner.SetWeak(record, releaseRecord, v8::WeakCallbackType::kParameter);
}

template <int I>
void JSVec2::getComponent(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    auto* record = binding::unwrapAs<Vec2Record>(isolate, info.Holder(), tmpl);
    if (!record) return binding::throwTypeError(isolate, binding::kInvalidArgumentType);
    info.GetReturnValue().Set(record->component[I]);
}

template <int I>
void JSVec2::setComponent(v8::Local<v8::Name>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info) {
    v8::Isolate* isolate = info.GetIsolate();
    auto* record = binding::unwrapAs<Vec2Record>(isolate, info.Holder(), tmpl);
    if (!record) return binding::throwTypeError(isolate, binding::kInvalidArgumentType);
    double number;
    // A value whose conversion throws (a Symbol, a throwing valueOf) leaves the component as it was.
    if (!value->NumberValue(isolate->GetCurrentContext()).To(&number)) return;
    record->component[I] = toComponent(number);
}
