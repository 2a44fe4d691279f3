/*
 * Declares the Scene binding as static state: one template, one callback registry, and a table of
 * four constraint class templates indexed by ConstraintKind. Constraint bindings fill the table
 * through setConstraintClass. The four add*Constraint script rows are instantiations of one
 * addConstraint template keyed by that kind.
 */
#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

// Script class Scene over ZVScene.
class JSScene {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }
    static void disposeCallbacks() { callbacks.dispose(); }
    static void dispose();

    // The constraint classes accepted by addPointConstraint, addSliderConstraint,
    // addHingeConstraint and addConTwistConstraint, set when those classes install.
    enum ConstraintKind { PointToPoint, Slider, Hinge, ConeTwist, ConstraintKinds };
    // kind must be one of the first four enumerators; ConstraintKinds is the table size, and
    // nothing here checks the range.
    static void setConstraintClass(ConstraintKind kind, const binding::ClassTemplate* cls) {
        constraintClasses[kind] = cls;
    }

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void upDate(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setBg(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setColor(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void addNode(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void removeNode(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getChilds(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void onPress(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void onRelease(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void onMove(const v8::FunctionCallbackInfo<v8::Value>& info);
    template <ConstraintKind Kind>
    static void addConstraint(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    static binding::CallbackRegistry callbacks;
    // dispose does not touch this table, so each entry keeps pointing at the template it was
    // given.
    static const binding::ClassTemplate* constraintClasses[ConstraintKinds];
};
