/*
 * Exposes ZVNode's members to script for a whole family of classes that share one interface.
 * Classes register with a rank into a process-wide list kept in rank order. receiver and nodeArg
 * accept an object of any registered class and yield its native node, and wrap turns a native node
 * back into an object of the first class whose test accepts it. nodeMethods holds the shared rows,
 * built from template adapters over ZVNode members. familyMethods splices those rows with a
 * class's own rows and its replacement rows. A class must be registered before wrap or the family
 * checks can find it.
 */
#include "runtime/script/binding/node_interface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/engine/scene/ZVNode.h"
#include "runtime/script/JSVec2.h"
#include "runtime/script/JSVec4.h"
#include "runtime/script/binding/args.h"

namespace nodeiface {
namespace {

// One registered class: rank fixes its place in the list, cls checks and makes objects, and
// matches, when non-null, decides whether a native node belongs to it.
struct FamilyClass {
    WrapRank rank;
    const binding::ClassTemplate* cls;
    bool (*matches)(ZVNode*);
};

// A function-local static, so the list exists before the first registration; registerClass keeps
// it sorted by ascending rank and every lookup walks it front to back.
std::vector<FamilyClass>& family() {
    static std::vector<FamilyClass> classes;
    return classes;
}

// Tries the class the call was bound to first, then each other registered class in rank order,
// skipping `first` so it isn't checked twice. A non-object, or an object of no registered class,
// gives null without throwing, which leaves the error to the caller. The internal pointer is read
// as a ZVNode*, the type widgetrows::construct stores.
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

// An empty handle from JSVec2::make leaves the return value unset, so the script gets undefined
// and not a half-built vector.
void returnVec2(const v8::FunctionCallbackInfo<v8::Value>& info, ZVVec2f v) {
    v8::Local<v8::Object> object = JSVec2::make(info.GetIsolate(), v.x, v.y);
    if (!object.IsEmpty()) info.GetReturnValue().Set(object);
}

// The float is widened to double for the script Number, so 0.5f comes back as exactly 0.5 while
// 0.1f comes back as 0.10000000149011612.
void returnNumber(const v8::FunctionCallbackInfo<v8::Value>& info, float v) {
    info.GetReturnValue().Set(v8::Number::New(info.GetIsolate(), v));
}

// Rows of one float in and one float out.
template <void (ZVNode::*Set)(float)>
void setFloat(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // When receiver returns null it has already thrown; the short-circuit then skips argument
    // parsing, so a call raises at most one TypeError.
    ZVNode* node = receiver(info);
    float v;
    if (node && binding::oneFloat(info, v)) (node->*Set)(v);
}

// Getters ignore any arguments; a failed receiver check returns undefined with the TypeError
// pending.
template <float (ZVNode::*Get)() const>
void getFloat(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) returnNumber(info, (node->*Get)());
}

// The member runs only when both numbers parse, so a bad second argument leaves the first
// unapplied too.
template <void (ZVNode::*Set)(float, float)>
void setPair(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    float x, y;
    if (node && binding::twoFloats(info, x, y)) (node->*Set)(x, y);
}

// The pair is returned as a fresh Vec2 built from copies of x and y, so editing that object does
// not move the node.
template <ZVVec2f (ZVNode::*Get)() const>
void getPair(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) returnVec2(info, (node->*Get)());
}

// For members that take and return nothing; any arguments are ignored.
template <void (ZVNode::*Op)()>
void action(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) (node->*Op)();
}

template <bool (ZVNode::*Get)() const>
void getFlag(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) info.GetReturnValue().Set((node->*Get)());
}

// Named wrappers so that a `replace` row and the method table can refer to them; each behaves as
// setPair over its member.
void setPosition(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setPair<&ZVNode::setPosition>(info);
}

void setSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setPair<&ZVNode::setSize>(info);
}

// Argument parsing and defaults are left to binding::colorArgs; the node's colour changes only
// when that succeeds.
void setColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    ZVColor colour;
    if (node && binding::colorArgs(info, colour)) node->setColor(colour);
}

// Returned as a new Vec4 in r, g, b, a order; an empty make result leaves undefined.
void getColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    ZVColor c = node->getColor();
    v8::Local<v8::Object> object = JSVec4::make(info.GetIsolate(), c.r, c.g, c.b, c.a);
    if (!object.IsEmpty()) info.GetReturnValue().Set(object);
}

void setName(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    std::string text;
    if (node && binding::stringArg(info, 0, text)) node->setName(text);
}

void getName(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    // A local copy, so the truncation below never touches the node's own name; "a\0b" is returned
    // as "a".
    std::string name = node->getName();
    name.resize(std::strlen(name.c_str()));  // up to the first NUL byte
    info.GetReturnValue().Set(binding::newString(info.GetIsolate(), name));
}

// Every early return here has a TypeError pending: receiver and nodeArg throw before returning
// null, and a refused addNode throws below.
void addNode(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    ZVNode* child = binding::nodeArg(info, 0);
    if (!child) return;
    // A node can't become its own ancestor.
    if (!node->addNode(child)) binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
}

// Each child becomes an object of the lowest-ranked class whose test accepts it, so a child of a
// widget's native type comes back as that widget class rather than as a Node.
void getNodes(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVNode* node = receiver(info)) info.GetReturnValue().Set(wrapAll(info.GetIsolate(), node->getNodes()));
}

// A missing or non-node argument throws inside nodeArg; what happens to a node that is not a child
// is up to ZVNode::removeNode.
void removeNode(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    if (ZVNode* child = binding::nodeArg(info, 0)) node->removeNode(child);
}

// Only a real Boolean is accepted: 0, 1 or "true" throw instead of being coerced.
void setHide(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    if (!node) return;
    if (info.Length() < 1 || !info[0]->IsBoolean())
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    node->setHide(info[0].As<v8::Boolean>()->Value());
}

// Returns a Boolean only when the receiver and both coordinates pass; otherwise the result is
// undefined with a TypeError pending.
void isContainPostion(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = receiver(info);
    float x, y;
    if (node && binding::twoFloats(info, x, y)) info.GetReturnValue().Set(node->isContainPostion(x, y));
}

}  // namespace

// Removing the class first keeps one entry per class, so registering it again moves it. The new
// entry goes before the first entry of higher rank, which puts it after any entries of equal rank:
// with ranks [1, 7, 8], registering 2 lands at index 1, giving [1, 2, 7, 8].
void registerClass(WrapRank rank, const binding::ClassTemplate* cls, bool (*matches)(ZVNode*)) {
    unregisterClass(cls);
    auto& classes = family();
    auto at = std::find_if(classes.begin(), classes.end(), [rank](const FamilyClass& e) { return e.rank > rank; });
    classes.insert(at, FamilyClass{rank, cls, matches});
}

// Erase-remove drops every entry for cls, and an unknown cls changes nothing. WidgetClass::dispose
// calls this before it resets its template, because the list holds a raw pointer to that template.
void unregisterClass(const binding::ClassTemplate* cls) {
    auto& classes = family();
    classes.erase(std::remove_if(classes.begin(), classes.end(), [cls](const FamilyClass& e) { return e.cls == cls; }),
                  classes.end());
}

// fromData gives the class the row was installed for, so an object of that class is found with one
// check. Objects of the other family classes still pass, which lets the shared rows work across
// the family.
ZVNode* receiver(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVNode* node = familyNative(info.GetIsolate(), info.This(), binding::ClassTemplate::fromData(info));
    if (!node) binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    return node;
}

// Walks the classes in rank order, and a null matches accepts every node. Only the first accepting
// class is tried: if its wrap fails, the loop breaks and null is returned, as it is when the list
// is empty. The escapable scope lets the new handle outlive this function's scope.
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

// Counts past INT_MAX are clamped so the int length can't turn negative. A failed Set stops the
// loop and leaves the later slots as holes; a node that no class could wrap appears as null.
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

// Nothing is hooked when the receiver check fails or registry.add returns an empty key. The lambda
// holds the registry by reference and the key by copy, so the registry must outlive the node's
// callback. Each frame passes dt to the script as a single double argument.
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

// Built on first call and shared by every caller. Its upDate row has a null callback, which stays
// null unless a `replace` row passed to familyMethods supplies one.
const binding::MethodList& nodeMethods() {
    static const binding::MethodList rows = {
        {"setPosition", setPosition},
        {"getPosition", getPair<&ZVNode::getPosition>},
        {"setSize", setSize},
        {"getSize", getPair<&ZVNode::getSize>},
        {"setRotate", setFloat<&ZVNode::setRotate>},
        {"getRotate", getFloat<&ZVNode::getRotate>},
        {"setColor", setColor},
        {"getColor", getColor},
        {"setName", setName},
        {"getName", getName},
        {"addNode", addNode},
        {"getNodes", getNodes},
        {"removeNode", removeNode},
        {"setHide", setHide},
        {"isHide", getFlag<&ZVNode::isHide>},
        {"upDate", nullptr},
        {"isContainPostion", isContainPostion},
        {"useBoxBody", action<&ZVNode::useBoxBody>},
        {"useSphereBody", action<&ZVNode::useSphereBody>},
        {"removeBody", action<&ZVNode::removeBody>},
        {"setMass", setFloat<&ZVNode::setMass>},
        {"getMass", getFloat<&ZVNode::getMass>},
        {"setRestitution", setFloat<&ZVNode::setRestitution>},
        {"getRestitution", getFloat<&ZVNode::getRestitution>},
        {"setFriction", setFloat<&ZVNode::setFriction>},
        {"getFriction", getFloat<&ZVNode::getFriction>},
        {"setSpeed", setPair<&ZVNode::setSpeed>},
        {"getSpeed", getPair<&ZVNode::getSpeed>},
        {"setCentralForce", setPair<&ZVNode::setCentralForce>},
        {"getCentralForce", getPair<&ZVNode::getCentralForce>},
        {"setCentralImpulse", setPair<&ZVNode::setCentralImpulse>},
        {"getCentralImpulse", getPair<&ZVNode::getCentralImpulse>},
        {"useCapsuleShape", action<&ZVNode::useCapsuleShape>},
        {"setStepHeight", setFloat<&ZVNode::setStepHeight>},
        {"getStepHeight", getFloat<&ZVNode::getStepHeight>},
        {"setJumpSpeed", setFloat<&ZVNode::setJumpSpeed>},
        {"getJumpSpeed", getFloat<&ZVNode::getJumpSpeed>},
        {"setFallSpeed", setFloat<&ZVNode::setFallSpeed>},
        {"getFallSpeed", getFloat<&ZVNode::getFallSpeed>},
        {"setMoveSpeed", setPair<&ZVNode::setMoveSpeed>},
        {"getMoveSpeed", getPair<&ZVNode::getMoveSpeed>},
        {"setMaxSlope", setFloat<&ZVNode::setMaxSlope>},
        {"getMaxSlope", getFloat<&ZVNode::getMaxSlope>},
        {"onGround", getFlag<&ZVNode::onGround>},
        {"jump", action<&ZVNode::jump>},
        {"isPress", getFlag<&ZVNode::isPress>},
    };
    return rows;
}

// Each interface row is copied, and a `replace` row with the same name overrides its callback. If
// several match, the last one wins, and replace names absent from the interface are ignored. With
// nodeOrder false, removeNode goes in just before the row pushed last, getNodes, so addNode,
// getNodes becomes addNode, removeNode, getNodes. The `own` rows follow isContainPostion. With
// first {setTexture} the table runs setTexture, setPosition .. isContainPostion, own rows,
// useBoxBody .. isPress.
binding::MethodList familyMethods(const binding::MethodList& first, const binding::MethodList& replace,
                                  const binding::MethodList& own, bool nodeOrder) {
    binding::MethodList table = first;
    for (binding::Method row : nodeMethods()) {
        for (const binding::Method& stand : replace)
            if (std::strcmp(stand.name, row.name) == 0) row.callback = stand.callback;
        if (!nodeOrder && std::strcmp(row.name, "removeNode") == 0) {
            // Ahead of getNodes, the row before it.
            table.insert(table.end() - 1, row);
            continue;
        }
        table.push_back(row);
        if (std::strcmp(row.name, "isContainPostion") == 0) table.insert(table.end(), own.begin(), own.end());
    }
    return table;
}

}  // namespace nodeiface

namespace binding {

// No call-bound class is given, so every registered class is checked in rank order. A missing
// argument or a non-node throws "Invalid argument type" and yields null, so the caller only needs
// to return.
ZVNode* nodeArg(const Info& info, int i) {
    ZVNode* node = info.Length() > i ? nodeiface::familyNative(info.GetIsolate(), info[i], nullptr) : nullptr;
    if (!node) throwTypeError(info.GetIsolate(), kInvalidArgumentType);
    return node;
}

}  // namespace binding
