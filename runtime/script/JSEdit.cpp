/*
 * Adds text-entry methods to the script class Edit on top of the shared widget rows: setFont,
 * getText and setPadding join the widgetMethods list, and installWidget registers the class with
 * WrapRank::Edit.
 */
#include "runtime/script/JSEdit.h"

#include <cstring>

#include "runtime/engine/core/numeric.h"
#include "runtime/engine/widgets/ZVEdit.h"
#include "runtime/script/binding/args.h"

using namespace widgetrows;

namespace {

void getText(const v8::FunctionCallbackInfo<v8::Value>& info) {
    ZVEdit* edit = JSSprite::widget<ZVEdit>(info);
    if (!edit) return;
    std::string text = edit->getText();
    // An embedded NUL cuts the result short: "ab\0cd" comes back as "ab".
    text.resize(std::strlen(text.c_str()));  // up to the first NUL
    info.GetReturnValue().Set(binding::newString(info.GetIsolate(), text));
}

void setPadding(const v8::FunctionCallbackInfo<v8::Value>& info) {
    // A receiver that is not an Edit widget, or a call without one float, leaves the padding
    // unchanged.
    ZVEdit* edit = JSSprite::widget<ZVEdit>(info);
    float v;
    // Truncated toward zero; beyond the int range it saturates.
    if (edit && binding::oneFloat(info, v)) edit->setPadding(saturatingInt(v));
}

}  // namespace

binding::MethodList JSEdit::methods() {
    return widgetMethods(
        {}, {{"setFont", setFont<ZVEdit, &ZVEdit::setFont>}, {"getText", getText}, {"setPadding", setPadding}});
}

void JSEdit::install(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> global) {
    installWidget(isolate, context, global, "Edit", nodeiface::WrapRank::Edit);
}
