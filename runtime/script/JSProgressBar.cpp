#include "JSProgressBar.h"

#include "JSSprite.h"
#include "ZVProgressBar.h"
#include "node_interface.h"

binding::ClassTemplate JSProgressBar::tmpl;
binding::CallbackRegistry JSProgressBar::callbacks;

namespace {

ZVProgressBar* bar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    return JSSprite::widget<ZVProgressBar>(info);
}

}  // namespace

void JSProgressBar::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "ProgressBar", construct);
    tmpl.addMethodWithClass(isolate, "setTexture", JSSprite::setTexture);
    nodeiface::HeadRows rows;
    rows.upDate = upDate;
    rows.setPosition = setPosition;
    rows.setSize = setSize;
    nodeiface::addHead(isolate, tmpl, rows, false);
    tmpl.addMethodWithClass(isolate, "setBgTexture", setBgTexture);
    tmpl.addMethodWithClass(isolate, "setBgColor", setBgColor);
    tmpl.addMethodWithClass(isolate, "setMax", setMax);
    tmpl.addMethodWithClass(isolate, "getMax", getMax);
    tmpl.addMethodWithClass(isolate, "setValue", setValue);
    tmpl.addMethodWithClass(isolate, "getValue", getValue);
    nodeiface::addTail(isolate, tmpl);
    nodeiface::registerClass(nodeiface::WrapRank::ProgressBar, &tmpl,
                             [](ZVNode* n) { return dynamic_cast<ZVProgressBar*>(n) != nullptr; });
    tmpl.install(context, global);
}

void JSProgressBar::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSProgressBar::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (binding::isConstructCall(info))
        binding::setInternalPointer(info.This(), static_cast<ZVNode*>(new ZVProgressBar()));
}

void JSProgressBar::setPosition(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVProgressBar* native = bar(info);
    float x, y;
    if (native && nodeiface::twoFloats(info, x, y)) native->setPosition({x, y});
}

void JSProgressBar::setSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVProgressBar* native = bar(info);
    float w, h;
    if (native && nodeiface::twoFloats(info, w, h)) native->setSize({w, h});
}

void JSProgressBar::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "progressBarcall");
}

void JSProgressBar::setBgTexture(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVProgressBar* native = bar(info);
    if (!native) return;
    if (ZVTexture* texture = JSSprite::textureArg(info)) native->setBarTexture(texture);
}

void JSProgressBar::setBgColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVProgressBar* native = bar(info);
    ZVColor colour;
    if (native && JSSprite::colorArgs(info, colour)) native->setBarColor(colour);
}

void JSProgressBar::setMax(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVProgressBar* native = bar(info);
    float v;
    if (native && nodeiface::oneFloat(info, v)) native->setMax(v);
}

void JSProgressBar::getMax(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVProgressBar* native = bar(info)) info.GetReturnValue().Set(static_cast<double>(native->getMax()));
}

void JSProgressBar::setValue(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVProgressBar* native = bar(info);
    float v;
    if (native && nodeiface::oneFloat(info, v)) native->setValue(v);
}

void JSProgressBar::getValue(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVProgressBar* native = bar(info)) info.GetReturnValue().Set(static_cast<double>(native->getValue()));
}
