// The four constraint classes as scripts see them: install order, prototype
// methods in order, construction, argument checks and the hinge getters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

namespace {

// One row per constraint class that scripts see. The order of the rows is also the order in which
// the four globals must appear.
struct ClassRow {
    const char* name;
    std::vector<const char*> methods;  // own prototype methods in install order
};

// A function-local static builds the table once, on first use.
const std::vector<ClassRow>& constraintClasses() {
    static const std::vector<ClassRow> rows = {
        {"BulletPoint2Point", {"setData", "set2Data"}},
        {"BulletSlider",
         {"setData", "setLowerLinLimit", "setUpperLinLimit", "setPoweredLinMotor", "setTargetLinMotorVelocity",
          "setMaxLinMotorForce"}},
        {"BulletHinge", {"setData", "setLimit", "getMin", "getMax"}},
        {"BulletConeTwist",
         {"setData", "set2Data", "setDamping", "setDbgDrawSize", "setLimit", "setMaxMotorImpulse", "enableMotor"}},
    };
    return rows;
}

// A comma goes between names but not before the first, so {"a", "b"} gives "a,b" and an empty list
// gives "".
std::string joined(const std::vector<const char*>& names) {
    std::string out;
    for (const char* n : names) out += (out.empty() ? "" : ",") + std::string(n);
    return out;
}

}  // namespace

// The script logs the classes in their install order on globalThis. Then, for each class, it logs
// what a plain call returns, its own prototype functions other than constructor, and whether new
// with unrelated arguments still yields an instance.
TEST(PhysicsScriptApi, ConstraintClassesAndMethods) {
    std::string script =
        "function describe(name) {\n"
        "  var C = globalThis[name];\n"
        "  var methods = Object.getOwnPropertyNames(C.prototype).filter(function (n) {\n"
        "    return n !== 'constructor' && typeof C.prototype[n] === 'function'; });\n"
        "  return name + ' call:' + String(C()) + ' methods:' + methods.join(',') +\n"
        "    ' new:' + (new C(1, 'x', {}) instanceof C);\n"
        "}\n"
        "var all = ['BulletPoint2Point', 'BulletSlider', 'BulletHinge', 'BulletConeTwist'];\n"
        "log(Object.getOwnPropertyNames(globalThis).filter(function (n) { return all.indexOf(n) >= 0; }).join(','));\n"
        "all.forEach(function (n) { log(describe(n)); });\n";
    // Each expected line starts with a space, matching the log lines that scriptLogs returns.
    std::string expected = " BulletPoint2Point,BulletSlider,BulletHinge,BulletConeTwist\n";
    for (const ClassRow& row : constraintClasses())
        expected += std::string(" ") + row.name + " call:null methods:" + joined(row.methods) + " new:true\n";
    EXPECT_EQ(scriptLogs(script), expected);
}

// The cases run in order against shared records, so later results depend on earlier ones. getMin
// reads 0.5 because of the earlier setLimit(0.5, 'abc'). A bare setLimit(1, -1) is stored without
// reordering, and a non-numeric string is converted to NaN.
TEST(PhysicsScriptApi, ArgumentChecksAndRecordValues) {
    const char* const kTypeError = "TypeError:Invalid argument type";
    const std::vector<ShowCase> cases = {
        {"new BulletHinge().getMin() + ',' + new BulletHinge().getMax()", "-361,361"},
        {"(h.setLimit(1, -1), h.getMin() + ',' + h.getMax())", "1,-1"},
        {"(h.setLimit(0.5, 'abc'), h.getMin() + ',' + h.getMax())", "0.5,NaN"},
        {"h.setLimit('1', 2)", kTypeError},
        {"h.setLimit(1)", kTypeError},
        {"(h.setLimit(2, { valueOf: function () { throw new Error('boom'); } }))", "object:boom"},
        {"h.getMin()", "0.5"},  // a throwing conversion changed nothing
        {"h.setData(n, 1, 2, m, 3)", kTypeError},
        {"h.setData(n, '1', '2', m, 3, 4)", "ok"},
        {"h.setData(n, 1, 2, null, 3, 4)", kTypeError},
        {"h.setData({}, 1, 2, m, 3, 4)", kTypeError},
        {"h.setData(n, 1, Symbol(), m, 3, 4)", "TypeError:Cannot convert a Symbol value to a number"},
        {"new BulletHinge().setLimit(1e39, -1e39)", "ok"},
        {"p.set2Data(n, 1, 2)", kTypeError},
        {"p.set2Data(n, 1, 2, m, 3, 4)", "ok"},
        {"p.set2Data(n, 1, 2, null, 3, 4)", kTypeError},
        {"p.set2Data(n, 1, 2, 5, 3, 4)", kTypeError},
        {"p.setData(n, 1, 2)", "ok"},
        {"p.setData(n, 1)", kTypeError},
        {"p.setData(5, 1, 2)", kTypeError},
        {"c.setData(n, 1, 2)", "ok"},
        {"c.set2Data(n, 1, 2, m, 3, 4)", "ok"},
        {"c.enableMotor(1)", kTypeError},
        {"c.enableMotor(true)", "ok"},
        {"c.setLimit(1, 2)", kTypeError},
        {"c.setLimit(1, 2, 3)", "ok"},
        {"c.setDamping('1')", kTypeError},
        {"c.setDamping(1) === undefined && c.setDbgDrawSize(1) === undefined && c.setMaxMotorImpulse(1)", "ok"},
        {"s.setData(n, 1, 2, m, 3, 4)", kTypeError},
        {"s.setData(n, 1, 2, m, 3, 4, 'yes')", "ok"},
        {"s.setPoweredLinMotor('x')", kTypeError},
        {"s.setPoweredLinMotor(false)", "ok"},
        {"s.setLowerLinLimit()", kTypeError},
        {"s.setUpperLinLimit(5) === undefined && s.setTargetLinMotorVelocity(1) === undefined && "
         "s.setMaxLinMotorForce(2)",
         "ok"},
        // Methods of one class on objects of another, and records of the wrong kind for a scene.
        {"BulletHinge.prototype.getMin.call(s)", kTypeError},
        {"BulletPoint2Point.prototype.setData.call(c, n, 1, 2)", kTypeError},
        {"scene.addHingeConstraint(s)", kTypeError},
        {"scene.addPointConstraint(c)", kTypeError},
        {"scene.addPointConstraint(p) === undefined && scene.addSliderConstraint(s) === undefined && "
         "scene.addHingeConstraint(h) === undefined && scene.addConTwistConstraint(c)",
         "ok"},
    };
    // This prelude makes the two nodes, the scene and one record of each kind that every case
    // uses.
    expectShowCases(cases,
                    "var n = new Node(), m = new Node(), scene = new Scene();\n"
                    "var h = new BulletHinge(), p = new BulletPoint2Point(), c = new BulletConeTwist(), "
                    "s = new BulletSlider();\n");
}
