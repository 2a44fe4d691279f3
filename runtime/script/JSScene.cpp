/*
 * Binds the script class Scene to a ZVScene created for each construct call. Each callback setter
 * (upDate, onPress, onRelease, onMove) stores the script function in the shared callbacks registry
 * under a prefixed key. It then hands the scene a native lambda that invokes that key with numeric
 * arguments. Texture and node arguments are unwrapped through their own templates. The constraint
 * adders accept only classes set earlier through setConstraintClass.
 */
#include "runtime/script/JSScene.h"

#include "runtime/engine/scene/ZVScene.h"
#include "runtime/script/JSTextrue.h"
#include "runtime/script/binding/args.h"
#include "runtime/script/binding/node_interface.h"

using binding::receiver;

binding::ClassTemplate JSScene::tmpl;
binding::CallbackRegistry JSScene::callbacks;
// All four slots start null, so addConstraint throws for a kind until its class has been set.
const binding::ClassTemplate* JSScene::constraintClasses[ConstraintKinds] = {};

binding::MethodList JSScene::methods() {
    return {
        {"upDate", upDate},
        {"setBg", setBg},
        {"setColor", setColor},
        {"addNode", addNode},
        {"removeNode", removeNode},
        {"getChilds", getChilds},
        {"onPress", onPress},
        {"onRelease", onRelease},
        {"onMove", onMove},
        {"addPointConstraint", addConstraint<PointToPoint>},
        {"addSliderConstraint", addConstraint<Slider>},
        {"addHingeConstraint", addConstraint<Hinge>},
        {"addConTwistConstraint", addConstraint<ConeTwist>},
    };
}

void JSScene::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Scene", construct);
    tmpl.addMethods(isolate, methods());
    tmpl.install(context, global);
}

void JSScene::dispose() {
    disposeCallbacks();
    tmpl.reset();
}

void JSScene::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (binding::isConstructCall(info)) binding::setInternalPointer(info.This(), new ZVScene());
}

void JSScene::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScene* scene = receiver<ZVScene>(info, tmpl);
    if (!scene) return;
    // An empty key means the registry did not take argument 0, so nothing is handed to the scene.
    std::string key = callbacks.add(info, "scenecall");
    if (key.empty()) return;
    // The lambda captures only the key by value and reaches the static callbacks directly, so it
    // stays usable after this call returns; dt is widened to double for the registry.
    scene->upDate([key](float dt) {
        const double args[1] = {dt};
        callbacks.invoke(key, args, 1);
    });
}

namespace {

// The touch setters: register under the prefix, then hand the scene a caller of (x, y).
template <void (ZVScene::*Set)(TouchCallback)>
void setTouch(const v8::FunctionCallbackInfo<v8::Value>& info, const binding::ClassTemplate& cls,
              binding::CallbackRegistry& registry, const char* prefix) {
    ZVScene* scene = receiver<ZVScene>(info, cls);
    if (!scene) return;
    std::string key = registry.add(info, prefix);
    if (key.empty()) return;
    (scene->*Set)([&registry, key](float x, float y) {
        // For example, a press at (12.5, 40) passes {12.5, 40} with count 2 to invoke.
        const double args[2] = {x, y};
        registry.invoke(key, args, 2);
    });
}

}  // namespace

void JSScene::onPress(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setTouch<&ZVScene::onPress>(info, tmpl, callbacks, "scenepresscall");
}

void JSScene::onRelease(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setTouch<&ZVScene::onRelease>(info, tmpl, callbacks, "scenereleasecall");
}

void JSScene::onMove(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setTouch<&ZVScene::onMove>(info, tmpl, callbacks, "scenemovecall");
}

void JSScene::setBg(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScene* scene = receiver<ZVScene>(info, tmpl);
    if (!scene) return;
    // objectArg checks argument 0 against the Texture template; a null result leaves the current
    // background in place.
    if (ZVTexture* texture = binding::objectArg<ZVTexture>(info, 0, JSTextrue::classTemplate())) scene->setBg(texture);
}

void JSScene::setColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScene* scene = receiver<ZVScene>(info, tmpl);
    if (!scene) return;
    ZVColor colour;
    // If colorArgs reports failure, the scene colour stays as it was.
    if (binding::colorArgs(info, colour)) scene->setColor(colour);
}

void JSScene::addNode(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScene* scene = receiver<ZVScene>(info, tmpl);
    if (!scene) return;
    // A null from nodeArg leaves the scene unchanged.
    if (ZVNode* node = binding::nodeArg(info, 0)) scene->addNode(node);
}

void JSScene::removeNode(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScene* scene = receiver<ZVScene>(info, tmpl);
    if (!scene) return;
    if (ZVNode* node = binding::nodeArg(info, 0)) scene->removeNode(node);
}

void JSScene::getChilds(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScene* scene = receiver<ZVScene>(info, tmpl))
        info.GetReturnValue().Set(nodeiface::wrapAll(info.GetIsolate(), scene->getNodes()));
}

template <JSScene::ConstraintKind Kind>
void JSScene::addConstraint(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScene* scene = receiver<ZVScene>(info, tmpl);
    if (!scene) return;
    // Kind picks the slot at compile time; for example, addHingeConstraint reads
    // constraintClasses[Hinge], index 2.
    const binding::ClassTemplate* cls = constraintClasses[Kind];
    // A kind whose class was never set throws the invalid-argument type error instead of accepting
    // an unchecked object.
    if (!cls) return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    // objectArg<void> returns the native pointer untyped after matching it against cls. The
    // static_cast below depends on cls being the template of that constraint type.
    void* record = binding::objectArg<void>(info, 0, *cls);
    if (!record) return;
    // Only one of these if constexpr lines is compiled in each instantiation, so each adder calls
    // only its own scene method.
    if constexpr (Kind == PointToPoint) scene->addPointConstraint(static_cast<ZVPoint2PointConstraint*>(record));
    if constexpr (Kind == Slider) scene->addSliderConstraint(static_cast<ZVSliderConstraint*>(record));
    if constexpr (Kind == Hinge) scene->addHingeConstraint(static_cast<ZVHingeConstraint*>(record));
    if constexpr (Kind == ConeTwist) scene->addConTwistConstraint(static_cast<ZVConeTwistConstraint*>(record));
}
