/*
 * Builds the script Label rows on the shared widget helpers: setPosition takes a pair, and
 * setFont, setText and setTextColor forward to ZVLabel setters. click and longClick reuse
 * JSSprite::setClick with this class's registry.
 */
#include "runtime/script/JSLabel.h"

#include "runtime/engine/widgets/ZVLabel.h"

using namespace widgetrows;

binding::MethodList JSLabel::methods() {
    return widgetMethods({{"setPosition", setPair<ZVLabel, &ZVLabel::setPosition>}},
                         {{"setFont", setFont<ZVLabel, &ZVLabel::setFont>},
                          {"setText", setString<ZVLabel, &ZVLabel::setText>},
                          {"setTextColor", setColor<ZVLabel, &ZVLabel::setTextColor>},
                          {"click", click},
                          {"longClick", longClick}});
}

void JSLabel::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    installWidget(isolate, context, global, "Label", nodeiface::WrapRank::Label);
}

void JSLabel::click(const v8::FunctionCallbackInfo<v8::Value>& info) {
    JSSprite::setClick(info, callbacks, "labelclickcall", false);
}

// The long click registers under "spritelongcall" and the short click under "labelclickcall"; the
// last argument of setClick picks the long-click hook.
void JSLabel::longClick(const v8::FunctionCallbackInfo<v8::Value>& info) {
    JSSprite::setClick(info, callbacks, "spritelongcall", true);
}
