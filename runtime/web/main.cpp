// The engine in the browser: installs the script classes on Module (the page's
// engine object), then waits for the page to run the game's script.
#include <emscripten.h>
#include <v8.h>

#include <cstdio>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/widgets/ZVEdit.h"
#include "runtime/engine/window/ZVInputManager.h"
#include "runtime/script/JSBindings.h"

namespace corvexweb {
void initShim();
}

extern "C" void corvex_install_page_api();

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

    corvex_install_page_api();
    return 0;
}
