// QuickJS itself, plus the reading of a compiled script's global declarations, which needs its internals.
#include "quickjs.c"

#include "ide/projects/quickjs_global_declarations.h"

int JS_ForEachGlobalDeclaration(JSContext* ctx, JSValueConst fun,
                                void (*visit)(void* opaque, JSContext* ctx, JSAtom name, int lexical), void* opaque) {
    if (JS_VALUE_GET_TAG(fun) != JS_TAG_FUNCTION_BYTECODE) return -1;
    const JSFunctionBytecode* b = JS_VALUE_GET_PTR(fun);
    // The script's instantiation checks each global name before defining any: one check_define_var per name, in the
    // script's own code (a function's declarations live in its own bytecode, in the constant pool).
    int pos = 0;
    while (pos < b->byte_code_len) {
        const int op = b->byte_code_buf[pos];
        const int size = short_opcode_info(op).size;
        if (size <= 0 || pos + size > b->byte_code_len) return -1;
        if (op == OP_check_define_var)
            visit(opaque, ctx, get_u32(b->byte_code_buf + pos + 1),
                  (b->byte_code_buf[pos + 5] & DEFINE_GLOBAL_LEX_VAR) != 0);
        pos += size;
    }
    return 0;
}
