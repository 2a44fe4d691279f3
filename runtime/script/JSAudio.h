/*
 * Declares the static callbacks and the shared template behind the script class Audio; install
 * creates the template that every callback checks its receiver against, and dispose resets it.
 */
#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

// Script class Audio over ZVAudio. Wrong argument lists are ignored without an exception.
class JSAudio {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    // Reached from disposeBindings through the class table in JSBindings.
    static void dispose() { tmpl.reset(); }

private:
    static void construct(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void playMusic(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void playMusicOne(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void stopMusic(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setMusicVolume(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getMusicVolume(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void playSound(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void setSoundVolume(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void getSoundVolume(const v8::FunctionCallbackInfo<v8::Value>& info);

    // One per process, shared by all Audio objects and callbacks.
    static binding::ClassTemplate tmpl;
};
