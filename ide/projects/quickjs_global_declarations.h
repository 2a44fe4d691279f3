#pragma once
// One addition to QuickJS, compiled inside its own translation unit: the global declarations of a compiled script.
#include "quickjs.h"

#ifdef __cplusplus
extern "C" {
#endif

// Calls visit for every name that a script compiled with JS_EVAL_TYPE_GLOBAL | JS_EVAL_FLAG_COMPILE_ONLY declares in
// the global scope (var, function, let, const and class, as the script's instantiation would define them), with
// lexical set for let, const and class. -1 when fun is no compiled script or its code cannot be walked, else 0.
int JS_ForEachGlobalDeclaration(JSContext* ctx, JSValueConst fun,
                                void (*visit)(void* opaque, JSContext* ctx, JSAtom name, int lexical), void* opaque);

#ifdef __cplusplus
}
#endif
