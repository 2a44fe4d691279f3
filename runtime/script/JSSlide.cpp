#include "JSSlide.h"

#include "JSSprite.h"
#include "ZVSlide.h"
#include "node_interface.h"

binding::ClassTemplate JSSlide::tmpl;
binding::CallbackRegistry JSSlide::callbacks;

namespace {

ZVSlide* slide(const v8::FunctionCallbackInfo<v8::Value>& info) {
    return JSSprite::widget<ZVSlide>(info);
}

}  // namespace

void JSSlide::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Slide", construct);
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
    tmpl.addMethodWithClass(isolate, "valueChange", valueChange);
    nodeiface::addTail(isolate, tmpl);
    nodeiface::registerClass(nodeiface::WrapRank::Slide, &tmpl,
                             [](ZVNode* n) { return dynamic_cast<ZVSlide*>(n) != nullptr; });
    tmpl.install(context, global);
}

void JSSlide::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSSlide::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (binding::isConstructCall(info)) binding::setInternalPointer(info.This(), static_cast<ZVNode*>(new ZVSlide()));
}

void JSSlide::setPosition(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = slide(info);
    float x, y;
    if (native && nodeiface::twoFloats(info, x, y)) native->setPosition({x, y});
}

void JSSlide::setSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = slide(info);
    float w, h;
    if (native && nodeiface::twoFloats(info, w, h)) native->setSize({w, h});
}

void JSSlide::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "slidecall");
}

void JSSlide::setBarTexture(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = slide(info);
    if (!native) return;
    if (ZVTexture* texture = JSSprite::textureArg(info)) native->setBarTexture(texture);
}

void JSSlide::setBarColor(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = slide(info);
    ZVColor colour;
    if (native && JSSprite::colorArgs(info, colour)) native->setBarColor(colour);
}

void JSSlide::setMax(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = slide(info);
    float v;
    if (native && nodeiface::oneFloat(info, v)) native->setMax(v);
}

void JSSlide::getMax(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVSlide* native = slide(info)) info.GetReturnValue().Set(static_cast<double>(native->getMax()));
}

void JSSlide::setValue(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = slide(info);
    float v;
    if (native && nodeiface::oneFloat(info, v)) native->setValue(v);
}

void JSSlide::getValue(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVSlide* native = slide(info)) info.GetReturnValue().Set(static_cast<double>(native->getValue()));
}

void JSSlide::valueChange(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVSlide* native = slide(info);
    if (!native) return;
    std::string key = callbacks.add(info, "slidecall");
    if (key.empty()) return;
    native->valueChange([key](float value) {
        const double args[1] = {value};
        callbacks.invoke(key, args, 1);
    });
}
