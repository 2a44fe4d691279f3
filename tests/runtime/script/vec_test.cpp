// Vec2 and Vec4 as scripts see them: construction, initial values and how the
// accessors convert what is assigned to them.
#include <gtest/gtest.h>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

// Calling Vec2 or Vec4 without new gives null, and arguments passed to new are not stored: every
// component starts at 0, as the (3, 4) and (1, 2, 3, 4) cases show. The components are own
// enumerable keys, so the prototype holds only constructor. A subclass of Vec4 still gets a
// working w.
TEST(ScriptVec, ConstructionAndInitialValues) {
    expectShowCases({
        {"Vec2(1, 2)", "null"},
        {"Vec4(1, 2, 3, 4)", "null"},
        {"typeof Vec2 + ' ' + typeof Vec4", "function function"},
        {"new Vec2() instanceof Vec2", "true"},
        {"[new Vec2().x, new Vec2().y].join()", "0,0"},
        {"(function (v) { return [v.x, v.y].join(); })(new Vec2(3, 4))", "0,0"},
        {"(function (v) { return [v.x, v.y, v.z, v.w].join(); })(new Vec4(1, 2, 3, 4))", "0,0,0,0"},
        {"Object.keys(new Vec2()).join()", "x,y"},
        {"Object.keys(new Vec4()).join()", "x,y,z,w"},
        {"Object.getOwnPropertyNames(Vec2.prototype).join()", "constructor"},
        // Each object has its own record.
        {"(function (a, b) { a.x = 5; b.y = 6; return [a.x, a.y, b.x, b.y].join(); })(new Vec2(), new Vec2())",
         "5,0,0,6"},
        {"(function () { class V extends Vec4 {} var v = new V(); v.w = 0.5; return v.w + ' ' + (v instanceof Vec4); "
         "})()",
         "0.5 true"},
    });
}

// Assignment truncates toward zero and clamps at the int32 bounds instead of wrapping, so 1e12
// reads back as 2147483647 and -1e12 as -2147483648. NaN, undefined, null and non-numeric strings
// give 0, and -0.5 reads as "0". Objects are converted through valueOf.
TEST(ScriptVec, Vec2ComponentsConvertToInt32) {
    struct Assign {
        const char* value;
        const char* expected;
    } values[] = {
        {"2.9", "2"},
        {"-2.9", "-2"},
        {"'7'", "7"},
        {"'abc'", "0"},
        {"NaN", "0"},
        {"undefined", "0"},
        {"null", "0"},
        {"true", "1"},
        {"1e12", "2147483647"},
        {"-1e12", "-2147483648"},
        {"Infinity", "2147483647"},
        {"-Infinity", "-2147483648"},
        {"2147483647.9", "2147483647"},
        {"-2147483648.9", "-2147483648"},
        {"-0.5", "0"},
        {"{ valueOf: function () { return 42; } }", "42"},
    };
    std::vector<ShowCase> cases;
    for (const Assign& a : values) {
        // Each value is assigned to both axes, so the 16 values make 32 cases. Each case also
        // checks that typeof the component is still "number".
        for (std::string axis : {"x", "y"}) {
            cases.push_back({"(function (v) { v." + axis + " = " + a.value + "; return v." + axis +
                                 " + ' ' + typeof v." + axis + "; })(new Vec2())",
                             std::string(a.expected) + " number"});
        }
    }
    expectShowCases(cases);
}

// Vec4 keeps single-precision floats, so a read gives back the double nearest the stored float:
// 0.1 becomes 0.10000000149011612. Values beyond float range become ±Infinity, 1e-50 underflows to
// 0, and 'abc' stays NaN instead of becoming 0 as it does in Vec2.
TEST(ScriptVec, Vec4ComponentsNarrowToFloat) {
    struct Assign {
        const char* value;
        const char* expected;
    } values[] = {
        {"0.1", "0.10000000149011612"},
        {"-2.5", "-2.5"},
        {"'0.25'", "0.25"},
        {"'abc'", "NaN"},
        {"1e300", "Infinity"},
        {"-1e300", "-Infinity"},
        {"3.4028235677973366e38", "Infinity"},  // just past the largest float's rounding range
        {"3.4028235e38", "3.4028234663852886e+38"},
        {"1e-50", "0"},
    };
    std::vector<ShowCase> cases;
    for (const Assign& a : values) {
        // Nine values across four axes make 36 cases.
        for (std::string axis : {"x", "y", "z", "w"})
            cases.push_back({"(function (v) { v." + axis + " = " + a.value + "; return v." + axis + "; })(new Vec4())",
                             a.expected});
    }
    expectShowCases(cases);
}

// The value is converted before it is stored, so a throwing conversion leaves the previous value
// in place. Symbol to number throws a TypeError and x stays 3; a valueOf that throws 'boom' leaves
// z at 1.5.
TEST(ScriptVec, ThrowingConversionLeavesComponent) {
    expectShowCases({
        {"(function (v) { v.x = 3; try { v.x = Symbol(); } catch (e) { return e.constructor.name + ' ' + v.x; } "
         "})(new Vec2())",
         "TypeError 3"},
        {"(function (v) { v.z = 1.5; try { v.z = { valueOf: function () { throw 'boom'; } }; } catch (e) {"
         " return e + ' ' + v.z; } })(new Vec4())",
         "boom 1.5"},
    });
}

// The accessors live on each instance; reaching them through other objects must
// read the vector that holds them, or fail cleanly.
TEST(ScriptVec, AccessorsThroughOtherObjects) {
    // The descriptor reports a plain data value, so copying it to another object copies only that
    // value: o.x = 7 leaves v.x at 0. Assigning through an object that inherits from v still
    // stores into v (8 8). Reflect.set with an unrelated receiver writes v.w, and
    // Reflect.construct with Object as newTarget still gives a working vector.
    expectShowCases({
        {"(function (v) { v.x = 9; return Reflect.get(v, 'x', {}); })(new Vec2())", "9"},
        {"(function (v) { v.y = 0.5; return Object.create(v).y; })(new Vec4())", "0.5"},
        {"(function (v) { v.x = 4; var d = Object.getOwnPropertyDescriptor(v, 'x');"
         " return d.value + ' ' + typeof d.get; })(new Vec2())",
         "4 undefined"},
        {"(function (v) { var o = {}; Object.defineProperty(o, 'x', Object.getOwnPropertyDescriptor(v, 'x'));"
         " o.x = 7; return o.x + ' ' + v.x; })(new Vec2())",
         "7 0"},
        {"(function (v) { var o = Object.create(v); o.x = 8; return o.x + ' ' + v.x; })(new Vec2())", "8 8"},
        {"(function (v) { return Reflect.set(v, 'w', 2, {}) + ' ' + v.w; })(new Vec4())", "true 2"},
        {"(function () { var v = Reflect.construct(Vec2, [], Object); v.x = 3; return v.x; })()", "3"},
        {"typeof Vec2.prototype.x", "undefined"},
    });
}

// Records of collected vectors are freed by the collector; live ones must keep their values through it.
TEST(ScriptVec, LiveVectorsSurviveCollection) {
    // One vector in every 1000 is kept, for i = 0, 1000, … 299000, which makes 300. Every kept i
    // is even, so each kept vector is a Vec4. Its x must equal k*1000 exactly, and 299000 fits a
    // float without rounding.
    expectShowCases({
        {"(function () { var kept = [];"
         " for (var i = 0; i < 300000; ++i) { var v = i % 2 ? new Vec2() : new Vec4(); v.x = i;"
         "   if (i % 1000 === 0) kept.push(v); }"
         " var bad = kept.filter(function (v, k) { return v.x !== k * 1000 || v.y !== 0; });"
         " return kept.length + ' ' + bad.length; })()",
         "300 0"},
    });
}
