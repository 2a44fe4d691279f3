/*
 * Assembles ProgressBar's rows from the shared vector rows plus the range rows named setBgTexture
 * and setBgColor, then installs the class at the ProgressBar wrap rank.
 */
#include "runtime/script/JSProgressBar.h"

#include "runtime/engine/widgets/ZVProgressBar.h"

using namespace widgetrows;

binding::MethodList JSProgressBar::methods() {
    return widgetMethods(vecRows(), rangeRows("setBgTexture", "setBgColor"));
}

void JSProgressBar::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    installWidget(isolate, context, global, "ProgressBar", nodeiface::WrapRank::ProgressBar);
}
