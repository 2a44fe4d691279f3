// Every method of every script class called with unusual argument lists and on
// receivers of every class: the runtime reports errors as exceptions and never
// crashes, before the window exists and while frames are drawn with whatever
// state the calls left behind.
#include <gtest/gtest.h>

#include <csignal>

#include "tests/support/corvex_runner.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

// Every run makes the same calls, because random numbers come from a fixed seed. A third of
// `pick()` results are instances and the rest are odd values. Receivers are instances three times
// in four. Each method gets 40 calls with zero to five arguments. The log prints only whether more
// than 1000 calls were made and whether any threw, so exact counts need not be pinned. `INIT` is
// prepended by the test.
const char kFuzzScript[] = R"JS(
// Methods that would start a window loop or reach the network are left out.
var skip = { 'Game.run': 1, 'Game.init': 1, 'Game.initSize': 1, 'Http.get': 1, 'Http.post': 1,
             'SocketIO.connectIO': 1, 'SocketIO.initIO': 1 };
var names = ['Game', 'Window', 'Textrue', 'Resource', 'Scene', 'Node', 'Sprite', 'Label', 'ProgressBar',
             'ScrollBar', 'ScrollView', 'Http', 'Edit', 'SocketIO', 'Slide', 'Vec2', 'Vec4', 'Audio',
             'BulletPoint2Point', 'BulletSlider', 'BulletHinge', 'BulletConeTwist'];
var seed = 12345;
function random(n) { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; }

if (INIT) game.init();
var instances = [];
names.forEach(function (name) {
    var C = globalThis[name];
    if (typeof C !== 'function') return;
    for (var i = 0; i < 2; i++) {
        try { instances.push(name === 'Textrue' ? new C('missing.png') : new C()); } catch (e) {}
    }
});
var values = [undefined, null, true, 0, -1, 1e300, -1e300, NaN, Infinity, 2147483648, -2147483649, 0.5,
              '', 'x', '\u4e2d\u0000\ud83d\ude00', 'horizontal', 'vertical', {}, [], function () { throw new Error('cb'); },
              function () { return 1; }, Symbol('s'), { valueOf: function () { throw new Error('valueOf'); } }];
function pick() { return random(3) ? values[random(values.length)] : instances[random(instances.length)]; }

var calls = 0, threw = 0;
names.forEach(function (name) {
    var C = globalThis[name];
    if (typeof C !== 'function') return;
    Object.getOwnPropertyNames(C.prototype).forEach(function (method) {
        if (method === 'constructor' || skip[name + '.' + method]) return;
        var fn = C.prototype[method];
        if (typeof fn !== 'function') return;
        for (var round = 0; round < 40; round++) {
            var receiver = random(4) ? instances[random(instances.length)] : pick();
            var args = [];
            for (var a = random(6); a > 0; a--) args.push(pick());
            calls++;
            try { fn.apply(receiver, args); } catch (e) { threw++; }
        }
    });
});
log('calls ' + (calls > 1000) + ' threw ' + (threw > 0));

// Whatever state is left is updated and drawn for a few frames.
if (INIT) {
    var scene = new Scene();
    instances.forEach(function (o) { try { scene.addNode(o); } catch (e) {} });
    game.pushScene(scene);
    game.run();
}
log('survived');
)JS";

}  // namespace

// Runs once without and once with `game.init()`, each with its own Xvfb display.
// `ALSOFT_DRIVERS=null` selects OpenAL Soft's null backend, so no audio device is needed.
TEST(ScriptApiFuzz, OddCallsNeverCrashTheRuntime) {
    for (bool init : {false, true}) {
        XvfbServer xvfb;
        ASSERT_TRUE(xvfb.ok());
        TempDir dir;
        std::string project =
            writeMainOnlyProject(dir, std::string("var INIT = ") + (init ? "true" : "false") + ";\n" + kFuzzScript);
        ProcessOptions options;
        options.env["DISPLAY"] = xvfb.display();
        options.env["CORVEX_TEST_FRAMES"] = "20";
        options.env["ALSOFT_DRIVERS"] = "null";
        ProcessResult r = runCorvex({project}, options);
        // Labels any failure below with which of the two runs it came from.
        SCOPED_TRACE(init ? "after game.init()" : "before game.init()");
        EXPECT_FALSE(r.timedOut);
        // The runtime exits with code 1 here, as in the other runs. Up to 2000 characters of
        // stderr are shown on failure.
        EXPECT_EQ(r.exitCode, 1) << r.err.substr(0, 2000);
        // The leading space matches how each `log` line is printed. Reaching "survived" means the
        // frames drawn after the calls did not crash either.
        EXPECT_NE(r.out.find(" calls true threw true\n"), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find(" survived\n"), std::string::npos);
    }
}
