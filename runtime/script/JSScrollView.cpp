/*
 * Builds ScrollView's rows from typed setter and getter helpers over ZVScrollView members. The
 * vector rows use setPositionVec and setSize instead of the shared ones. getHScrollBar and
 * getVScrollBar wrap the view's own bar objects as ScrollBar script objects, so scripts can call
 * ScrollBar rows on them.
 */
#include "runtime/script/JSScrollView.h"

#include "runtime/engine/widgets/ZVScrollView.h"
#include "runtime/script/JSScrollBar.h"

using namespace widgetrows;

namespace {

void wrapBar(const v8::FunctionCallbackInfo<v8::Value>& info, ZVScrollBar* bar) {
    v8::Local<v8::Object> object;
    // The bar is upcast to ZVNode and wrapped through ScrollBar's template. If wrap yields
    // nothing, the call returns undefined.
    if (JSScrollBar::classTemplate()
            .wrap(info.GetIsolate()->GetCurrentContext(), static_cast<ZVNode*>(bar))
            .ToLocal(&object))
        info.GetReturnValue().Set(object);
}

// Get is a ZVScrollView member pointer that returns the bar, with one instantiation per bar. A
// receiver that is not a ScrollView gets the type error from widget and no result.
template <auto Get>
void getBar(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (ZVScrollView* native = JSSprite::widget<ZVScrollView>(info)) wrapBar(info, (native->*Get)());
}

}  // namespace

binding::MethodList JSScrollView::methods() {
    using V = ZVScrollView;
    // The bars keep their places until the next layout.
    return widgetMethods({{"setPosition", setVec<V, &V::setPositionVec>}, {"setSize", setVec<V, &V::setSize>}},
                         {{"setContentSize", setPair<V, &V::setContentSize>},
                          {"setScrollOffsetX", setFloat<V, &V::setScrollOffsetX>},
                          {"setScrollOffsetY", setFloat<V, &V::setScrollOffsetY>},
                          {"setHBarHeight", setFloat<V, &V::setHBarHeight>},
                          {"setVBarWidth", setFloat<V, &V::setVBarWidth>},
                          {"setShowHBar", setFlag<V, &V::setShowHBar>},
                          {"setShowVBar", setFlag<V, &V::setShowVBar>},
                          {"getOffsetX", getFloat<V, &V::getOffsetX>},
                          {"getOffsetY", getFloat<V, &V::getOffsetY>},
                          {"getHScrollBar", getBar<&V::getHScrollBar>},
                          {"getVScrollBar", getBar<&V::getVScrollBar>}});
}

void JSScrollView::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    installWidget(isolate, context, global, "ScrollView", nodeiface::WrapRank::ScrollView);
}
