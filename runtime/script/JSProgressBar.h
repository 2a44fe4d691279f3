#pragma once
#include <v8.h>

#include "runtime/script/binding/widget_rows.h"

class ZVProgressBar;

// Script class ProgressBar over ZVProgressBar: a fill over a background sprite.
class JSProgressBar : public widgetrows::WidgetClass<JSProgressBar, ZVProgressBar> {
public:
    static constexpr const char* kPrefix = "progressBarcall";
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
};
