/*
 * Exposes ZVNode's members to script for every class in the node family, installing them method by
 * method on a class template. A rank-ordered, process-wide list of registered classes serves both
 * directions. receiver and nodeArg accept an object of any listed class and return its native
 * node, and wrap picks the first class whose test accepts a native node. The argument readers here
 * demand real Numbers, narrow them with toFloat and otherwise throw a TypeError. addHead installs
 * the rows up to isContainPostion, and addTail installs the physics and movement rows after it.
 */
#include "runtime/script/node_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/script/JSVec2.h"
#include "runtime/script/JSVec4.h"
#include "runtime/engine/scene/ZVNode.h"

namespace nodeiface {
namespace {

// An entry of the family list; a null matches means the class accepts any node when wrapping.
struct FamilyClass {
    WrapRank rank;
    const binding::ClassTemplate* cls;
    bool (*matches)(ZVNode*);
};

// Created on first use; registerClass keeps it sorted by ascending rank and every lookup scans it
// front to back.
std::vector<FamilyClass>& family() {
    static std::vector<FamilyClass> classes;
    return classes;
}

// Checks `first` once up front, then the rest in rank order. It returns null for non-objects and
// for objects of no listed class without throwing, so receiver and nodeArg decide on the error.
ZVNode* familyNative(v8::Isolate* isolate, v8::Local<v8::Value> value, const binding::ClassTemplate* first) {
    if (!value->IsObject()) return nullptr;
    if (first && first->isInstance(isolate, value))
        return static_cast<ZVNode*>(binding::internalPointer(value.As<v8::Object>()));
    for (const FamilyClass& entry : family()) {
        if (entry.cls != first && entry.cls->isInstance(isolate, value))
            return static_cast<ZVNode*>(binding::internalPointer(value.As<v8::Object>()));
    }
    return nullptr;
}

// Every float read from script passes through this one conversion, so all rows narrow numbers
// exactly as Vec4 components are narrowed.
float toFloat(double value) {
    return JSVec4::toComponent(value);
}

// Leaves the result undefined when JSVec2::make returns an empty handle.
void returnVec2(const v8::FunctionCallbackInfo<v8::Value>& info, ZVVec2f v) {
    v8::Local<v8::Object> object = JSVec2::make(info.GetIsolate(), v.x, v.y);
    if (!object.IsEmpty()) info.GetReturnValue().Set(object);
}

// Widening to double is exact: 0.5f returns 0.5, while 0.1f comes back as 0.10000000149011612.
void returnNumber(const v8::FunctionCallbackInfo<v8::Value>& info, float v) {
    info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), v));
}

// Rows of one float in and one float out.
template <void (ZVNode::*Set)(float)>
void setFloat(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // On a foreign `this` receiver throws and returns null, and oneFloat is then skipped, so one
    // call raises at most one TypeError.
    ZVNode* node = receiver(info);
    float v;
    if (node && oneFloat(info, v)) (node->*Set)(v);
}

// Getters ignore any arguments and return undefined, with a TypeError pending, when the receiver
// check fails.
template <float (ZVNode::*Get)() const>
void getFloat(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) returnNumber(info, (node->*Get)());
}

// Both numbers must pass before the setter runs: setPair(1, "2") throws and changes nothing.
template <void (ZVNode::*Set)(float, float)>
void setPair(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    float x, y;
    if (node && twoFloats(info, x, y)) (node->*Set)(x, y);
}

// A fresh Vec2 built from copies of the pair each call; editing it leaves the node untouched.
template <ZVVec2f (ZVNode::*Get)() const>
void getPair(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) returnVec2(info, (node->*Get)());
}

// For members that take and return nothing; any arguments are ignored.
template <void (ZVNode::*Op)()>
void action(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) (node->*Op)();
}

// The member's bool goes back to the script as a Boolean.
template <bool (ZVNode::*Get)() const>
void getFlag(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) info.GetReturnValue().Set((node->*Get)());
}

// Named wrappers so that addHead can fall back to them when HeadRows supplies no setter.
void setPosition(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setPair<&ZVNode::setPosition>(info);
}

void setSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setPair<&ZVNode::setSize>(info);
}

// colorArgs throws unless at least three arguments are given and the first is a Number.
void setColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    ZVColor colour;
    if (node && colorArgs(info, colour)) node->setColor(colour);
}

// Returned as a new Vec4 in r, g, b, a order; an empty make result leaves undefined.
void getColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    ZVColor c = node->getColor();
    v8::Local<v8::Object> object = JSVec4::make(info.GetIsolate(), c.r, c.g, c.b, c.a);
    if (!object.IsEmpty()) info.GetReturnValue().Set(object);
}

// Nothing changes when binding::stringArg rejects argument 0.
void setName(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    std::string text;
    if (node && binding::stringArg(info, 0, text)) node->setName(text);
}

void getName(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    // A local copy, so the truncation below never alters the node's name; "a\0b" becomes "a".
    std::string name = node->getName();
    name.resize(std::strlen(name.c_str()));  // up to the first NUL byte
    info.GetReturnValue().Set(binding::newString(info.GetIsolate(), name));
}

// Every failing path here leaves a TypeError pending: receiver or nodeArg throws on a bad object,
// and a refused addNode throws below.
void addNode(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    ZVNode* child = nodeArg(info, 0);
    if (!child) return;
    // A node can't become its own ancestor.
    if (!node->addNode(child)) binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
}

// Children come back wrapped in the lowest-ranked class that accepts each one, in the node's own
// order.
void getNodes(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) info.GetReturnValue().Set(wrapAll(info.GetIsolate(), node->getNodes()));
}

// A missing or non-node argument throws in nodeArg before removeNode is reached.
void removeNode(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    if (ZVNode* child = nodeArg(info, 0)) node->removeNode(child);
}

// Only a real Boolean passes: 0 or "false" throw rather than being coerced.
void setHide(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    if (info.Length() < 1 || !info[0]->IsBoolean())
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    node->setHide(info[0].As<v8::Boolean>()->Value());
}

// Yields a Boolean only when the receiver and both coordinates pass.
void isContainPostion(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    float x, y;
    if (node && twoFloats(info, x, y)) info.GetReturnValue().Set(node->isContainPostion(x, y));
}

}  // namespace

// Removing the class first keeps one entry per class. The new entry goes before the first entry of
// higher rank, after any of equal rank: with ranks [1, 7, 8], registering 2 gives [1, 2, 7, 8].
void registerClass(WrapRank rank, const binding::ClassTemplate* cls, bool (*matches)(ZVNode*)) {
    unregisterClass(cls);
    auto& classes = family();
    auto at = std::find_if(classes.begin(), classes.end(), [rank](const FamilyClass& e) { return e.rank > rank; });
    classes.insert(at, FamilyClass{rank, cls, matches});
}

// Drops every entry for cls; an unknown cls leaves the list unchanged.
void unregisterClass(const binding::ClassTemplate* cls) {
    auto& classes = family();
    classes.erase(std::remove_if(classes.begin(), classes.end(), [cls](const FamilyClass& e) { return e.cls == cls; }),
                  classes.end());
}

// The class from ClassTemplate::fromData is checked first; objects of the other listed classes
// also pass.
ZVNode* receiver(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = familyNative(info.GetIsolate(), info.This(), binding::ClassTemplate::fromData(info));
    if (!node) binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    return node;
}

// The Length check comes before info[i] is read. A null `first` makes every listed class a
// candidate, and a missing argument or a non-node throws and yields null.
ZVNode* nodeArg(const v8::FunctionCallbackInfo<v8::Value>& info, int i) {
    ZVNode* node = info.Length() > i ? familyNative(info.GetIsolate(), info[i], nullptr) : nullptr;
    if (!node) binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    return node;
}

// IsNumber rejects strings and objects without coercion, so "3" throws. NaN and Infinity are
// Numbers and go on to toFloat. On failure a and b are left unwritten.
bool twoFloats(const v8::FunctionCallbackInfo<v8::Value>& info, float& a, float& b) {
    if (info.Length() < 2 || !info[0]->IsNumber() || !info[1]->IsNumber()) {
        binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
        return false;
    }
    a = toFloat(info[0].As<v8::Number>()->Value());
    b = toFloat(info[1].As<v8::Number>()->Value());
    return true;
}

// Three arguments are required, yet only red is checked to be a Number here. Green and blue start
// at 0 and alpha at 1, values kept wherever numberArg leaves its output unset; all four then pass
// through toFloat.
bool colorArgs(const v8::FunctionCallbackInfo<v8::Value>& info, ZVColor& out) {
    if (info.Length() < 3 || !info[0]->IsNumber()) {
        binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
        return false;
    }
    double r = info[0].As<v8::Number>()->Value(), g = 0, b = 0, a = 1;
    binding::numberArg(info, 1, g);
    binding::numberArg(info, 2, b);
    binding::numberArg(info, 3, a);
    out = {toFloat(r), toFloat(g), toFloat(b), toFloat(a)};
    return true;
}

// Same rule as twoFloats for a single value: it must be a real Number, and `a` is written only on
// success.
bool oneFloat(const v8::FunctionCallbackInfo<v8::Value>& info, float& a) {
    if (info.Length() < 1 || !info[0]->IsNumber()) {
        binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
        return false;
    }
    a = toFloat(info[0].As<v8::Number>()->Value());
    return true;
}

// Only the first class whose matches accepts the node, or whose matches is null, is tried. If its
// wrap fails the loop breaks and null is returned, as it is for an empty list. The escapable scope
// keeps the handle valid after return.
v8::Local<v8::Value> wrap(v8::Isolate* isolate, ZVNode* node) {
    v8::EscapableHandleScope scope(isolate);
    for (const FamilyClass& entry : family()) {
        if (entry.matches && !entry.matches(node)) continue;
        v8::Local<v8::Object> object;
        if (entry.cls->wrap(isolate->GetCurrentContext(), node).ToLocal(&object)) return scope.Escape(object);
        break;
    }
    return scope.Escape(v8::Null(isolate));
}

// The length is clamped to INT_MAX so the int can't go negative. A failed Set ends the loop and
// leaves the later slots as holes.
v8::Local<v8::Array> wrapAll(v8::Isolate* isolate, const std::vector<ZVNode*>& nodes) {
    v8::EscapableHandleScope scope(isolate);
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    int length = static_cast<int>(std::min<size_t>(nodes.size(), std::numeric_limits<int>::max()));
    v8::Local<v8::Array> array = v8::Array::New(isolate, length);
    for (int i = 0; i < length; ++i) {
        if (array->Set(context, static_cast<uint32_t>(i), wrap(isolate, nodes[static_cast<size_t>(i)])).IsNothing())
            break;
    }
    return scope.Escape(array);
}

// Nothing is hooked unless the receiver passes and registry.add returns a non-empty key. The
// callback keeps a reference to the registry and a copy of the key, so the registry must outlive
// the node's callback; dt reaches the script as one double.
void setUpdate(const v8::FunctionCallbackInfo<v8::Value>& info, binding::CallbackRegistry& registry,
               const char* prefix) {
    ZVNode* node = receiver(info);
    if (!node) return;
    std::string key = registry.add(info, prefix);
    if (key.empty()) return;
    node->upDate([&registry, key](float dt) {
        const double args[1] = {dt};
        registry.invoke(key, args, 1);
    });
}

// rows.setPosition and rows.setSize replace the shared setters when they are non-null, while
// rows.upDate is installed as given with no fallback. With nodeOrder true getNodes is added before
// removeNode, and with it false removeNode comes first.
void addHead(v8::Isolate* isolate, binding::ClassTemplate& cls, const HeadRows& rows, bool nodeOrder) {
    cls.addMethodWithClass(isolate, "setPosition", rows.setPosition ? rows.setPosition : setPosition);
    cls.addMethodWithClass(isolate, "getPosition", getPair<&ZVNode::getPosition>);
    cls.addMethodWithClass(isolate, "setSize", rows.setSize ? rows.setSize : setSize);
    cls.addMethodWithClass(isolate, "getSize", getPair<&ZVNode::getSize>);
    cls.addMethodWithClass(isolate, "setRotate", setFloat<&ZVNode::setRotate>);
    cls.addMethodWithClass(isolate, "getRotate", getFloat<&ZVNode::getRotate>);
    cls.addMethodWithClass(isolate, "setColor", setColor);
    cls.addMethodWithClass(isolate, "getColor", getColor);
    cls.addMethodWithClass(isolate, "setName", setName);
    cls.addMethodWithClass(isolate, "getName", getName);
    cls.addMethodWithClass(isolate, "addNode", addNode);
    if (nodeOrder) {
        cls.addMethodWithClass(isolate, "getNodes", getNodes);
        cls.addMethodWithClass(isolate, "removeNode", removeNode);
    } else {
        cls.addMethodWithClass(isolate, "removeNode", removeNode);
        cls.addMethodWithClass(isolate, "getNodes", getNodes);
    }
    cls.addMethodWithClass(isolate, "setHide", setHide);
    cls.addMethodWithClass(isolate, "isHide", getFlag<&ZVNode::isHide>);
    cls.addMethodWithClass(isolate, "upDate", rows.upDate);
    cls.addMethodWithClass(isolate, "isContainPostion", isContainPostion);
}

// The same rows for every class, with no overrides: body shape and removal, mass, restitution and
// friction, then speed, force and impulse, then the movement rows from useCapsuleShape to isPress.
void addTail(v8::Isolate* isolate, binding::ClassTemplate& cls) {
    cls.addMethodWithClass(isolate, "useBoxBody", action<&ZVNode::useBoxBody>);
    cls.addMethodWithClass(isolate, "useSphereBody", action<&ZVNode::useSphereBody>);
    cls.addMethodWithClass(isolate, "removeBody", action<&ZVNode::removeBody>);
    cls.addMethodWithClass(isolate, "setMass", setFloat<&ZVNode::setMass>);
    cls.addMethodWithClass(isolate, "getMass", getFloat<&ZVNode::getMass>);
    cls.addMethodWithClass(isolate, "setRestitution", setFloat<&ZVNode::setRestitution>);
    cls.addMethodWithClass(isolate, "getRestitution", getFloat<&ZVNode::getRestitution>);
    cls.addMethodWithClass(isolate, "setFriction", setFloat<&ZVNode::setFriction>);
    cls.addMethodWithClass(isolate, "getFriction", getFloat<&ZVNode::getFriction>);
    cls.addMethodWithClass(isolate, "setSpeed", setPair<&ZVNode::setSpeed>);
    cls.addMethodWithClass(isolate, "getSpeed", getPair<&ZVNode::getSpeed>);
    cls.addMethodWithClass(isolate, "setCentralForce", setPair<&ZVNode::setCentralForce>);
    cls.addMethodWithClass(isolate, "getCentralForce", getPair<&ZVNode::getCentralForce>);
    cls.addMethodWithClass(isolate, "setCentralImpulse", setPair<&ZVNode::setCentralImpulse>);
    cls.addMethodWithClass(isolate, "getCentralImpulse", getPair<&ZVNode::getCentralImpulse>);
    cls.addMethodWithClass(isolate, "useCapsuleShape", action<&ZVNode::useCapsuleShape>);
    cls.addMethodWithClass(isolate, "setStepHeight", setFloat<&ZVNode::setStepHeight>);
    cls.addMethodWithClass(isolate, "getStepHeight", getFloat<&ZVNode::getStepHeight>);
    cls.addMethodWithClass(isolate, "setJumpSpeed", setFloat<&ZVNode::setJumpSpeed>);
    cls.addMethodWithClass(isolate, "getJumpSpeed", getFloat<&ZVNode::getJumpSpeed>);
    cls.addMethodWithClass(isolate, "setFallSpeed", setFloat<&ZVNode::setFallSpeed>);
    cls.addMethodWithClass(isolate, "getFallSpeed", getFloat<&ZVNode::getFallSpeed>);
    cls.addMethodWithClass(isolate, "setMoveSpeed", setPair<&ZVNode::setMoveSpeed>);
    cls.addMethodWithClass(isolate, "getMoveSpeed", getPair<&ZVNode::getMoveSpeed>);
    cls.addMethodWithClass(isolate, "setMaxSlope", setFloat<&ZVNode::setMaxSlope>);
    cls.addMethodWithClass(isolate, "getMaxSlope", getFloat<&ZVNode::getMaxSlope>);
    cls.addMethodWithClass(isolate, "onGround", getFlag<&ZVNode::onGround>);
    cls.addMethodWithClass(isolate, "jump", action<&ZVNode::jump>);
    cls.addMethodWithClass(isolate, "isPress", getFlag<&ZVNode::isPress>);
}

}  // namespace nodeiface
