/*
 * Declares the script class Game as static members only: install receives the ZVGame pointer and
 * stores it in game, and fills tmpl with the rows from methods(). Every script Game object
 * therefore shares one native game and one template, and install must run before any row can find
 * its native.
 */
#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

class ZVGame;

// Script class Game over the one ZVGame.
class JSGame {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                        ZVGame* game);
    static binding::MethodList methods();
    static void disposeCallbacks();
    // Hands out tmpl by reference, so other bindings read the same template that install filled.
    static binding::ClassTemplate& classTemplate() { return tmpl; }

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void init(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void initSize(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void run(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setFPS(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getWindow(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getResource(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void pushScene(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void popScene(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void replaceScene(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setKeyCallBack(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getSystemName(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getDpr(const v8::FunctionCallbackInfo<v8::Value>& info);

    static binding::ClassTemplate tmpl;
    // Set by install; it is a single pointer shared by every Game object.
    static ZVGame* game;
};
