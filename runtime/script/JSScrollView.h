#pragma once
#include <v8.h>

#include "runtime/script/binding/widget_rows.h"

class ZVScrollView;

// Script class ScrollView over ZVScrollView: a clipped, scrolled area with two bars.
class JSScrollView : public widgetrows::WidgetClass<JSScrollView, ZVScrollView> {
public:
    static constexpr const char* kPrefix = "scrollviewcall";
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
};
