#include "runtime/script/JSProgressBar.h"

#include "runtime/engine/widgets/ZVProgressBar.h"

using namespace widgetrows;

void JSProgressBar::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    begin(isolate, "ProgressBar", vecRows());
    addRangeRows(isolate, "setBgTexture", "setBgColor");
    finish(isolate, context, global, nodeiface::WrapRank::ProgressBar);
}
