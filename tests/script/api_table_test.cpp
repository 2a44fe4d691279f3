// The script API's shape: which classes are on the global object and in what
// order, each class's prototype methods in order, instance accessors, and that
// calling a class without new gives null. One script probes everything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"

using namespace testsupport;

namespace {

// One expected line of the probe's output per class: name, methods and, for instantiated classes,
// accessors.
struct ClassRow {
    const char* name;
    std::vector<const char*> methods;    // own prototype methods, in install order ("constructor" left out)
    std::vector<const char*> accessors;  // own properties of a new instance; empty: no instance is made
};

// One row per installed class, in install order.
const std::vector<ClassRow>& installedClasses() {
    // Built once on first call; the returned reference stays valid for the whole run.
    static const std::vector<ClassRow> rows = {
        {"Game",
         {"init", "initSize", "run", "setFPS", "getWindow", "getResource", "pushScene", "popScene", "replaceScene",
          "setKeyCallBack", "getSystemName", "getOS", "getDeviceType", "getDpr"},
         {}},
        {"Window", {"setTitle", "setIcon", "getWidth", "getHeight"}, {}},
        {"Textrue", {}, {}},
        {"Resource", {"getTexture"}, {}},
        {"Scene",
         {"upDate", "setBg", "setColor", "addNode", "removeNode", "getChilds", "onPress", "onRelease", "onMove",
          "addPointConstraint", "addSliderConstraint", "addHingeConstraint", "addConTwistConstraint"},
         {}},
        {"Node",
         {"setPosition",     "getPosition",   "setSize",         "getSize",         "setRotate",
          "getRotate",       "setColor",      "getColor",        "setName",         "getName",
          "addNode",         "getNodes",      "removeNode",      "setHide",         "isHide",
          "upDate",          "isContainPostion", "useBoxBody",   "useSphereBody",   "removeBody",
          "setMass",         "getMass",       "setRestitution",  "getRestitution",  "setFriction",
          "getFriction",     "setSpeed",      "getSpeed",        "setCentralForce", "getCentralForce",
          "setCentralImpulse", "getCentralImpulse", "useCapsuleShape", "setStepHeight", "getStepHeight",
          "setJumpSpeed",    "getJumpSpeed",  "setFallSpeed",    "getFallSpeed",    "setMoveSpeed",
          "getMoveSpeed",    "setMaxSlope",   "getMaxSlope",     "onGround",        "jump",
          "isPress"},
         {}},
        {"Vec2", {}, {"x", "y"}},
        {"Vec4", {}, {"x", "y", "z", "w"}},
    };
    return rows;
}

// Every class name the script API may define; the globals among them must be exactly the rows above.
const char* const kAllClassNames[] = {
    "Game",
    "Window",
    "Textrue",
    "Resource",
    "Scene",
    "Node",
    "Sprite",
    "Label",
    "ProgressBar",
    "ScrollBar",
    "ScrollView",
    "Http",
    "Edit",
    "SocketIO",
    "Slide",
    "Vec2",
    "Vec4",
    "Audio",
    "BulletPoint2Point",
    "BulletSlider",
    "BulletHinge",
    "BulletConeTwist",
};

// Comma-joined with no spaces, e.g. {"x","y"} gives "x,y"; an empty list gives "".
std::string joined(const std::vector<const char*>& names) {
    std::string out;
    for (const char* n : names) out += (out.empty() ? "" : ",") + std::string(n);
    return out;
}

// describe() yields one line per class: what calling it without new returned (String(null) is
// "null"), its own prototype names in property order, any of those that are not functions, and,
// when asked, the own properties of new C(). Vec2 gives "Vec2 call:null methods: accessors:x,y";
// an absent class gives "Vec2 missing".
const char kProbeScript[] = R"JS(
function describe(name, makeInstance) {
    var C = globalThis[name];
    if (typeof C !== 'function') return name + ' missing';
    var plain;
    try { plain = String(C()); } catch (e) { plain = 'threw ' + e; }
    var methods = Object.getOwnPropertyNames(C.prototype).filter(function (n) { return n !== 'constructor'; });
    var bad = methods.filter(function (n) { return typeof C.prototype[n] !== 'function'; });
    var line = name + ' call:' + plain + ' methods:' + methods.join(',') + (bad.length ? ' notfunctions:' + bad : '');
    if (makeInstance) line += ' accessors:' + Object.getOwnPropertyNames(new C()).join(',');
    return line;
}
)JS";

}  // namespace

TEST(ScriptApiTable, ClassesMethodsAndOrder) {
    std::string script = kProbeScript;
    std::string names;
    // Each name is quoted for the script array, e.g. "'Game','Window',...".
    for (const char* n : kAllClassNames) names += std::string(names.empty() ? "" : ",") + "'" + n + "'";
    script += "var all = [" + names + "];\n";
    // Filtering globalThis by the full list keeps its property order, so the first line checks
    // install order and that no unlisted class is defined.
    script +=
        "log(Object.getOwnPropertyNames(globalThis).filter(function (n) { return all.indexOf(n) >= 0; })"
        ".join(','));\n";

    std::string expected;
    std::vector<const char*> order;
    for (const ClassRow& row : installedClasses()) order.push_back(row.name);
    expected += " " + joined(order) + "\n";
    for (const ClassRow& row : installedClasses()) {
        // Only rows with accessors pass true, so only Vec2 and Vec4 are constructed.
        script +=
            std::string("log(describe('") + row.name + "', " + (row.accessors.empty() ? "false" : "true") + "));\n";
        // A class that does not return null when called without new, or that has any extra,
        // missing or reordered method, changes this line and fails the comparison.
        expected += std::string(" ") + row.name + " call:null methods:" + joined(row.methods);
        if (!row.accessors.empty()) expected += " accessors:" + joined(row.accessors);
        expected += "\n";
    }

    TempDir dir;
    std::string project = writeMainOnlyProject(dir, script);
    ProcessResult r = runCorvex({project});
    // 1 is the same exit code scriptLogs expects by default; stderr is shown on a mismatch.
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // rfind at position 0 tests for a prefix; ASSERT stops here so substr never cuts at the wrong
    // place.
    ASSERT_EQ(r.out.rfind(project + "\n", 0), 0u) << r.out << r.err;
    EXPECT_EQ(r.out.substr(project.size() + 1), expected);
}
