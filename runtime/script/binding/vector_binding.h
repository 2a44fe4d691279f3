#pragma once
// What Vec2 and Vec4 share: a record of N components behind each object,
// freed by a weak callback when its object is collected, and class-checked
// component accessors.
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

namespace binding {

template <class Component, int N>
struct VectorRecord {
    Component component[N] = {};
    v8::Global<v8::Object> owner;
};

template <class Record>
void releaseVectorRecord(const v8::WeakCallbackInfo<Record>& data) {
    Record* record = data.GetParameter();
    record->owner.Reset();
    delete record;
}

// Constructor callback body: a zeroed record owned by the new object.
template <class Record>
void constructVector(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (!isConstructCall(info)) return;
    v8::Local<v8::Object> self = info.This();
    auto* record = new Record();
    setInternalPointer(self, record);
    record->owner.Reset(info.GetIsolate(), self);
    record->owner.SetWeak(record, releaseVectorRecord<Record>, v8::WeakCallbackType::kParameter);
}

// A new object of the class and its record; null (an exception may be pending) when it could not be made.
template <class Record>
Record* newVector(v8::Isolate* isolate, const ClassTemplate& cls, v8::Local<v8::Object>& object) {
    if (!cls.newInstance(isolate->GetCurrentContext()).ToLocal(&object)) return nullptr;
    return static_cast<Record*>(internalPointer(object));
}

template <class Record, int I>
void getVectorComponent(const v8::PropertyCallbackInfo<v8::Value>& info, const ClassTemplate& cls) {
    v8::Isolate* isolate = info.GetIsolate();
    auto* record = unwrapAs<Record>(isolate, info.Holder(), cls);
    if (!record) return throwTypeError(isolate, kInvalidArgumentType);
    info.GetReturnValue().Set(record->component[I]);
}

template <class Record, int I, class Convert>
void setVectorComponent(v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info,
                        const ClassTemplate& cls, Convert convert) {
    v8::Isolate* isolate = info.GetIsolate();
    auto* record = unwrapAs<Record>(isolate, info.Holder(), cls);
    if (!record) return throwTypeError(isolate, kInvalidArgumentType);
    double number;
    // A value whose conversion throws (a Symbol, a throwing valueOf) leaves the component as it was.
    if (!value->NumberValue(isolate->GetCurrentContext()).To(&number)) return;
    record->component[I] = convert(number);
}

}  // namespace binding
