#pragma once
// The node interface that every node-family class (Node, Sprite, Label, ...)
// installs on its own prototype: the shared rows, the receiver and argument
// checks that accept any node-family object, and the wrapping of native
// children in objects of their most specific script class.
#include <v8.h>

#include <vector>

#include "runtime/script/binding/JSBinding.h"

class ZVNode;

namespace nodeiface {

// Wrapping picks the first registered class (lowest rank) whose test accepts the node.
enum class WrapRank { Label = 1, Edit, ProgressBar, ScrollBar, ScrollView, Slide, Sprite, Node };

// Registers a node-family class at install time; matches tells whether a node
// is of the class's native type (null: every node).
void registerClass(WrapRank rank, const binding::ClassTemplate* cls, bool (*matches)(ZVNode*));
void unregisterClass(const binding::ClassTemplate* cls);

// The receiver's native when it is a node-family object; else throws
// "Invalid argument type" and returns null.
ZVNode* receiver(const v8::FunctionCallbackInfo<v8::Value>& info);

// A new script object of the node's class around the node itself.
v8::Local<v8::Value> wrap(v8::Isolate* isolate, ZVNode* node);
// A new array of wrapped nodes, in order.
v8::Local<v8::Array> wrapAll(v8::Isolate* isolate, const std::vector<ZVNode*>& nodes);

// The per-frame callback row of a class: registers argument 0 in the class's
// registry under prefix + counter and makes the node call it with dt.
void setUpdate(const v8::FunctionCallbackInfo<v8::Value>& info, binding::CallbackRegistry& registry,
               const char* prefix);

// The node interface in Node's order: setPosition .. isContainPostion, then
// useBoxBody .. isPress. Its upDate row has no callback: every class brings its
// own, with its own registry.
const binding::MethodList& nodeMethods();

// A node-family class's table: `first`, then the interface up to isContainPostion,
// then `own`, then the rest of the interface. Rows of `replace` stand in for the
// interface rows of the same name. Node lists getNodes before removeNode; the
// other classes list removeNode first (nodeOrder false).
binding::MethodList familyMethods(const binding::MethodList& first, const binding::MethodList& replace,
                                  const binding::MethodList& own, bool nodeOrder = false);

}  // namespace nodeiface
