/*
 * Binds four script constraint classes over ZVPoint2PointConstraint, ZVSliderConstraint,
 * ZVHingeConstraint and ZVConeTwistConstraint. Each class keeps a static template. Most of its
 * methods are instances of shared templates parameterised by record type, a pointer to that
 * template and a member setter; these check the receiver, validate and convert the arguments, then
 * call the record. Type errors throw kInvalidArgumentType, while a failing number conversion
 * leaves its own exception pending. After install, registerWithScene hands the templates to
 * JSScene, and dispose clears those entries before resetting the templates.
 */
#include "runtime/script/JSBulletConstraints.h"

#include "runtime/engine/physics/ZVConstraints.h"
#include "runtime/script/JSScene.h"
#include "runtime/script/JSVec4.h"
#include "runtime/script/binding/args.h"

// Their addresses serve as the template arguments kPoint to kCone and as the values handed to
// JSScene.
binding::ClassTemplate JSBulletPoint2Point::tmpl;
binding::ClassTemplate JSBulletSlider::tmpl;
binding::ClassTemplate JSBulletHinge::tmpl;
binding::ClassTemplate JSBulletConeTwist::tmpl;

namespace {

using Info = v8::FunctionCallbackInfo<v8::Value>;

// Returns false so it can end an || chain: the check is true or the call throws.
bool fail(const Info& info) {
    binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    return false;
}

// At least count arguments, the first an Object.
bool objectFirst(const Info& info, int count) {
    // Only the first argument's type is checked; later ones are coerced by floats.
    return (info.Length() >= count && info[0]->IsObject()) || fail(info);
}

// At least count arguments, the first a Number.
bool numberFirst(const Info& info, int count) {
    return (info.Length() >= count && info[0]->IsNumber()) || fail(info);
}

// Arguments from..from+n-1 through the script's number conversion, narrowed to
// floats. False when a conversion throws: the exception stays pending.
bool floats(const Info& info, int from, int n, float* out) {
    // Uses the isolate's current context for NumberValue, which can run a script valueOf and
    // throw.
    v8::Local<v8::Context> context = info.GetIsolate()->GetCurrentContext();
    for (int i = 0; i < n; ++i) {
        double value;
        if (!info[from + i]->NumberValue(context).To(&value)) return false;
        out[i] = JSVec4::toComponent(value);
    }
    return true;
}

// The nodes and pivots of a two-body setData: node A, ax, ay, node B, bx, by.
struct TwoBodies {
    ZVNode* a = nullptr;
    ZVNode* b = nullptr;
    float pa[2] = {0, 0};
    float pb[2] = {0, 0};
};

// The layout is node, x, y, node, x, y: setData(a, 1, 2, b, 3, 4) gives pa {1, 2} and pb {3, 4}.
// count is 6, or 7 for the slider's extra flag.
bool twoBodies(const Info& info, int count, TwoBodies& out) {
    if (!objectFirst(info, count)) return false;
    out.a = binding::nodeArg(info, 0);
    // A null node from nodeArg stops here, before any number is converted.
    if (!out.a) return false;
    out.b = binding::nodeArg(info, 3);
    if (!out.b) return false;
    return floats(info, 1, 2, out.pa) && floats(info, 4, 2, out.pb);
}

template <class Record>
Record* self(const Info& info, const binding::ClassTemplate& cls) {
    return binding::receiver<Record>(info, cls);
}

template <class Record>
void construct(const Info& info) {
    // Called without new, no record is made and the object stays unwrapped.
    if (!binding::isConstructCall(info)) return;
    // Records live until the process ends.
    binding::setInternalPointer(info.This(), new Record());
}

// Point-to-point and cone-twist share the pivot-pair setters.
template <class Record, binding::ClassTemplate* Cls>
void pairSetData(const Info& info) {
    // The one-body form: a node, then pivot x and y, so at least three arguments.
    Record* record = self<Record>(info, *Cls);
    if (!record || !objectFirst(info, 3)) return;
    ZVNode* node = binding::nodeArg(info, 0);
    float p[2];
    // The static_cast goes through the shared ZVPivotPairConstraint interface used by both the
    // point-to-point and the cone-twist records.
    if (node && floats(info, 1, 2, p)) static_cast<ZVPivotPairConstraint*>(record)->setData(node, p[0], p[1]);
}

template <class Record, binding::ClassTemplate* Cls>
void pairSet2Data(const Info& info) {
    Record* record = self<Record>(info, *Cls);
    TwoBodies v;
    if (record && twoBodies(info, 6, v))
        static_cast<ZVPivotPairConstraint*>(record)->set2Data(v.a, v.pa[0], v.pa[1], v.b, v.pb[0], v.pb[1]);
}

// A setter of one Number.
template <class Record, binding::ClassTemplate* Cls, void (Record::*Set)(float)>
void numberSetter(const Info& info) {
    Record* record = self<Record>(info, *Cls);
    float v;
    // Requiring a Number first means strings such as "5" are rejected rather than coerced.
    if (record && numberFirst(info, 1) && floats(info, 0, 1, &v)) (record->*Set)(v);
}

// A setter of one Boolean.
template <class Record, binding::ClassTemplate* Cls, void (Record::*Set)(bool)>
void boolSetter(const Info& info) {
    Record* record = self<Record>(info, *Cls);
    if (!record) return;
    // Only a real Boolean passes; unlike the slider's frame flag, 1 or "yes" throw.
    if (info.Length() < 1 || !info[0]->IsBoolean()) return (void)fail(info);
    (record->*Set)(info[0].As<v8::Boolean>()->Value());
}

// Addresses of static members are constant expressions, so they can be non-type template
// arguments.
constexpr binding::ClassTemplate* kPoint = &JSBulletPoint2Point::tmpl;
constexpr binding::ClassTemplate* kSlider = &JSBulletSlider::tmpl;
constexpr binding::ClassTemplate* kHinge = &JSBulletHinge::tmpl;
constexpr binding::ClassTemplate* kCone = &JSBulletConeTwist::tmpl;

void coneSetLimit(const Info& info) {
    auto* record = self<ZVConeTwistConstraint>(info, *kCone);
    float v[3];
    // Only the first of the three numbers is type-checked; the second and third go through
    // NumberValue coercion.
    if (record && numberFirst(info, 3) && floats(info, 0, 3, v)) record->setLimit(v[0], v[1], v[2]);
}

void hingeSetData(const Info& info) {
    auto* record = self<ZVHingeConstraint>(info, *kHinge);
    TwoBodies v;
    // Same six-argument layout as set2Data, but the hinge record takes it through its own setData.
    if (record && twoBodies(info, 6, v)) record->setData(v.a, v.pa[0], v.pa[1], v.b, v.pb[0], v.pb[1]);
}

void hingeSetLimit(const Info& info) {
    auto* record = self<ZVHingeConstraint>(info, *kHinge);
    float v[2];
    if (record && numberFirst(info, 2) && floats(info, 0, 2, v)) record->setLimit(v[0], v[1]);
}

void hingeGetMin(const Info& info) {
    // Widened from float to double for the script's number.
    if (auto* record = self<ZVHingeConstraint>(info, *kHinge)) info.GetReturnValue().Set(double(record->getMin()));
}

void hingeGetMax(const Info& info) {
    if (auto* record = self<ZVHingeConstraint>(info, *kHinge)) info.GetReturnValue().Set(double(record->getMax()));
}

void sliderSetData(const Info& info) {
    auto* record = self<ZVSliderConstraint>(info, *kSlider);
    TwoBodies v;
    // Seven arguments: the six of twoBodies, then the frame flag at index 6.
    if (!record || !twoBodies(info, 7, v)) return;
    // Any value, by the script's truth rules.
    bool frameA = info[6]->BooleanValue(info.GetIsolate());
    record->setData(v.a, v.pa[0], v.pa[1], v.b, v.pb[0], v.pb[1], frameA);
}

}  // namespace

binding::MethodList JSBulletPoint2Point::methods() {
    using R = ZVPoint2PointConstraint;
    // Only the one-body and two-body pivot setters; this class has no limits or motors.
    return {
        {"setData", pairSetData<R, kPoint>},
        {"set2Data", pairSet2Data<R, kPoint>},
    };
}

void JSBulletPoint2Point::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    using R = ZVPoint2PointConstraint;
    tmpl.create(isolate, "BulletPoint2Point", construct<R>);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

binding::MethodList JSBulletSlider::methods() {
    using R = ZVSliderConstraint;
    // The linear limits, motor velocity and motor force each take one Number; the motor switch
    // takes one Boolean.
    return {
        {"setData", sliderSetData},
        {"setLowerLinLimit", numberSetter<R, kSlider, &R::setLowerLinLimit>},
        {"setUpperLinLimit", numberSetter<R, kSlider, &R::setUpperLinLimit>},
        {"setPoweredLinMotor", boolSetter<R, kSlider, &R::setPoweredLinMotor>},
        {"setTargetLinMotorVelocity", numberSetter<R, kSlider, &R::setTargetLinMotorVelocity>},
        {"setMaxLinMotorForce", numberSetter<R, kSlider, &R::setMaxLinMotorForce>},
    };
}

void JSBulletSlider::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    using R = ZVSliderConstraint;
    tmpl.create(isolate, "BulletSlider", construct<R>);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

binding::MethodList JSBulletHinge::methods() {
    return {
        {"setData", hingeSetData},
        {"setLimit", hingeSetLimit},
        {"getMin", hingeGetMin},
        {"getMax", hingeGetMax},
    };
}

void JSBulletHinge::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "BulletHinge", construct<ZVHingeConstraint>);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

binding::MethodList JSBulletConeTwist::methods() {
    using R = ZVConeTwistConstraint;
    return {
        {"setData", pairSetData<R, kCone>},
        {"set2Data", pairSet2Data<R, kCone>},
        {"setDamping", numberSetter<R, kCone, &R::setDamping>},
        {"setDbgDrawSize", numberSetter<R, kCone, &R::setDbgDrawSize>},
        {"setLimit", coneSetLimit},
        {"setMaxMotorImpulse", numberSetter<R, kCone, &R::setMaxMotorImpulse>},
        {"enableMotor", boolSetter<R, kCone, &R::enableMotor>},
    };
}

void JSBulletConeTwist::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    using R = ZVConeTwistConstraint;
    // Cone-twist mixes the pivot-pair setters with number and boolean setters and its own
    // three-number setLimit.
    tmpl.create(isolate, "BulletConeTwist", construct<R>);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

void JSBulletConstraints::registerWithScene() {
    // JSScene stores these addresses, so they must stay valid until dispose clears them.
    JSScene::setConstraintClass(JSScene::PointToPoint, &JSBulletPoint2Point::tmpl);
    JSScene::setConstraintClass(JSScene::Slider, &JSBulletSlider::tmpl);
    JSScene::setConstraintClass(JSScene::Hinge, &JSBulletHinge::tmpl);
    JSScene::setConstraintClass(JSScene::ConeTwist, &JSBulletConeTwist::tmpl);
}

void JSBulletConstraints::dispose() {
    // Scene's entries are cleared before the templates are reset, so Scene is not left holding
    // reset ones.
    for (auto kind : {JSScene::PointToPoint, JSScene::Slider, JSScene::Hinge, JSScene::ConeTwist})
        JSScene::setConstraintClass(kind, nullptr);
    JSBulletPoint2Point::tmpl.reset();
    JSBulletSlider::tmpl.reset();
    JSBulletHinge::tmpl.reset();
    JSBulletConeTwist::tmpl.reset();
}
