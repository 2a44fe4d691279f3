// The engine in the browser: installs the script classes on Module (the page's
// engine object), then waits for the page to run the game's script.
#include <emscripten.h>
#include <v8.h>

#include <emscripten/val.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/widgets/ZVEdit.h"
#include "runtime/engine/window/ZVInputManager.h"
#include "runtime/script/JSBindings.h"
#include "runtime/script/binding/JSBinding.h"

namespace corvexweb {
void initShim();
}

extern "C" void corvex_install_page_api();
extern "C" char* corvex_project_position(emscripten::EM_VAL error);

namespace {

// A callback's error, in the desktop's form: the prefix, the project file and line of the innermost frame that lies
// in one (when the page's script names its files), then the message.
void reportCallbackError(v8::Isolate* isolate, const v8::TryCatch& tryCatch) {
    std::string position;
    v8::Local<v8::Value> exception = tryCatch.Exception();
    if (!exception.IsEmpty()) {
        const emscripten::val error = exception.slot.toVal();
        if (char* found = corvex_project_position(error.as_handle())) {
            position = std::string(found) + ": ";
            std::free(found);
        }
    }
    std::fprintf(stderr, "%s%s%s\n", binding::kCallbackErrorPrefix, position.c_str(),
                 binding::exceptionText(isolate, tryCatch).c_str());
}

}  // namespace

extern "C" {

// Text committed in the page's own input element (an input method's CJK text
// included) goes to the focused edit box one code point at a time, as typed
// characters do on the desktop.
EMSCRIPTEN_KEEPALIVE void corvex_type_code_point(unsigned int codePoint) {
    onChar(nullptr, codePoint);
}

EMSCRIPTEN_KEEPALIVE int corvex_edit_focused() {
    return ZVGlobals::instance()->getFocusedEdit() != nullptr ? 1 : 0;
}

}  // extern "C"

int main() {
    corvexweb::initShim();
    v8::Isolate* isolate = v8::Isolate::GetCurrent();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    installGameScript(isolate, context);
    binding::setCallbackErrorReporter(reportCallbackError);
    listenToBrowserWheel();

    corvex_install_page_api();
    return 0;
}
