#pragma once
#include <v8.h>

#include "runtime/script/binding/widget_rows.h"

class ZVSlide;

// Script class Slide over ZVSlide: a horizontal slider with a value-change callback.
class JSSlide : public widgetrows::WidgetClass<JSSlide, ZVSlide> {
public:
    static constexpr const char* kPrefix = "slidecall";
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();

private:
    static void valueChange(const v8::FunctionCallbackInfo<v8::Value>& info);
};
