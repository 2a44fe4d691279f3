// The binding framework in process: a native's C++ exception reaches the script as
// an Error instead of crossing V8's frames, and the runtime's own list of script
// classes is exactly what it installs.
#include <gtest/gtest.h>
#include <v8.h>

#include <algorithm>
#include <set>
#include <stdexcept>
#include <string>

#include "formats/script_globals.h"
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

// The IDE names a clash by who defines the name: the language's names are on a bare context's global object, the
// engine's are what installing the game script and the prelude adds to it.
TEST_F(BindingTest, GlobalNameListTellsTheLanguagesNamesFromTheEngines) {
    const auto names = [this](const char* source) {
        std::set<std::string> found;
        std::string text = run(source);
        for (size_t start = 0; start <= text.size();) {
            const size_t end = std::min(text.find(' ', start), text.size());
            if (end > start) found.insert(text.substr(start, end - start));
            start = end + 1;
        }
        return found;
    };
    const std::set<std::string> bare = names("Object.getOwnPropertyNames(this).join(' ')");
    installGameScript(isolate, context);  // the game lives until the process ends, as in the runtime
    std::set<std::string> added = names("var game = new Game(); Object.getOwnPropertyNames(this).join(' ')");
    for (const std::string& name : bare) added.erase(name);
    std::set<std::string> language, engine;
    for (const scriptglobals::GlobalName& global : scriptglobals::kNames)
        (global.owner == scriptglobals::Owner::Engine ? engine : language).insert(global.name);
    EXPECT_EQ(language, bare);
    EXPECT_EQ(engine, added);
    disposeBindings();
}

}  // namespace
