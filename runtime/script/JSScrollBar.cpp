#include "JSScrollBar.h"

#include <cstring>

#include "JSSprite.h"
#include "ZVScrollBar.h"
#include "node_interface.h"

binding::ClassTemplate JSScrollBar::tmpl;
binding::CallbackRegistry JSScrollBar::callbacks;

namespace {

ZVScrollBar* bar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    return JSSprite::widget<ZVScrollBar>(info);
}

}  // namespace

void JSScrollBar::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "ScrollBar", construct);
    tmpl.addMethodWithClass(isolate, "setTexture", JSSprite::setTexture);
    nodeiface::HeadRows rows;
    rows.upDate = upDate;
    rows.setPosition = setPosition;
    rows.setSize = setSize;
    nodeiface::addHead(isolate, tmpl, rows, false);
    tmpl.addMethodWithClass(isolate, "setBarTexture", setBarTexture);
    tmpl.addMethodWithClass(isolate, "setBarColor", setBarColor);
    tmpl.addMethodWithClass(isolate, "setMax", setMax);
    tmpl.addMethodWithClass(isolate, "getMax", getMax);
    tmpl.addMethodWithClass(isolate, "setValue", setValue);
    tmpl.addMethodWithClass(isolate, "getValue", getValue);
    tmpl.addMethodWithClass(isolate, "setOrientation", setOrientation);
    nodeiface::addTail(isolate, tmpl);
    nodeiface::registerClass(nodeiface::WrapRank::ScrollBar, &tmpl,
                             [](ZVNode* n) { return dynamic_cast<ZVScrollBar*>(n) != nullptr; });
    tmpl.install(context, global);
}

void JSScrollBar::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSScrollBar::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (binding::isConstructCall(info))
        binding::setInternalPointer(info.This(), static_cast<ZVNode*>(new ZVScrollBar()));
}

void JSScrollBar::setPosition(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = bar(info);
    float x, y;
    if (native && nodeiface::twoFloats(info, x, y)) native->setPosition({x, y});
}

void JSScrollBar::setSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = bar(info);
    float w, h;
    if (native && nodeiface::twoFloats(info, w, h)) native->setSize({w, h});
}

void JSScrollBar::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "scrollBarcall");
}

void JSScrollBar::setBarTexture(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = bar(info);
    if (!native) return;
    if (ZVTexture* texture = JSSprite::textureArg(info)) native->setBarTexture(texture);
}

void JSScrollBar::setBarColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = bar(info);
    ZVColor colour;
    if (native && JSSprite::colorArgs(info, colour)) native->setBarColor(colour);
}

void JSScrollBar::setMax(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = bar(info);
    float v;
    if (native && nodeiface::oneFloat(info, v)) native->setMax(v);
}

void JSScrollBar::getMax(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollBar* native = bar(info)) info.GetReturnValue().Set(static_cast<double>(native->getMax()));
}

void JSScrollBar::setValue(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = bar(info);
    float v;
    if (native && nodeiface::oneFloat(info, v)) native->setValue(v);
}

void JSScrollBar::getValue(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollBar* native = bar(info)) info.GetReturnValue().Set(static_cast<double>(native->getValue()));
}

void JSScrollBar::setOrientation(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollBar* native = bar(info);
    std::string text;
    if (!native || !binding::stringArg(info, 0, text)) return;
    // Exact UTF-8 texts; any other leaves the orientation as it is.
    if (text == "horizontal")
        native->setOrientation(0);
    else if (text == "vertical")
        native->setOrientation(1);
}
