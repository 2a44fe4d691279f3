#pragma once
#include <v8.h>

#include "runtime/script/binding/widget_rows.h"

class ZVLabel;

// Script class Label over ZVLabel: a sprite that draws a text.
class JSLabel : public widgetrows::WidgetClass<JSLabel, ZVLabel> {
public:
    static constexpr const char* kPrefix = "labelcall";
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();

private:
    static void click(const v8::FunctionCallbackInfo<v8::Value>& info);
    static void longClick(const v8::FunctionCallbackInfo<v8::Value>& info);
};
