#include "runtime/script/JSEdit.h"

#include <cstring>

#include "runtime/engine/widgets/ZVEdit.h"
#include "runtime/engine/core/numeric.h"

using namespace widgetrows;

namespace {

void getText(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVEdit* edit = JSSprite::widget<ZVEdit>(info);
    if (!edit) return;
    std::string text = edit->getText();
    text.resize(std::strlen(text.c_str()));  // up to the first NUL
    info.GetReturnValue().Set(binding::newString(info.GetIsolate(), text));
}

void setPadding(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVEdit* edit = JSSprite::widget<ZVEdit>(info);
    float v;
    // Truncated toward zero; beyond the int range it saturates.
    if (edit && nodeiface::oneFloat(info, v)) edit->setPadding(saturatingInt(v));
}

}  // namespace

void JSEdit::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    begin(isolate, "Edit", nodeiface::HeadRows());
    tmpl.addMethodWithClass(isolate, "setFont", setFont<ZVEdit, &ZVEdit::setFont>);
    tmpl.addMethodWithClass(isolate, "getText", getText);
    tmpl.addMethodWithClass(isolate, "setPadding", setPadding);
    finish(isolate, context, global, nodeiface::WrapRank::Edit);
}
