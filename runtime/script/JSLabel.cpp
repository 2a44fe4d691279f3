#include "runtime/script/JSLabel.h"

#include "runtime/engine/widgets/ZVLabel.h"

using namespace widgetrows;

void JSLabel::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    nodeiface::HeadRows rows;
    rows.setPosition = setPair<ZVLabel, &ZVLabel::setPosition>;
    begin(isolate, "Label", rows);
    tmpl.addMethodWithClass(isolate, "setFont", setFont<ZVLabel, &ZVLabel::setFont>);
    tmpl.addMethodWithClass(isolate, "setText", setString<ZVLabel, &ZVLabel::setText>);
    tmpl.addMethodWithClass(isolate, "setTextColor", setColor<ZVLabel, &ZVLabel::setTextColor>);
    tmpl.addMethodWithClass(isolate, "click", click);
    tmpl.addMethodWithClass(isolate, "longClick", longClick);
    finish(isolate, context, global, nodeiface::WrapRank::Label);
}

void JSLabel::click(const v8::FunctionCallbackInfo<v8::Value>& info) {
    JSSprite::setClick(info, callbacks, "labelclickcall", false);
}

void JSLabel::longClick(const v8::FunctionCallbackInfo<v8::Value>& info) {
    JSSprite::setClick(info, callbacks, "spritelongcall", true);
}
