#pragma once
#include <v8.h>

#include "runtime/script/binding/widget_rows.h"

class ZVScrollBar;

// Script class ScrollBar over ZVScrollBar: a track with a draggable thumb.
class JSScrollBar : public widgetrows::WidgetClass<JSScrollBar, ZVScrollBar> {
public:
    static constexpr const char* kPrefix = "scrollBarcall";
    static void install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global);
    static binding::MethodList methods();
};
