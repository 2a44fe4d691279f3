#pragma once
// Rows and class scaffolding that the widget classes (ProgressBar, ScrollBar,
// Slide, ScrollView, Label, Edit) share. Each row finds its receiver with
// JSSprite::widget<T> (so another class's object gets "Invalid argument type"),
// checks its arguments and calls one member of the native class T.
#include <v8.h>

#include <string>

#include "runtime/script/JSBinding.h"
#include "runtime/script/JSSprite.h"
#include "runtime/script/JSVec4.h"
#include "runtime/engine/scene/ZVNode.h"
#include "runtime/script/node_interface.h"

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
    if (native && nodeiface::oneFloat(info, v)) (native->*Set)(v);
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
    if (native && nodeiface::twoFloats(info, x, y)) (native->*Set)(x, y);
}

// (x, y) to a member taking a ZVVec2f.
template <class T, auto Set>
void setVec(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    float x, y;
    if (native && nodeiface::twoFloats(info, x, y)) (native->*Set)({x, y});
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
    if (ZVTexture* texture = JSSprite::textureArg(info)) (native->*Set)(texture);
}

// (r, g[, b[, a]]) as nodeiface::colorArgs reads it.
template <class T, auto Set>
void setColor(const Info& info) {
    T* native = JSSprite::widget<T>(info);
    ZVColor colour;
    if (native && nodeiface::colorArgs(info, colour)) (native->*Set)(colour);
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
// own template and callback registry, install scaffolding and dispose.
// Derived names its callback prefix kPrefix.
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
    // Creates the class with setTexture and the node interface's head rows.
    static void begin(v8::Isolate* isolate, const char* name, nodeiface::HeadRows rows) {
        tmpl.create(isolate, name, construct<Native>);
        tmpl.addMethodWithClass(isolate, "setTexture", JSSprite::setTexture);
        rows.upDate = upDate;
        nodeiface::addHead(isolate, tmpl, rows, false);
    }
    // Adds the tail rows, registers the class for wrapping and installs it.
    static void finish(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                       nodeiface::WrapRank rank) {
        nodeiface::addTail(isolate, tmpl);
        nodeiface::registerClass(rank, &tmpl, isA<Native>);
        tmpl.install(context, global);
    }
    // setPosition and setSize rows over the native's own ZVVec2f setters.
    static nodeiface::HeadRows vecRows() {
        nodeiface::HeadRows rows;
        rows.setPosition = setVec<Native, &Native::setPosition>;
        rows.setSize = setVec<Native, &Native::setSize>;
        return rows;
    }
    // The rows of a bar with a range: its bar texture and colour under the
    // given names, then setMax, getMax, setValue, getValue.
    static void addRangeRows(v8::Isolate* isolate, const char* textureRow, const char* colorRow) {
        tmpl.addMethodWithClass(isolate, textureRow, setTexture<Native, &Native::setBarTexture>);
        tmpl.addMethodWithClass(isolate, colorRow, setColor<Native, &Native::setBarColor>);
        tmpl.addMethodWithClass(isolate, "setMax", setFloat<Native, &Native::setMax>);
        tmpl.addMethodWithClass(isolate, "getMax", getFloat<Native, &Native::getMax>);
        tmpl.addMethodWithClass(isolate, "setValue", setFloat<Native, &Native::setValue>);
        tmpl.addMethodWithClass(isolate, "getValue", getFloat<Native, &Native::getValue>);
    }
    static void upDate(const Info& info) { nodeiface::setUpdate(info, callbacks, Derived::kPrefix); }

    static inline binding::ClassTemplate tmpl;
    static inline binding::CallbackRegistry callbacks;
};

}  // namespace widgetrows
