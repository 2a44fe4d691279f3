// The binding framework in process: a native's C++ exception reaches the script as
// an Error instead of crossing V8's frames, and the runtime's own list of script
// classes is exactly what it installs.
#include <gtest/gtest.h>
#include <v8.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "formats/engine_globals.h"
#include "runtime/engine/core/ZVGame.h"
#include "runtime/script/JSBindings.h"
#include "runtime/script/binding/JSBinding.h"
#include "tests/support/v8_context.h"

namespace {

class BindingTest : public testsupport::V8ContextTest {
protected:
    // The script's completion value as text, or "threw: ..." when it threw.
    std::string run(const char* source) {
        v8::TryCatch tryCatch(isolate);
        v8::Local<v8::Script> script =
            v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, source).ToLocalChecked()).ToLocalChecked();
        v8::Local<v8::Value> result;
        if (!script->Run(context).ToLocal(&result)) {
            v8::String::Utf8Value text(isolate, tryCatch.Exception());
            return std::string("threw: ") + *text;
        }
        v8::String::Utf8Value text(isolate, result);
        return *text;
    }
};

void construct(const v8::FunctionCallbackInfo<v8::Value>& info) {
    if (info.Length() > 0) throw std::runtime_error("cannot make it");
    binding::constructWith(info, nullptr);
}

TEST_F(BindingTest, NativeExceptionBecomesAScriptErrorAfterTheMethodReturns) {
    binding::ClassTemplate cls;
    cls.create(isolate, "Thrower", construct);
    cls.addMethods(
        isolate,
        {{"fail", [](const v8::FunctionCallbackInfo<v8::Value>&) { throw std::runtime_error("native failure"); }},
         {"fine", [](const v8::FunctionCallbackInfo<v8::Value>& info) { info.GetReturnValue().Set(7); }}});
    cls.install(context, context->Global());
    EXPECT_EQ(run("var t = new Thrower(); var r;\n"
                  "try { t.fail(); r = 'no error'; } catch (e) { r = (e instanceof Error) + ' ' + e.message; }\n"
                  "r + ' ' + t.fine();"),
              "true native failure 7");
    EXPECT_EQ(run("new Thrower().fail()"), "threw: Error: native failure");
    EXPECT_EQ(run("new Thrower(1)"), "threw: Error: cannot make it");
    cls.reset();
}

TEST_F(BindingTest, ClassListIsWhatTheRuntimeInstalls) {
    ZVGame* game = new ZVGame();  // lives until the process ends, as in the runtime
    installBindings(isolate, context, game);
    std::string expected;
    for (const ScriptClassInfo& cls : scriptClassList()) {
        expected += cls.name + ":";
        for (const std::string& m : cls.methods) expected += " " + m;
        expected += " |";
        for (const std::string& a : cls.accessors) expected += " " + a;
        expected += "\n";
    }
    // What scripts see: the global's functions in order, prototype methods, a new instance's own accessors.
    std::string installed = run(R"JS(
        var out = '';
        Object.keys(this).forEach(function (name) {
            var C = this[name];
            if (typeof C !== 'function') return;
            out += name + ':';
            Object.getOwnPropertyNames(C.prototype).forEach(function (m) { if (m !== 'constructor') out += ' ' + m; });
            out += ' |';
            if (name === 'Vec2' || name === 'Vec4')
                for (var k in new C()) out += ' ' + k;
            out += '\n';
        }, this);
        out;
    )JS");
    EXPECT_EQ(installed, expected);
    EXPECT_NE(expected.find("Node: setPosition getPosition"), std::string::npos) << expected;
    disposeBindings();
}

// The IDE checks project names against this list: it must hold what a game script finds defined, no more, no less.
TEST_F(BindingTest, EngineNameListIsWhatAGameScriptFindsDefined) {
    installGameScript(isolate, context);  // the game lives until the process ends, as in the runtime
    std::string defined = run("var game = new Game(); Object.getOwnPropertyNames(this).join(' ')");
    const std::set<std::string> plain = {"Object",
                                         "Function",
                                         "Array",
                                         "Number",
                                         "parseFloat",
                                         "parseInt",
                                         "Infinity",
                                         "NaN",
                                         "undefined",
                                         "Boolean",
                                         "String",
                                         "Symbol",
                                         "Date",
                                         "Promise",
                                         "RegExp",
                                         "Error",
                                         "globalThis",
                                         "JSON",
                                         "Math",
                                         "Intl",
                                         "ArrayBuffer",
                                         "Atomics",
                                         "Uint8Array",
                                         "Int8Array",
                                         "Uint16Array",
                                         "Int16Array",
                                         "Uint32Array",
                                         "Int32Array",
                                         "Float32Array",
                                         "Float64Array",
                                         "Uint8ClampedArray",
                                         "BigUint64Array",
                                         "BigInt64Array",
                                         "DataView",
                                         "Map",
                                         "BigInt",
                                         "Set",
                                         "WeakMap",
                                         "WeakSet",
                                         "Proxy",
                                         "Reflect",
                                         "FinalizationRegistry",
                                         "WeakRef",
                                         "decodeURI",
                                         "decodeURIComponent",
                                         "encodeURI",
                                         "encodeURIComponent",
                                         "escape",
                                         "unescape",
                                         "eval",
                                         "isFinite",
                                         "isNaN",
                                         "console",
                                         "SharedArrayBuffer",
                                         "WebAssembly",
                                         "AggregateError",
                                         "EvalError",
                                         "RangeError",
                                         "ReferenceError",
                                         "SyntaxError",
                                         "TypeError",
                                         "URIError"};
    std::set<std::string> engine;
    size_t start = 0;
    while (start <= defined.size()) {
        const size_t end = std::min(defined.find(' ', start), defined.size());
        const std::string name = defined.substr(start, end - start);
        if (!name.empty() && !plain.count(name)) engine.insert(name);
        start = end + 1;
    }
    const std::set<std::string> listed(std::begin(engineglobals::kNames), std::end(engineglobals::kNames));
    EXPECT_EQ(engine, listed);
    disposeBindings();
}

}  // namespace
