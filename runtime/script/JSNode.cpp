/*
 * Binds the script class Node to a fresh ZVNode for each construct call. It registers the template
 * with the node interface at rank Node with no type test. dispose undoes install in reverse order:
 * callbacks, then the registration, then the template.
 */
#include "runtime/script/JSNode.h"

#include "runtime/engine/scene/ZVNode.h"
#include "runtime/script/binding/node_interface.h"

binding::ClassTemplate JSNode::tmpl;
binding::CallbackRegistry JSNode::callbacks;

binding::MethodList JSNode::methods() {
    return nodeiface::familyMethods({}, {{"upDate", upDate}}, {}, true);
}

void JSNode::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Node", construct);
    tmpl.addMethods(isolate, methods());
    nodeiface::registerClass(nodeiface::WrapRank::Node, &tmpl, nullptr);
    tmpl.install(context, global);
}

void JSNode::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSNode::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // Only a call made with new creates a ZVNode; a plain call leaves this without a native.
    if (binding::isConstructCall(info)) binding::setInternalPointer(info.This(), new ZVNode());
}

void JSNode::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "nodecall");
}
