#pragma once
// The node interface that every node-family class (Node, Sprite, Label, ...)
// installs on its own prototype: the shared rows, the receiver and argument
// checks that accept any node-family object, and the wrapping of native
// children in objects of their most specific script class.
#include <v8.h>

#include <vector>

#include "runtime/script/JSBinding.h"

class ZVNode;
struct ZVColor;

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
// Argument i as a node-family native; else throws "Invalid argument type".
ZVNode* nodeArg(const v8::FunctionCallbackInfo<v8::Value>& info, int i);
// The first two arguments as floats; else throws "Invalid argument type".
bool twoFloats(const v8::FunctionCallbackInfo<v8::Value>& info, float& a, float& b);
bool oneFloat(const v8::FunctionCallbackInfo<v8::Value>& info, float& a);
// (r, g[, b[, a]]): at least three arguments with a Number first; g and b
// are 0 and a is 1 where they are not Numbers. Throws "Invalid argument type".
bool colorArgs(const v8::FunctionCallbackInfo<v8::Value>& info, ZVColor& out);

// A new script object of the node's class around the node itself.
v8::Local<v8::Value> wrap(v8::Isolate* isolate, ZVNode* node);
// A new array of wrapped nodes, in order.
v8::Local<v8::Array> wrapAll(v8::Isolate* isolate, const std::vector<ZVNode*>& nodes);

// The per-frame callback row of a class: registers argument 0 in the class's
// registry under prefix + counter and makes the node call it with dt.
void setUpdate(const v8::FunctionCallbackInfo<v8::Value>& info, binding::CallbackRegistry& registry,
               const char* prefix);

// Rows a class may replace with its own operation.
struct HeadRows {
    v8::FunctionCallback upDate = nullptr;  // required: each class has its own registry
    v8::FunctionCallback setPosition = nullptr;
    v8::FunctionCallback setSize = nullptr;
};

// Rows setPosition .. isContainPostion. Node lists getNodes before removeNode;
// the other node classes list removeNode first.
void addHead(v8::Isolate* isolate, binding::ClassTemplate& cls, const HeadRows& rows, bool nodeOrder);
// Rows useBoxBody .. isPress.
void addTail(v8::Isolate* isolate, binding::ClassTemplate& cls);

}  // namespace nodeiface
