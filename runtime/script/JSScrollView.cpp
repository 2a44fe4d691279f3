#include "JSScrollView.h"

#include "JSScrollBar.h"
#include "JSSprite.h"
#include "ZVScrollView.h"
#include "node_interface.h"

binding::ClassTemplate JSScrollView::tmpl;
binding::CallbackRegistry JSScrollView::callbacks;

namespace {

ZVScrollView* view(const v8::FunctionCallbackInfo<v8::Value>& info) {
    return JSSprite::widget<ZVScrollView>(info);
}

template <void (ZVScrollView::*Set)(float)>
void setFloat(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollView* native = view(info);
    float v;
    if (native && nodeiface::oneFloat(info, v)) (native->*Set)(v);
}

template <void (ZVScrollView::*Set)(bool)>
void setFlag(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollView* native = view(info);
    if (!native) return;
    if (info.Length() < 1 || !info[0]->IsBoolean())
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    (native->*Set)(info[0].As<v8::Boolean>()->Value());
}

void wrapBar(const v8::FunctionCallbackInfo<v8::Value>& info, ZVScrollBar* bar) {
    v8::Local<v8::Object> object;
    if (JSScrollBar::classTemplate()
            .wrap(info.GetIsolate()->GetCurrentContext(), static_cast<ZVNode*>(bar))
            .ToLocal(&object))
        info.GetReturnValue().Set(object);
}

}  // namespace

void JSScrollView::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "ScrollView", construct);
    tmpl.addMethodWithClass(isolate, "setTexture", JSSprite::setTexture);
    nodeiface::HeadRows rows;
    rows.upDate = upDate;
    rows.setPosition = setPosition;
    rows.setSize = setSize;
    nodeiface::addHead(isolate, tmpl, rows, false);
    tmpl.addMethodWithClass(isolate, "setContentSize", setContentSize);
    tmpl.addMethodWithClass(isolate, "setScrollOffsetX", setScrollOffsetX);
    tmpl.addMethodWithClass(isolate, "setScrollOffsetY", setScrollOffsetY);
    tmpl.addMethodWithClass(isolate, "setHBarHeight", setHBarHeight);
    tmpl.addMethodWithClass(isolate, "setVBarWidth", setVBarWidth);
    tmpl.addMethodWithClass(isolate, "setShowHBar", setShowHBar);
    tmpl.addMethodWithClass(isolate, "setShowVBar", setShowVBar);
    tmpl.addMethodWithClass(isolate, "getOffsetX", getOffsetX);
    tmpl.addMethodWithClass(isolate, "getOffsetY", getOffsetY);
    tmpl.addMethodWithClass(isolate, "getHScrollBar", getHScrollBar);
    tmpl.addMethodWithClass(isolate, "getVScrollBar", getVScrollBar);
    nodeiface::addTail(isolate, tmpl);
    nodeiface::registerClass(nodeiface::WrapRank::ScrollView, &tmpl,
                             [](ZVNode* n) { return dynamic_cast<ZVScrollView*>(n) != nullptr; });
    tmpl.install(context, global);
}

void JSScrollView::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSScrollView::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (binding::isConstructCall(info))
        binding::setInternalPointer(info.This(), static_cast<ZVNode*>(new ZVScrollView()));
}

void JSScrollView::setPosition(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollView* native = view(info);
    float x, y;
    // The bars keep their places until the next layout.
    if (native && nodeiface::twoFloats(info, x, y)) native->setPositionVec({x, y});
}

void JSScrollView::setSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollView* native = view(info);
    float w, h;
    if (native && nodeiface::twoFloats(info, w, h)) native->setSize({w, h});
}

void JSScrollView::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "scrollviewcall");
}

void JSScrollView::setContentSize(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVScrollView* native = view(info);
    float w, h;
    if (native && nodeiface::twoFloats(info, w, h)) native->setContentSize(w, h);
}

void JSScrollView::setScrollOffsetX(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setFloat<&ZVScrollView::setScrollOffsetX>(info);
}

void JSScrollView::setScrollOffsetY(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setFloat<&ZVScrollView::setScrollOffsetY>(info);
}

void JSScrollView::setHBarHeight(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setFloat<&ZVScrollView::setHBarHeight>(info);
}

void JSScrollView::setVBarWidth(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setFloat<&ZVScrollView::setVBarWidth>(info);
}

void JSScrollView::setShowHBar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setFlag<&ZVScrollView::setShowHBar>(info);
}

void JSScrollView::setShowVBar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    setFlag<&ZVScrollView::setShowVBar>(info);
}

void JSScrollView::getOffsetX(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollView* native = view(info)) info.GetReturnValue().Set(static_cast<double>(native->getOffsetX()));
}

void JSScrollView::getOffsetY(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollView* native = view(info)) info.GetReturnValue().Set(static_cast<double>(native->getOffsetY()));
}

void JSScrollView::getHScrollBar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollView* native = view(info)) wrapBar(info, native->getHScrollBar());
}

void JSScrollView::getVScrollBar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollView* native = view(info)) wrapBar(info, native->getVScrollBar());
}
