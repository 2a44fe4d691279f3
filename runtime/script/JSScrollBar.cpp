/*
 * Builds ScrollBar's rows: the shared vector rows, the range rows named setBarTexture and
 * setBarColor, and a setOrientation row that maps two fixed words to the native values 0 and 1.
 */
#include "runtime/script/JSScrollBar.h"

#include "runtime/engine/widgets/ZVScrollBar.h"
#include "runtime/script/binding/args.h"

using namespace widgetrows;

namespace {

void setOrientation(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = JSSprite::widget<ZVScrollBar>(info);
    std::string text;
    // widget throws for a receiver that is not a ZVScrollBar; a failed stringArg also returns
    // without any change.
    if (!native || !binding::stringArg(info, 0, text)) return;
    // Exact UTF-8 texts; any other leaves the orientation as it is.
    if (text == "horizontal")
        native->setOrientation(0);
    else if (text == "vertical")
        native->setOrientation(1);
}

}  // namespace

binding::MethodList JSScrollBar::methods() {
    binding::MethodList own = rangeRows("setBarTexture", "setBarColor");
    own.push_back({"setOrientation", setOrientation});
    return widgetMethods(vecRows(), own);
}

void JSScrollBar::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    installWidget(isolate, context, global, "ScrollBar", nodeiface::WrapRank::ScrollBar);
}
