#include "JSEdit.h"

#include <cmath>
#include <cstring>

#include "JSSprite.h"
#include "JSVec4.h"
#include "ZVEdit.h"
#include "node_interface.h"
#include "numeric.h"

binding::ClassTemplate JSEdit::tmpl;
binding::CallbackRegistry JSEdit::callbacks;

void JSEdit::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    tmpl.create(isolate, "Edit", construct);
    tmpl.addMethodWithClass(isolate, "setTexture", JSSprite::setTexture);
    nodeiface::HeadRows rows;
    rows.upDate = upDate;
    nodeiface::addHead(isolate, tmpl, rows, false);
    tmpl.addMethodWithClass(isolate, "setFont", setFont);
    tmpl.addMethodWithClass(isolate, "getText", getText);
    tmpl.addMethodWithClass(isolate, "setPadding", setPadding);
    nodeiface::addTail(isolate, tmpl);
    nodeiface::registerClass(nodeiface::WrapRank::Edit, &tmpl,
                             [](ZVNode* n) { return dynamic_cast<ZVEdit*>(n) != nullptr; });
    tmpl.install(context, global);
}

void JSEdit::dispose() {
    disposeCallbacks();
    nodeiface::unregisterClass(&tmpl);
    tmpl.reset();
}

void JSEdit::construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (binding::isConstructCall(info)) binding::setInternalPointer(info.This(), static_cast<ZVNode*>(new ZVEdit()));
}

void JSEdit::upDate(const v8::FunctionCallbackInfo<v8::Value>& info) {
    nodeiface::setUpdate(info, callbacks, "editcall");
}

void JSEdit::setFont(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVEdit* edit = JSSprite::widget<ZVEdit>(info);
    if (!edit) return;
    if (info.Length() < 2 || !info[0]->IsString() || !info[1]->IsNumber())
        return binding::throwTypeError(info.GetIsolate(), binding::kInvalidArgumentType);
    std::string font;
    if (!binding::stringArg(info, 0, font)) return;
    edit->setFont(font, JSVec4::toComponent(info[1].As<v8::Number>()->Value()));
}

void JSEdit::getText(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVEdit* edit = JSSprite::widget<ZVEdit>(info);
    if (!edit) return;
    std::string text = edit->getText();
    text.resize(std::strlen(text.c_str()));  // up to the first NUL
    info.GetReturnValue().Set(binding::newString(info.GetIsolate(), text));
}

void JSEdit::setPadding(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVEdit* edit = JSSprite::widget<ZVEdit>(info);
    float v;
    // Truncated toward zero; beyond the int range it saturates.
    if (edit && nodeiface::oneFloat(info, v)) edit->setPadding(saturatingInt(v));
}
