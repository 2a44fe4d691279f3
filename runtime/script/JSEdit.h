#pragma once
#include <v8.h>

#include "runtime/script/binding/widget_rows.h"

class ZVEdit;

// Script class Edit over ZVEdit: a one-line text entry.
class JSEdit : public widgetrows::WidgetClass<JSEdit, ZVEdit> {
public:
    static constexpr const char* kPrefix = "editcall";
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
};
