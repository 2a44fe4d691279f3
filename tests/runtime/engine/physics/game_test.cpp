// A running game: bodies and constraints set up from script are stepped by the
// frame loop, and the nodes' positions follow them.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "tests/support/corvex_runner.h"
#include "tests/support/x11_window.h"
#include "tests/support/xvfb.h"

using namespace testsupport;

namespace {

// A slider driven by its motor against its upper limit, a pendulum on a rope to
// the world and a hinged arm with a limit; every update logs their positions.
const char kScript[] = R"JS(
game.init();
var scene = new Scene();
function body(x, y, w, h, mass) {
    var n = new Node();
    n.setPosition(x, y); n.setSize(w, h); n.useBoxBody(); n.setMass(mass);
    scene.addNode(n);
    return n;
}
var rail = body(300, 100, 20, 20, 0), car = body(300, 100, 20, 20, 1);
var slider = new BulletSlider();
slider.setData(rail, 0, 0, car, 0, 0, true);
slider.setLowerLinLimit(-30); slider.setUpperLinLimit(40);
slider.setPoweredLinMotor(true); slider.setTargetLinMotorVelocity(50); slider.setMaxLinMotorForce(200);
scene.addSliderConstraint(slider);

var bob = body(590, 200, 20, 20, 1);
bob.setSpeed(40, 0);
var rope = new BulletPoint2Point();
rope.setData(bob, 0, -100);
scene.addPointConstraint(rope);

var anchor = body(100, 300, 20, 20, 0), arm = body(100, 380, 20, 20, 1);
arm.setCentralImpulse(60, 0);
var hinge = new BulletHinge();
hinge.setData(anchor, 0, 40, arm, 0, -40);
hinge.setLimit(-0.3, 0.3);
scene.addHingeConstraint(hinge);
scene.addHingeConstraint(hinge);

var updates = 0;
scene.upDate(function () {
    updates++;
    var c = car.getPosition(), b = bob.getPosition(), a = arm.getPosition();
    log('u ' + updates + ' ' + [c.x, c.y, b.x, b.y, a.x, a.y].join(' '));
});
game.pushScene(scene);
game.run();
)JS";

}  // namespace

TEST(PhysicsGame, ConstraintsFromScriptHoldInTheFrameLoop) {
    XvfbServer xvfb;
    ASSERT_TRUE(xvfb.ok());
    TempDir dir;
    std::string project = writeMainOnlyProject(dir, kScript);
    ProcessOptions options;
    options.env["DISPLAY"] = xvfb.display();
    Process game({corvexBinary(), project}, options);
    X11Client x(xvfb.display());
    ASSERT_TRUE(x.ok());
    unsigned long window = x.waitForWindow(game);
    ASSERT_NE(window, 0ul) << game.wait().err;

    const int kUpdates = 90;
    ASSERT_TRUE(waitUntil(
        [&] {
            game.pollOutput(10);
            return game.outSoFar().find(" u " + std::to_string(kUpdates) + " ") != std::string::npos;
        },
        std::chrono::seconds(30)))
        << game.outSoFar() << game.errSoFar();
    x.requestClose(window);
    ProcessResult r = game.wait();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.err.find("constraint skipped"), std::string::npos) << r.err;

    std::istringstream lines(r.out);
    std::string line;
    int seen = 0;
    double widestArm = 0, carX = 0;
    while (std::getline(lines, line)) {
        if (line.rfind(" u ", 0) != 0) continue;
        std::istringstream in(line.substr(3));
        int n;
        double cx, cy, bx, by, ax, ay;
        ASSERT_TRUE(in >> n >> cx >> cy >> bx >> by >> ax >> ay) << line;
        ++seen;
        if (n < 3) continue;  // bodies are made at the first update
        // Positions arrive as integers: allow a unit or two.
        EXPECT_NEAR(cy, 100, 1.5) << line;
        EXPECT_GE(cx, 300 - 31) << line;
        EXPECT_LE(cx, 300 + 42) << line;
        EXPECT_NEAR(std::hypot(bx + 10 - 600, by + 10 - 110), 100, 3) << line;
        widestArm = std::max(widestArm, std::fabs(std::atan2(ax + 10 - 110, ay + 10 - 350)));
        carX = cx;
    }
    EXPECT_GE(seen, kUpdates);
    EXPECT_GT(carX, 300 + 30);  // the motor drove it to the upper limit
    EXPECT_LT(widestArm, 0.45);
    EXPECT_GT(widestArm, 0.15);
}
