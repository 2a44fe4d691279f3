/*
 * Builds Slide's rows from the shared vector rows, the bar range rows and valueChange. valueChange
 * stores a script function in the class registry under kPrefix and gives the slider a lambda that
 * invokes it.
 */
#include "runtime/script/JSSlide.h"

#include "runtime/engine/widgets/ZVSlide.h"

using namespace widgetrows;

binding::MethodList JSSlide::methods() {
    binding::MethodList own = rangeRows("setBarTexture", "setBarColor");
    own.push_back({"valueChange", valueChange});
    return widgetMethods(vecRows(), own);
}

void JSSlide::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    installWidget(isolate, context, global, "Slide", nodeiface::WrapRank::Slide);
}

void JSSlide::valueChange(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = JSSprite::widget<ZVSlide>(info);
    if (!native) return;
    std::string key = callbacks.add(info, kPrefix);
    if (key.empty()) return;
    // Each new value, for example 0.75, is widened to double and passed as the one argument.
    native->valueChange([key](float value) {
        const double args[1] = {value};
        callbacks.invoke(key, args, 1);
    });
}
