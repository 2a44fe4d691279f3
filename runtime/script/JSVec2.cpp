/*
 * Binds the script class Vec2, whose objects hold a record of two int32 components read and
 * written through the x and y accessors. install creates the template over the shared vector
 * constructor and adds the accessors, and make builds instances for native getters. Every incoming
 * value, whether from make or from a setter, passes through toComponent, so both paths convert the
 * same way.
 */
#include "runtime/script/JSVec2.h"

#include "runtime/engine/core/numeric.h"
#include "runtime/script/binding/vector_binding.h"

namespace {

using Vec2Record = binding::VectorRecord<int32_t, 2>;

}  // namespace

binding::ClassTemplate JSVec2::tmpl;

std::vector<const char*> JSVec2::accessors() {
    return {"x", "y"};
}

void JSVec2::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    v8::Local<v8::ObjectTemplate> instance =
        tmpl.create(isolate, "Vec2", binding::constructVector<Vec2Record>)->InstanceTemplate();
    // Instances list template accessors last-added first; adding them in reverse lets scripts
    // enumerate the components in their natural order.
    instance->SetAccessor(binding::newString(isolate, "y").As<v8::Name>(), getComponent<1>, setComponent<1>);
    instance->SetAccessor(binding::newString(isolate, "x").As<v8::Name>(), getComponent<0>, setComponent<0>);
    tmpl.install(context, global);
}

int32_t JSVec2::toComponent(double value) {
    return saturatingInt(value);
}

v8::Local<v8::Object> JSVec2::make(v8::Isolate* isolate, float x, float y) {
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::Object> object;
    // newVector fills object and returns its record, or null when the object could not be made.
    Vec2Record* record = binding::newVector<Vec2Record>(isolate, tmpl, object);
    // On failure the record is not touched and an empty handle is returned.
    if (!record) return v8::Local<v8::Object>();
    record->component[0] = toComponent(x);
    record->component[1] = toComponent(y);
    // Escape is what lets object outlive the handle scope opened above.
    return scope.Escape(object);
}

template <int I>
void JSVec2::getComponent(v8::Local<v8::Name>, const v8::PropertyCallbackInfo<v8::Value>& info) {
    binding::getVectorComponent<Vec2Record, I>(info, tmpl);
}

template <int I>
void JSVec2::setComponent(v8::Local<v8::Name>, v8::Local<v8::Value> value, const v8::PropertyCallbackInfo<void>& info) {
    // Setters hand toComponent to the helper, so a script assignment is narrowed exactly as make
    // narrows its floats.
    binding::setVectorComponent<Vec2Record, I>(value, info, tmpl, toComponent);
}
