#include "runtime/script/JSScrollView.h"

#include "runtime/script/JSScrollBar.h"
#include "runtime/engine/widgets/ZVScrollView.h"

using namespace widgetrows;

namespace {

void wrapBar(const v8::FunctionCallbackInfo<v8::Value>& info, ZVScrollBar* bar) {
    v8::Local<v8::Object> object;
    if (JSScrollBar::classTemplate()
            .wrap(info.GetIsolate()->GetCurrentContext(), static_cast<ZVNode*>(bar))
            .ToLocal(&object))
        info.GetReturnValue().Set(object);
}

template <auto Get>
void getBar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollView* native = JSSprite::widget<ZVScrollView>(info)) wrapBar(info, (native->*Get)());
}

}  // namespace

void JSScrollView::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    nodeiface::HeadRows rows;
    // The bars keep their places until the next layout.
    rows.setPosition = setVec<ZVScrollView, &ZVScrollView::setPositionVec>;
    rows.setSize = setVec<ZVScrollView, &ZVScrollView::setSize>;
    begin(isolate, "ScrollView", rows);
    tmpl.addMethodWithClass(isolate, "setContentSize", setPair<ZVScrollView, &ZVScrollView::setContentSize>);
    tmpl.addMethodWithClass(isolate, "setScrollOffsetX", setFloat<ZVScrollView, &ZVScrollView::setScrollOffsetX>);
    tmpl.addMethodWithClass(isolate, "setScrollOffsetY", setFloat<ZVScrollView, &ZVScrollView::setScrollOffsetY>);
    tmpl.addMethodWithClass(isolate, "setHBarHeight", setFloat<ZVScrollView, &ZVScrollView::setHBarHeight>);
    tmpl.addMethodWithClass(isolate, "setVBarWidth", setFloat<ZVScrollView, &ZVScrollView::setVBarWidth>);
    tmpl.addMethodWithClass(isolate, "setShowHBar", setFlag<ZVScrollView, &ZVScrollView::setShowHBar>);
    tmpl.addMethodWithClass(isolate, "setShowVBar", setFlag<ZVScrollView, &ZVScrollView::setShowVBar>);
    tmpl.addMethodWithClass(isolate, "getOffsetX", getFloat<ZVScrollView, &ZVScrollView::getOffsetX>);
    tmpl.addMethodWithClass(isolate, "getOffsetY", getFloat<ZVScrollView, &ZVScrollView::getOffsetY>);
    tmpl.addMethodWithClass(isolate, "getHScrollBar", getBar<&ZVScrollView::getHScrollBar>);
    tmpl.addMethodWithClass(isolate, "getVScrollBar", getBar<&ZVScrollView::getVScrollBar>);
    finish(isolate, context, global, nodeiface::WrapRank::ScrollView);
}
