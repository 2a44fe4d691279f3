#pragma once
// Rows and class scaffolding that the widget classes (ProgressBar, ScrollBar,
// Slide, ScrollView, Label, Edit) share. Each row finds its receiver with
// JSSprite::widget<T> (so another class's object gets "Invalid argument type"),
// checks its arguments and calls one member of the native class T.
#include <v8.h>

#include <string>

#include "runtime/engine/scene/ZVNode.h"
#include "runtime/script/JSSprite.h"
#include "runtime/script/JSVec4.h"
#include "runtime/script/binding/JSBinding.h"
#include "runtime/script/binding/args.h"
#include "runtime/script/binding/node_interface.h"

namespace widgetrows {

using Info = v8::FunctionCallbackInfo<v8::Value>;

template <class T>
void construct(const Info& info) {
    if (binding::isConstructCall(info)) binding::setInternalPointer(info.This(), static_cast<ZVNode*>(new T()));
}

template <class T>
bool isA(ZVNode* node) {
    return dynamic_cast<T*>(node) != nullptr;
}

// (v): one float.
template <class T, auto Set>
void setFloat(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    float v;
    if (native && binding::oneFloat(info, v)) (native->*Set)(v);
}

// A float getter, returned as a Number.
template <class T, auto Get>
void getFloat(const Info& info) {
    if (T* native = JSSprite::widget<T>(info)) info.GetReturnValue().Set(static_cast<double>((native->*Get)()));
}

// (x, y) to a member taking two floats.
template <class T, auto Set>
void setPair(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    float x, y;
    if (native && binding::twoFloats(info, x, y)) (native->*Set)(x, y);
}

// (x, y) to a member taking a ZVVec2f.
template <class T, auto Set>
void setVec(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    float x, y;
    if (native && binding::twoFloats(info, x, y)) (native->*Set)({x, y});
}

// (flag): a Boolean; else "Invalid argument type".
template <class T, auto Set>
void setFlag(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    if (!native) return;
    if (info.Length() < 1 || !info[0]->IsBoolean())
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    (native->*Set)(info[0].As<v8::Boolean>()->Value());
}

// (texture): a Textrue.
template <class T, auto Set>
void setTexture(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    if (!native) return;
    if (ZVTexture* texture = binding::textureArg(info)) (native->*Set)(texture);
}

// (r, g[, b[, a]]) as binding::colorArgs reads it.
template <class T, auto Set>
void setColor(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    ZVColor colour;
    if (native && binding::colorArgs(info, colour)) (native->*Set)(colour);
}

// (text): a UTF-8 string.
template <class T, auto Set>
void setString(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    std::string text;
    if (native && binding::stringArg(info, 0, text)) (native->*Set)(text);
}

// (font, size): a String and a Number.
template <class T, auto Set>
void setFont(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    if (!native) return;
    if (info.Length() < 2 || !info[0]->IsString() || !info[1]->IsNumber())
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    std::string font;
    if (!binding::stringArg(info, 0, font)) return;
    (native->*Set)(font, JSVec4::toComponent(info[1].As<v8::Number>()->Value()));
}

// The class side of a widget class Derived over the native class Native: its
// own template and callback registry, its method table and install. Derived
// names its callback prefix kPrefix and lists its rows in methods().
template <class Derived, class Native>
class WidgetClass {
public:
    static binding::ClassTemplate& classTemplate() { return tmpl; }
    static v8::Local<v8::FunctionTemplate> getTemplate(v8::Isolate* isolate) { return tmpl.get(isolate); }
    static void disposeCallbacks() { callbacks.dispose(); }
    static void dispose() {
        disposeCallbacks();
        nodeiface::unregisterClass(&tmpl);
        tmpl.reset();
    }

protected:
    // setTexture, the node interface with the class's upDate and `replace` rows
    // standing in, and the class's own rows after isContainPostion.
    static binding::MethodList widgetMethods(binding::MethodList replace, const binding::MethodList& own) {
        replace.push_back({"upDate", upDate});
        return nodeiface::familyMethods({{"setTexture", JSSprite::setTexture}}, replace, own);
    }
    static void installWidget(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                              const char* name, nodeiface::WrapRank rank) {
        tmpl.create(isolate, name, construct<Native>);
        tmpl.addMethods(isolate, Derived::methods());
        nodeiface::registerClass(rank, &tmpl, isA<Native>);
        tmpl.install(context, global);
    }
    // setPosition and setSize rows over the native's own ZVVec2f setters.
    static binding::MethodList vecRows() {
        return {{"setPosition", setVec<Native, &Native::setPosition>}, {"setSize", setVec<Native, &Native::setSize>}};
    }
    // The rows of a bar with a range: its bar texture and colour under the
    // given names, then setMax, getMax, setValue, getValue.
    static binding::MethodList rangeRows(const char* textureRow, const char* colorRow) {
        return {{textureRow, setTexture<Native, &Native::setBarTexture>},
                {colorRow, setColor<Native, &Native::setBarColor>},
                {"setMax", setFloat<Native, &Native::setMax>},
                {"getMax", getFloat<Native, &Native::getMax>},
                {"setValue", setFloat<Native, &Native::setValue>},
                {"getValue", getFloat<Native, &Native::getValue>}};
    }
    static void upDate(const Info& info) { nodeiface::setUpdate(info, callbacks, Derived::kPrefix); }

    static inline binding::ClassTemplate tmpl;
    static inline binding::CallbackRegistry callbacks;
};

}  // namespace widgetrows
