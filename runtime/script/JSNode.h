/*
 * Declares the Node binding as static state: one template and one callback registry shared by
 * every Node object, which other bindings reach through classTemplate and getTemplate.
 * disposeCallbacks clears only the registry, while dispose also unregisters the class and resets
 * the template.
 */
#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

// Script class Node over ZVNode: the whole node interface.
class JSNode {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }
    static void disposeCallbacks() { callbacks.dispose(); }
    static void dispose();

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void upDate(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    static binding::CallbackRegistry callbacks;
};
