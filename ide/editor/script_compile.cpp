#include "ide/editor/script_compile.h"

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

extern "C" {
#include "quickjs.h"
}

#include "ide/projects/module_pieces.h"

namespace {

int initEmptyModule(JSContext*, JSModuleDef*) {
    return 0;
}

// Every import resolves to a module without exports: only the importing script's own syntax is checked, and a
// compile-only check never links names.
JSModuleDef* loadEmptyModule(JSContext* ctx, const char* name, void*) {
    return JS_NewCModule(ctx, name, initEmptyModule);
}

// QuickJS allocates through these: its own accounting against its limit, and a note when the limit refused memory,
// after which nothing QuickJS says is trusted.
bool limitReached = false;

void* limitedMalloc(JSMallocState* s, size_t size) {
    if (s->malloc_size + size > s->malloc_limit) {
        limitReached = true;
        return nullptr;
    }
    void* p = std::malloc(size);
    if (!p) return nullptr;
    s->malloc_count++;
    s->malloc_size += malloc_usable_size(p) + 8;
    return p;
}

void limitedFree(JSMallocState* s, void* p) {
    if (!p) return;
    s->malloc_count--;
    s->malloc_size -= malloc_usable_size(p) + 8;
    std::free(p);
}

void* limitedRealloc(JSMallocState* s, void* p, size_t size) {
    if (!p) return size == 0 ? nullptr : limitedMalloc(s, size);
    if (size == 0) {
        limitedFree(s, p);
        return nullptr;
    }
    const size_t old = malloc_usable_size(p);
    if (s->malloc_size + size - old > s->malloc_limit) {
        limitReached = true;
        return nullptr;
    }
    void* q = std::realloc(p, size);
    if (!q) return nullptr;
    s->malloc_size += malloc_usable_size(q) - old;
    return q;
}

size_t usableSize(const void* p) {
    return malloc_usable_size(const_cast<void*>(p));
}

const JSMallocFunctions kLimitedMalloc = {limitedMalloc, limitedFree, limitedRealloc, usableSize};

// A context for one compile, whose runtime refuses memory past limit once the context is complete (while it is being
// built, QuickJS cannot even make the error that reports a refused allocation).
JSContext* newContext(size_t memoryLimit) {
    JSRuntime* rt = JS_NewRuntime2(&kLimitedMalloc, nullptr);
    JSContext* ctx = rt ? JS_NewContext(rt) : nullptr;
    if (!ctx) return nullptr;
    JS_SetModuleLoaderFunc(rt, nullptr, loadEmptyModule, nullptr);
    JS_SetMemoryLimit(rt, memoryLimit);
    return ctx;
}

JSValue compileModule(JSContext* ctx, const char* text, size_t size) {
    return JS_Eval(ctx, text, size, "input.js", JS_EVAL_TYPE_MODULE | JS_EVAL_FLAG_COMPILE_ONLY);
}

// Pieces of about this size cost little to compile; QuickJS's cost grows with the square of a piece's declarations.
const int kPieceBytes = 32 * 1024;

// True when the text is shown to compile whole from its pieces: each compiles, and no top-level name of one piece is
// declared by another unless both declare it with var (QuickJS refuses the other pairs in one text, depending on
// their order), and no two pieces export one name. False when that is not shown; the whole text says then.
bool piecesCompile(JSContext* ctx, const std::string& utf8) {
    const PieceCuts cuts = cutAtStatements(utf8, kPieceBytes);
    if (!cuts.usable || cuts.starts.empty() || !predefinedAtomsMatch(ctx)) return false;
    std::unordered_map<std::string, bool> declared;  // lexical in any piece
    std::unordered_set<std::string> exported;
    for (size_t k = 0; k <= cuts.starts.size(); ++k) {
        const size_t from = k == 0 ? 0 : size_t(cuts.starts[k - 1]);
        const size_t to = k < cuts.starts.size() ? size_t(cuts.starts[k]) : utf8.size();
        const std::string piece = utf8.substr(from, to - from);  // holds the NUL QuickJS reads after the text
        JSValue module = compileModule(ctx, piece.c_str(), piece.size());
        if (JS_IsException(module)) return false;
        size_t size = 0;
        uint8_t* data = JS_WriteObject(ctx, &size, module, JS_WRITE_OBJ_BYTECODE);
        if (!data) return false;
        ModuleNames names;
        const bool read = readModuleNames(data, size, &names);
        js_free(ctx, data);
        if (!read) return false;
        std::unordered_map<std::string, bool> own;
        for (const ModuleNames::Declared& name : names.declared) own[name.name] |= name.lexical;
        for (const auto& name : own) {
            const auto known = declared.emplace(name.first, name.second);
            if (!known.second && (name.second || known.first->second || cuts.functionNames.count(name.first)))
                return false;
        }
        for (const std::string& name : names.exported)
            if (!exported.insert(name).second) return false;
    }
    return true;
}

CheckExit answered(bool written) {
    // A reader that has gone away wants no answer; the status says only that none was given.
    return written ? kCheckAnswered : kCheckLimitReached;
}

}  // namespace

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

CheckExit compileForCheck(const std::string& utf8, size_t memoryLimit, int out) {
    JSContext* ctx = newContext(memoryLimit);
    if (!ctx) return kCheckLimitReached;
    if (piecesCompile(ctx, utf8) && !limitReached) return answered(writeAll(out, "O", 1));
    if (limitReached) return kCheckLimitReached;
    // The whole text in a runtime of its own, so the limit counts its compile alone.
    ctx = newContext(memoryLimit);
    if (!ctx) return kCheckLimitReached;
    JSValue result = compileModule(ctx, utf8.c_str(), utf8.size());
    if (limitReached) return kCheckLimitReached;
    if (!JS_IsException(result)) return answered(writeAll(out, "O", 1));
    JSValue exception = JS_GetException(ctx);
    int32_t line = 1;
    JSValue lineNumber = JS_GetPropertyStr(ctx, exception, "lineNumber");
    if (JS_IsNumber(lineNumber)) JS_ToInt32(ctx, &line, lineNumber);
    const char* message = JS_ToCString(ctx, exception);
    if (!message || limitReached) return kCheckLimitReached;
    char head[5] = {'E'};
    std::memcpy(head + 1, &line, sizeof line);
    return answered(writeAll(out, head, sizeof head) && writeAll(out, message, std::strlen(message)));
}
