// The script API's shape: which classes are on the global object and in what
// order, each class's prototype methods in order, instance accessors, and that
// calling a class without new gives null; then, class by class, the argument
// and receiver checks, setter and getter round trips and the wrapping of
// children.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/support/corvex_runner.h"
#include "tests/support/node_api.h"

using namespace testsupport;

namespace {

// One class as scripts should see it. `accessors` lists the own property names of a new instance.
// When it is empty, the probe does not construct an instance at all, and no accessor text is
// expected.
struct ClassRow {
    const char* name;
    std::vector<const char*> methods;    // own prototype methods, in install order ("constructor" left out)
    std::vector<const char*> accessors;  // own properties of a new instance; empty: no instance is made
};

// One row per installed class, in install order.
const std::vector<ClassRow>& installedClasses() {
    // A function-local static is built once, on first call. Its row order is the order the globals
    // must appear in.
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
        {"Node", nodeMethods(), {}},
        {"Sprite", widgetMethods({"click", "longClick"}), {}},
        {"Label", widgetMethods({"setFont", "setText", "setTextColor", "click", "longClick"}), {}},
        {"ProgressBar", widgetMethods({"setBgTexture", "setBgColor", "setMax", "getMax", "setValue", "getValue"}), {}},
        {"ScrollBar",
         widgetMethods({"setBarTexture", "setBarColor", "setMax", "getMax", "setValue", "getValue", "setOrientation"}),
         {}},
        {"ScrollView",
         widgetMethods({"setContentSize", "setScrollOffsetX", "setScrollOffsetY", "setHBarHeight", "setVBarWidth",
                        "setShowHBar", "setShowVBar", "getOffsetX", "getOffsetY", "getHScrollBar", "getVScrollBar"}),
         {}},
        {"Http", {"get", "post"}, {}},
        {"Edit", widgetMethods({"setFont", "getText", "setPadding"}), {}},
        {"SocketIO", {"initIO", "connectIO", "emitMsg", "disConnect", "isOpened", "on"}, {}},
        {"Slide",
         widgetMethods({"setBarTexture", "setBarColor", "setMax", "getMax", "setValue", "getValue", "valueChange"}),
         {}},
        {"Vec2", {}, {"x", "y"}},
        {"Vec4", {}, {"x", "y", "z", "w"}},
        {"Audio",
         {"playMusic", "playMusicOne", "stopMusic", "setMusicVolume", "getMusicVolume", "playSound", "setSoundVolume",
          "getSoundVolume"},
         {}},
        {"BulletPoint2Point", {"setData", "set2Data"}, {}},
        {"BulletSlider",
         {"setData", "setLowerLinLimit", "setUpperLinLimit", "setPoweredLinMotor", "setTargetLinMotorVelocity",
          "setMaxLinMotorForce"},
         {}},
        {"BulletHinge", {"setData", "setLimit", "getMin", "getMax"}, {}},
        {"BulletConeTwist",
         {"setData", "set2Data", "setDamping", "setDbgDrawSize", "setLimit", "setMaxMotorImpulse", "enableMotor"},
         {}},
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

// Comma-joins names: {"x","y"} gives "x,y", and an empty list gives "".
std::string joined(const std::vector<const char*>& names) {
    std::string out;
    for (const char* n : names) out += (out.empty() ? "" : ",") + std::string(n);
    return out;
}

// `describe` calls the class without `new` and converts the result to text; every class is
// expected to give "null". It lists prototype names other than "constructor" and flags any that
// are not functions. Any "notfunctions:" text therefore breaks the line match.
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

// The first logged line filters the global object's own names down to the known class names. It
// therefore checks both which classes exist and their order. One `describe` line per row follows.
TEST(ScriptApiTable, ClassesMethodsAndOrder) {
    std::string script = kProbeScript;
    std::string names;
    // Quotes each name for the script array, for example "'Game','Window'".
    for (const char* n : kAllClassNames) names += std::string(names.empty() ? "" : ",") + "'" + n + "'";
    script += "var all = [" + names + "];\n";
    script +=
        "log(Object.getOwnPropertyNames(globalThis).filter(function (n) { return all.indexOf(n) >= 0; })"
        ".join(','));\n";

    std::string expected;
    std::vector<const char*> order;
    for (const ClassRow& row : installedClasses()) order.push_back(row.name);
    // Each expected line starts with a space, as every `log` line does in the output.
    expected += " " + joined(order) + "\n";
    for (const ClassRow& row : installedClasses()) {
        script +=
            std::string("log(describe('") + row.name + "', " + (row.accessors.empty() ? "false" : "true") + "));\n";
        expected += std::string(" ") + row.name + " call:null methods:" + joined(row.methods);
        if (!row.accessors.empty()) expected += " accessors:" + joined(row.accessors);
        expected += "\n";
    }

    TempDir dir;
    std::string project = writeMainOnlyProject(dir, script);
    ProcessResult r = runCorvex({project});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    // A hard assertion, since without the path prefix the `substr` below would compare unrelated
    // text.
    ASSERT_EQ(r.out.rfind(project + "\n", 0), 0u) << r.out << r.err;
    EXPECT_EQ(r.out.substr(project.size() + 1), expected);
}

namespace {

// Error texts the runtime is expected to show. Callback registrations with a non-function use
// their own text, distinct from other argument errors.
const char kInvalid[] = "TypeError:Invalid argument type";
const char kRegister[] = "TypeError:registerCallback";

}  // namespace

// Argument and receiver checks of Node and Scene, made before any window
// exists: the failed call changes nothing.
TEST(ScriptApiTable, NodeAndSceneArgumentChecks) {
    // Each case pairs a script expression with the text it should show. Every case shares the `n`
    // and `s` defined in the prelude passed at the end.
    std::vector<ShowCase> cases;
    // Node methods with the arguments that must be refused.
    const struct {
        const char* method;
        std::vector<const char*> badArgs;
    } nodeRows[] = {
        {"setPosition", {"", "5", "'1', 2", "1, '2'", "1, null"}},
        {"setSize", {"", "1", "1, {}"}},
        {"setRotate", {"", "'x'", "true"}},
        {"setColor", {"", "1", "1, 0", "'1', 0, 0", "undefined, 0, 0"}},
        {"setName", {"", "5", "{}"}},
        {"addNode", {"", "5", "{}", "new Scene()", "game", "new Vec2()"}},
        {"removeNode", {"", "'n'", "{}", "new Scene()"}},
        {"setHide", {"", "1", "'true'", "null"}},
        {"isContainPostion", {"", "1", "1, 'y'"}},
        {"setMass", {"", "'1'"}},
        {"setRestitution", {"", "null"}},
        {"setFriction", {"", "{}"}},
        {"setSpeed", {"", "1"}},
        {"setCentralForce", {"1, '2'"}},
        {"setCentralImpulse", {""}},
        {"setStepHeight", {"'a'"}},
        {"setJumpSpeed", {""}},
        {"setFallSpeed", {"[]"}},
        {"setMoveSpeed", {"1"}},
        {"setMaxSlope", {"false"}},
    };
    // Each argument string is pasted into a call: for example, "'1', 2" gives `n.setPosition('1',
    // 2)`, expected to fail with the invalid-argument error.
    for (const auto& row : nodeRows)
        for (const char* args : row.badArgs)
            cases.push_back({std::string("n.") + row.method + "(" + args + ")", kInvalid});
    // `upDate` with anything but a function fails with the registerCallback error, not the
    // invalid-argument one.
    for (const char* args : {"", "5", "'f'", "{}"}) cases.push_back({std::string("n.upDate(") + args + ")", kRegister});

    // Nothing changed on the node.
    cases.push_back(
        {"[n.getPosition().x, n.getSize().x, n.getRotate(), n.getName(), n.isHide(), n.getNodes().length]"
         ".join()",
         "0,0,0,,false,0"});
    // These reads follow all the refused calls on the same `n`, so a partial write by any failed
    // call would show up as a value other than the default.
    cases.push_back({"[n.getColor().x, n.getColor().w, n.getMass(), n.getSpeed().x].join()", "1,1,0,0"});

    // Receivers of another class.
    for (const char* call :
         {"Node.prototype.getPosition.call({})", "Node.prototype.setPosition.call(new Scene(), 1, 2)",
          "Node.prototype.isPress.call(game)", "Node.prototype.getNodes.call(5)",
          "Node.prototype.upDate.call(new Vec2(), function () {})",
          "Node.prototype.getName.call(Object.create(Node.prototype))",
          "Scene.prototype.addNode.call(new Node(), new Node())", "Scene.prototype.getChilds.call({})",
          "Scene.prototype.onPress.call(n, function () {})"})
        cases.push_back({call, kInvalid});

    // The tree stays a tree.
    cases.push_back({"n.addNode(n)", kInvalid});
    // Builds the chain a→b→c and then tries to make a a child of c. The refusal must leave the
    // counts at 1, 1 and 0.
    cases.push_back(
        {"(function () { var a = new Node(), b = new Node(), c = new Node(); a.addNode(b); b.addNode(c);"
         " var r = show(function () { c.addNode(a); });"
         " return [r, a.getNodes().length, b.getNodes().length, c.getNodes().length].join(); })()",
         std::string(kInvalid) + ",1,1,0"});

    // Scene methods.
    const struct {
        const char* method;
        std::vector<const char*> badArgs;
        const char* error;
    } sceneRows[] = {
        {"setBg", {"", "5", "{}", "new Node()", "'a.png'"}, kInvalid},
        {"setColor", {"", "1", "1, 0", "'1', 0, 0", "null, 0, 0"}, kInvalid},
        {"addNode", {"", "5", "{}", "new Scene()", "game"}, kInvalid},
        {"removeNode", {"", "{}", "s"}, kInvalid},
        {"addPointConstraint", {"", "5", "{}", "new Node()"}, kInvalid},
        {"addSliderConstraint", {"", "{}"}, kInvalid},
        {"addHingeConstraint", {"", "{}"}, kInvalid},
        {"addConTwistConstraint", {"", "{}"}, kInvalid},
        {"upDate", {"", "5"}, kRegister},
        {"onPress", {"", "5"}, kRegister},
        {"onRelease", {"'f'"}, kRegister},
        {"onMove", {"{}"}, kRegister},
    };
    // Scene rows carry their own expected error, so the callback setters can expect the
    // registerCallback text.
    for (const auto& row : sceneRows)
        for (const char* args : row.badArgs)
            cases.push_back({std::string("s.") + row.method + "(" + args + ")", row.error});
    // None of the refused `addNode` calls may have added a child.
    cases.push_back({"s.getChilds().length", "0"});
    // The game's scene stack refuses anything that is not a scene.
    for (const char* call : {"game.pushScene(new Node())", "game.pushScene({})", "game.pushScene()",
                             "game.replaceScene(n)", "game.replaceScene(5)"})
        cases.push_back({call, kInvalid});

    // Accepted forms.
    const std::string texture = "new Textrue('" + fixturesDir() + "/images/icon_2x3.png')";
    // Accepted forms: `setColor` with a non-number second part; extra arguments; removing a node
    // that was never added; and popping more scenes than were pushed.
    for (const std::string& call : std::vector<std::string>{
             "s.setColor(1, 'x', 0)", "s.setColor(0.5, 0.5, 0.5, 0.5, 9)", "s.upDate(function () {})",
             "s.onPress(function () {})", "s.onRelease(function () {})", "s.onMove(function () {})",
             "s.setBg(" + texture + ")", "s.removeNode(new Node())",
             "game.pushScene(s); game.replaceScene(s); game.popScene(); game.popScene()", "n.setPosition(1, 2, 3)",
             "n.upDate(function () {})"})
        cases.push_back({call, "ok"});
    // Constructors ignore extra arguments and still produce instances of their class.
    cases.push_back({"new Node(1, 2) instanceof Node && new Scene(1) instanceof Scene", "true"});

    expectShowCases(cases, "var n = new Node(), s = new Scene();\n");
}

// What a setter stores its getter returns, converted as the script sees it.
TEST(ScriptApiTable, NodeSettersAndGettersRoundTrip) {
    // Formats the Vec2 returned by a getter as "x,y".
    auto vec2 = [](const std::string& getter) {
        return "(function (v) { return v.x + ',' + v.y; })(n." + getter + "())";
    };
    // Cases depend on order: later rows read state left by earlier ones. Integers truncate toward
    // zero (10.7→10, -3.7→-3) and clamp to 32-bit range (1e12→2147483647). Floats round to single
    // precision (0.1→0.10000000149011612). The copy checks later read back the clamped 2147483647
    // and the colour's 0.1.
    std::vector<ShowCase> cases = {
        // Defaults of a new node.
        {vec2("getPosition") + " + ' ' + " + vec2("getSize"), "0,0 0,0"},
        {"[n.getRotate(), n.getName(), n.isHide(), n.isPress(), n.onGround()].join()", "0,,false,false,false"},
        {"[n.getMass(), n.getRestitution(), n.getFriction(), n.getStepHeight(), n.getJumpSpeed(), n.getFallSpeed(),"
         " n.getMaxSlope()].join()",
         "0,0,0," + std::string("0.3499999940395355") + ",7,55,45"},
        {"(function (c) { return [c.x, c.y, c.z, c.w].join(); })(n.getColor())", "1,1,1,1"},
        // Vec2 results are truncated toward zero; extra arguments are ignored.
        {"n.setPosition(10.7, -3.7, 99), " + vec2("getPosition"), "10,-3"},
        {"n.setSize(30.9, 40.1), " + vec2("getSize"), "30,40"},
        {"n.setSize(-5, -6), " + vec2("getSize"), "-5,-6"},
        {"n.setSpeed(1.9, -2.9), " + vec2("getSpeed"), "1,-2"},
        {"n.setCentralForce(3, 4), " + vec2("getCentralForce"), "3,4"},
        {"n.setCentralImpulse(5.5, 6), " + vec2("getCentralImpulse"), "5,6"},
        {"n.setMoveSpeed(-7, 8), " + vec2("getMoveSpeed"), "-7,8"},
        {"n.setPosition(1e12, -1e12), " + vec2("getPosition"), "2147483647,-2147483648"},
        // Numbers are stored as 32-bit floats.
        {"n.setRotate(370.5), n.getRotate()", "370.5"},
        {"n.setMass(0.1), n.getMass()", "0.10000000149011612"},
        {"n.setRestitution(0.5), n.getRestitution()", "0.5"},
        {"n.setFriction(2), n.getFriction()", "2"},
        {"n.setStepHeight(1), n.getStepHeight()", "1"},
        {"n.setJumpSpeed(-3), n.getJumpSpeed()", "-3"},
        {"n.setFallSpeed(0), n.getFallSpeed()", "0"},
        {"n.setMaxSlope(30), n.getMaxSlope()", "30"},
        // Colours: missing or non-number parts.
        {"n.setColor(1, 'x', 0.5), (function (c) { return [c.x, c.y, c.z, c.w].join(); })(n.getColor())", "1,0,0.5,1"},
        {"n.setColor(0.5, 0.5, 0.5, 'x'), (function (c) { return [c.x, c.y, c.z, c.w].join(); })(n.getColor())",
         "0.5,0.5,0.5,1"},
        {"n.setColor(0.1, 2, -1, 0.25), (function (c) { return [c.x, c.y, c.z, c.w].join(); })(n.getColor())",
         "0.10000000149011612,2,-1,0.25"},
        {"n.getColor() instanceof Vec4 && n.getPosition() instanceof Vec2", "true"},
        // Getters return fresh copies.
        {"n.getPosition() !== n.getPosition()", "true"},
        {"(function () { var p = n.getPosition(); p.x = 99; return n.getPosition().x; })()", "2147483647"},
        {"(function () { var c = n.getColor(); c.x = 5; return n.getColor().x; })()", "0.10000000149011612"},
        // Names keep their UTF-8 text.
        {"n.setName('名字 ü'), n.getName()", "名字 ü"},
        {"n.setName(''), n.getName() === ''", "true"},
        {"n.setHide(true), n.isHide()", "true"},
        {"n.setHide(false), n.isHide()", "false"},
        {"n.jump(), n.useBoxBody(), n.useSphereBody(), n.useCapsuleShape(), n.removeBody()", "ok"},
    };
    // Every case works on the single node `n` made in the prelude.
    expectShowCases(cases, "var n = new Node();\n");
}

// getNodes and getChilds wrap each child in a new object of its own class that
// acts on the same native: every holder class against every child class that
// the runtime has.
TEST(ScriptApiTable, ChildWrappingMatrix) {
    // Each holder gets one child of every kind, plus `kids[0]` a second time. With 8 kinds, 9
    // entries are listed, and entry 8 wraps `kids[0]` again through `i % kinds.length`. Renaming
    // through a wrapper and reading through the original proves both act on one native.
    // `removeNode(kids[0])` must drop both entries, leaving 7.
    const char script[] = R"JS(
var kinds = ['Node', 'Sprite', 'Label', 'ProgressBar', 'ScrollBar', 'ScrollView', 'Edit', 'Slide']
    .filter(function (k) { return typeof globalThis[k] === 'function'; });
var holders = [{ name: 'Scene', make: function () { return new Scene(); }, list: function (h) { return h.getChilds(); } }];
kinds.forEach(function (k) {
    holders.push({ name: k, make: function () { return new globalThis[k](); }, list: function (h) { return h.getNodes(); } });
});
holders.forEach(function (h) {
    var bad = [];
    try {
        var holder = h.make();
        if (h.list(holder).length !== 0) bad.push('not empty at start');
        var kids = kinds.map(function (k) { var c = new globalThis[k](); holder.addNode(c); return c; });
        holder.addNode(kids[0]);  // listed twice
        var listed = h.list(holder);
        if (!Array.isArray(listed) || listed.length !== kids.length + 1) bad.push('length ' + listed.length);
        listed.forEach(function (w, i) {
            var k = kinds[i % kinds.length], kid = kids[i % kinds.length];
            if (Object.getPrototypeOf(w) !== globalThis[k].prototype) bad.push(k + ' wrapped as ' + w.constructor.name);
            if (w === kid) bad.push(k + ' is the same object');
            w.setName('n' + i);
            if (kid.getName() !== 'n' + i) bad.push(k + ' wraps another native');
        });
        if (h.list(holder)[0] === h.list(holder)[0]) bad.push('objects reused between calls');
        holder.removeNode(kids[0]);
        if (h.list(holder).length !== kids.length - 1) bad.push('removeNode left ' + h.list(holder).length);
    } catch (e) {
        bad.push('threw ' + e);
    }
    log(h.name + ':' + (bad.length ? bad.join('; ') : 'ok'));
});
)JS";
    std::string out = scriptLogs(script);
    // Scene must be reported first, then Node, matching the order the holders are built in.
    EXPECT_EQ(out.rfind(" Scene:ok\n Node:ok\n", 0), 0u) << out;
    // Splits the log into lines so every holder's line can be checked to end in ":ok".
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) EXPECT_EQ(line.substr(line.size() - 3), ":ok") << line;
}
