#pragma once
#include <v8.h>

#include "runtime/script/binding/JSBinding.h"

// Script classes BulletPoint2Point, BulletSlider, BulletHinge and BulletConeTwist
// over the constraint records a scene's physics builds.
struct JSBulletConstraints {
    // Hands the four classes to Scene's constraint adders, once all are installed.
    static void registerWithScene();
    static void dispose();
};

class JSBulletPoint2Point {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static binding::ClassTemplate tmpl;
};

class JSBulletSlider {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static binding::ClassTemplate tmpl;
};

class JSBulletHinge {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static binding::ClassTemplate tmpl;
};

class JSBulletConeTwist {
public:
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
    static binding::ClassTemplate tmpl;
};
