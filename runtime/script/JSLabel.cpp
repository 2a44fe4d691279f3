#include "JSLabel.h"

#include "JSSprite.h"
#include "JSVec4.h"
#include "ZVLabel.h"
#include "node_interface.h"

binding::ClassTemplate JSLabel::tmpl;
binding::CallbackRegistry JSLabel::callbacks;

void JSLabel::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Label", construct);
    tmpl.addMethodWithClass(isolate, "setTexture", JSSprite::setTexture);
    nodeiface::HeadRows rows;
    rows.upDate = upDate;
    rows.setPosition = setPosition;
    nodeiface::addHead(isolate, tmpl, rows, false);
    tmpl.addMethodWithClass(isolate, "setFont", setFont);
    tmpl.addMethodWithClass(isolate, "setText", setText);
    tmpl.addMethodWithClass(isolate, "setTextColor", setTextColor);
    tmpl.addMethodWithClass(isolate, "click", click);
    tmpl.addMethodWithClass(isolate, "longClick", longClick);
    nodeiface::addTail(isolate, tmpl);
    nodeiface::registerClass(nodeiface::WrapRank::Label, &tmpl,
                             [](ZVNode* n) { return dynamic_cast<ZVLabel*>(n) != nullptr; });
    tmpl.install(context, global);
}

void JSLabel::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSLabel::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (binding::isConstructCall(info)) binding::setInternalPointer(info.This(), static_cast<ZVNode*>(new ZVLabel()));
}

void JSLabel::setPosition(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVLabel* label = JSSprite::widget<ZVLabel>(info);
    float x, y;
    if (label && nodeiface::twoFloats(info, x, y)) label->setPosition(x, y);
}

void JSLabel::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "labelcall");
}

void JSLabel::setFont(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVLabel* label = JSSprite::widget<ZVLabel>(info);
    if (!label) return;
    if (info.Length() < 2 || !info[0]->IsString() || !info[1]->IsNumber())
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    std::string font;
    if (!binding::stringArg(info, 0, font)) return;
    label->setFont(font, JSVec4::toComponent(info[1].As<v8::Number>()->Value()));
}

void JSLabel::setText(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVLabel* label = JSSprite::widget<ZVLabel>(info);
    std::string text;
    if (label && binding::stringArg(info, 0, text)) label->setText(text);
}

void JSLabel::setTextColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVLabel* label = JSSprite::widget<ZVLabel>(info);
    ZVColor colour;
    if (label && JSSprite::colorArgs(info, colour)) label->setTextColor(colour);
}

void JSLabel::click(const v8::FunctionCallbackInfo<v8::Value>& info) {
    JSSprite::setClick(info, callbacks, "labelclickcall", false);
}

void JSLabel::longClick(const v8::FunctionCallbackInfo<v8::Value>& info) {
    JSSprite::setClick(info, callbacks, "spritelongcall", true);
}
