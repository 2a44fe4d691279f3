// What scenes and nodes put on the screen: a real game window on a private X
// server, read back pixel by pixel once the script reports that it has drawn.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/runtime/engine/scene/game_under_x.h"

using namespace scenetest;
using testsupport::fixturesDir;

namespace {

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255},
    kYellow{255, 255, 0};

struct Probe {
    int x, y;  // window pixel
    Rgb expected;
    const char* what;
};

bool allMatch(const WindowPixels& p, const std::vector<Probe>& probes) {
    for (const Probe& probe : probes)
        if (!near(p.at(probe.x, probe.y), probe.expected)) return false;
    return true;
}

void expectProbes(const WindowPixels& p, const std::vector<Probe>& probes, const std::string& context) {
    ASSERT_FALSE(p.empty()) << context << ": no snapshot";
    for (const Probe& probe : probes)
        EXPECT_PRED2([](const Rgb& a, const Rgb& e) { return near(a, e); }, p.at(probe.x, probe.y), probe.expected)
            << context << ": " << probe.what << " at (" << probe.x << ", " << probe.y << ") is "
            << describe(p.at(probe.x, probe.y)) << ", expected " << describe(probe.expected);
}

// The script builds scene `s` (800 x 600, window equal) after this prelude; the
// epilogue pushes it and logs "ready" after a few updates.
const char kPrelude[] = "game.init();\nvar s = new Scene();\n";
const char kEpilogue[] =
    "var frames = 0;\n"
    "s.upDate(function () { if (++frames === 3) log('ready'); });\n"
    "game.pushScene(s);\n"
    "game.run();\n";

struct PixelCase {
    const char* name;
    std::string body;
    std::vector<Probe> probes;
};

// A case shows as its name: test listings stay the same from run to run.
void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

std::string fixtureImage() {
    return fixturesDir() + "/images/icon_2x3.png";
}

std::vector<PixelCase> pixelCases() {
    // The fixture image is 2 x 3 texels: red, green at alpha 128 / blue, white /
    // (16, 32, 48) at alpha 64, black. Stretched over 800 x 600 each texel is a
    // 400 x 200 cell; the probes sit at cell centres.
    std::string image = "new Textrue('" + fixtureImage() + "')";
    return {
        {"EmptySceneIsWhite",
         "",
         {{0, 0, kWhite, "top-left"}, {400, 300, kWhite, "centre"}, {799, 599, kWhite, "bottom-right"}}},
        {"SceneColour", "s.setColor(0, 0, 1);\n", {{10, 10, kBlue, "corner"}, {400, 300, kBlue, "centre"}}},
        {"TexturedBackgroundShowsTheImageOverTheWindow",
         "s.setBg(" + image + ");\n",
         {{200, 100, kRed, "red texel"},
          {600, 100, {0, 128, 0}, "half-transparent green texel over the cleared frame"},
          {200, 300, kBlue, "blue texel"},
          {600, 300, kWhite, "white texel"},
          {200, 500, {4, 8, 12}, "dark texel at alpha 64"},
          {600, 500, kBlack, "black texel"}}},
        {"SceneColourTintsTheBackground",
         "s.setBg(" + image + ");\ns.setColor(1, 0, 0, 0.5);\n",
         {{200, 100, {128, 0, 0}, "red texel"},
          {200, 300, kBlack, "blue texel tinted red"},
          {600, 300, {128, 0, 0}, "white texel"}}},
        {"MissingBackgroundLeavesThePlainColour",
         "s.setColor(0, 1, 0);\ns.setBg(new Textrue('/nonexistent/none.png'));\n",
         {{200, 100, kGreen, "top-left cell"}, {600, 500, kGreen, "bottom-right cell"}}},
        {"NodeColourAndRotationAboutItsCentre",
         "var n = new Node(); n.setPosition(100, 100); n.setSize(200, 100); n.setColor(0, 1, 0); s.addNode(n);\n"
         // A 200 x 20 bar turned upright about its centre (400, 210).
         "var r = new Node(); r.setPosition(300, 200); r.setSize(200, 20); r.setColor(0, 0, 1); r.setRotate(90);\n"
         "s.addNode(r);\n"
         // A bar through (600, 450) turned 45 degrees clockwise on screen.
         "var d = new Node(); d.setPosition(500, 445); d.setSize(200, 10); d.setColor(1, 0, 0); d.setRotate(45);\n"
         "s.addNode(d);\n",
         {{200, 150, kGreen, "inside the node"},
          {95, 150, kWhite, "left of the node"},
          {305, 150, kWhite, "right of the node"},
          {200, 205, kWhite, "below the node"},
          {400, 130, kBlue, "upper end of the upright bar"},
          {400, 290, kBlue, "lower end of the upright bar"},
          {320, 210, kWhite, "where the unrotated bar's left end would be"},
          {480, 210, kWhite, "where the unrotated bar's right end would be"},
          {550, 400, kRed, "upper-left end of the clockwise bar"},
          {650, 500, kRed, "lower-right end of the clockwise bar"},
          {650, 400, kWhite, "where a counter-clockwise bar would be"},
          {550, 500, kWhite, "where a counter-clockwise bar would be"}}},
        {"ChildClippedToParentAndGrandchildToChild",
         // Parent (100, 300, 200, 200); the child reaches past its right and bottom
         // edges and is cut to (250, 450, 50, 50); the grandchild, far larger, is
         // cut to what is left of the child. A second child sticks out to the left.
         "var p = new Node(); p.setPosition(100, 300); p.setSize(200, 200); p.setColor(1, 0, 0); s.addNode(p);\n"
         "var c = new Node(); c.setPosition(150, 150); c.setSize(200, 200); c.setColor(0, 0, 1); p.addNode(c);\n"
         "var g = new Node(); g.setPosition(10, 10); g.setSize(300, 300); g.setColor(0, 1, 0); c.addNode(g);\n"
         "var l = new Node(); l.setPosition(-50, 20); l.setSize(100, 30); l.setColor(1, 1, 0); p.addNode(l);\n",
         {{150, 350, kRed, "parent"},
          {255, 475, kBlue, "child inside the parent"},
          {280, 480, kGreen, "grandchild inside the child's clip"},
          {295, 495, kGreen, "grandchild at the clip's far corner"},
          {320, 480, kWhite, "child past the parent's right edge"},
          {255, 520, kWhite, "child past the parent's bottom edge"},
          {330, 530, kWhite, "grandchild past the parent"},
          {125, 335, kYellow, "left child inside the parent"},
          {75, 335, kWhite, "left child past the parent's left edge"}}},
        {"HiddenParentHidesItsChildrenButUpdatesThem",
         "var h = new Node(); h.setPosition(100, 100); h.setSize(200, 200); h.setColor(1, 0, 0); s.addNode(h);\n"
         "var hc = new Node(); hc.setPosition(10, 10); hc.setSize(50, 50); hc.setColor(0, 0, 1); h.addNode(hc);\n"
         "h.setHide(true);\n"
         "var childUpdates = 0;\n"
         "hc.upDate(function () { if (++childUpdates === 3) log('hidden child updated'); });\n"
         "var v = new Node(); v.setPosition(400, 100); v.setSize(200, 200); v.setColor(1, 0, 0); s.addNode(v);\n"
         "var vc = new Node(); vc.setPosition(10, 10); vc.setSize(50, 50); vc.setColor(0, 0, 1); v.addNode(vc);\n",
         {{150, 150, kWhite, "hidden parent"},
          {130, 130, kWhite, "child of the hidden parent"},
          {550, 250, kRed, "visible parent"},
          {430, 130, kBlue, "child of the visible parent"}}},
        {"NodeListedTwiceIsDrawnTwice",
         // Half-transparent black over white: 128 once, 64 twice.
         "var a = new Node(); a.setPosition(100, 100); a.setSize(100, 100); a.setColor(0, 0, 0, 0.5);\n"
         "s.addNode(a); s.addNode(a);\n"
         "var b = new Node(); b.setPosition(300, 100); b.setSize(100, 100); b.setColor(0, 0, 0, 0.5); s.addNode(b);\n"
         // A node both at top level and as a child: drawn in its parent's frame both times.
         "var q = new Node(); q.setPosition(500, 100); q.setSize(200, 200); q.setColor(1, 1, 1, 0); s.addNode(q);\n"
         "var c2 = new Node(); c2.setSize(100, 100); c2.setColor(0, 0, 0, 0.5); q.addNode(c2); s.addNode(c2);\n",
         {{150, 150, {64, 64, 64}, "node listed twice"},
          {350, 150, {128, 128, 128}, "node listed once"},
          {550, 150, {64, 64, 64}, "node at top level and as a child"},
          {650, 250, kWhite, "transparent parent"}}},
    };
}

class ScenePixels : public ::testing::TestWithParam<PixelCase> {};

}  // namespace

TEST_P(ScenePixels, DrawsWhatTheScriptBuilt) {
    const PixelCase& c = GetParam();
    GameUnderX game;
    ASSERT_TRUE(game.start(std::string(kPrelude) + c.body + kEpilogue));
    if (std::string(c.name) == "HiddenParentHidesItsChildrenButUpdatesThem") {
        EXPECT_TRUE(game.waitForLog("hidden child updated")) << game.out();
    }
    WindowPixels p = game.waitForPixels([&](const WindowPixels& shot) { return allMatch(shot, c.probes); });
    EXPECT_EQ(p.width(), 800);
    EXPECT_EQ(p.height(), 600);
    expectProbes(p, c.probes, c.name);
    testsupport::ProcessResult r = game.close();
    EXPECT_EQ(r.exitCode, 1) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Scene, ScenePixels, ::testing::ValuesIn(pixelCases()),
                         [](const ::testing::TestParamInfo<PixelCase>& info) { return info.param.name; });

// Design 400 x 300 in a window resized to 800 x 600: everything, scissor boxes
// included, is scaled by two.
TEST(ScenePixelsScaled, ClipBoxesFollowTheWindowSize) {
    GameUnderX game;
    ASSERT_TRUE(game.start(
        "game.initSize(400, 300);\nvar s = new Scene();\n"
        "var p = new Node(); p.setPosition(50, 50); p.setSize(100, 100); p.setColor(1, 0, 0); s.addNode(p);\n"
        "var c = new Node(); c.setPosition(50, 50); c.setSize(100, 100); c.setColor(0, 0, 1); p.addNode(c);\n" +
        std::string(kEpilogue)));
    ASSERT_EQ(game.xdotool({"windowsize", std::to_string(game.window()), "800", "600"}), 0);
    const std::vector<Probe> probes = {
        {150, 150, kRed, "parent (design 75, 75)"},
        {250, 250, kBlue, "child inside the parent (design 125, 125)"},
        {350, 250, kWhite, "child past the parent's right edge (design 175, 125)"},
        {250, 350, kWhite, "child past the parent's bottom edge (design 125, 175)"},
        {799, 599, kWhite, "far corner"},
    };
    WindowPixels p =
        game.waitForPixels([&](const WindowPixels& shot) { return shot.width() == 800 && allMatch(shot, probes); });
    EXPECT_EQ(p.width(), 800);
    EXPECT_EQ(p.height(), 600);
    expectProbes(p, probes, "scaled");
    game.close();
}

// The scene stack driven one step per key press: replaceScene moves a scene
// already on the stack to the top, popScene on an empty stack does nothing.
TEST(SceneStack, ReplacePopAndEmptyStack) {
    GameUnderX game;
    ASSERT_TRUE(game.start(R"JS(
game.init();
var A = new Scene(); A.setColor(1, 0, 0);
var B = new Scene(); B.setColor(0, 0, 1);
var steps = [
    function () { game.replaceScene(A); },                                        // [B] -> [B, A]
    function () { game.popScene(); },                                             // [B]
    function () { game.popScene(); },                                             // []
    function () { game.popScene(); },                                             // still []
    function () { game.pushScene(A); game.pushScene(B); game.replaceScene(A); },  // [A, B] -> [B, A]
    function () { game.popScene(); },                                             // [B]
    function () { game.popScene(); },                                             // []
];
var step = 0;
game.setKeyCallBack(function (key, action) {
    if (action !== 1 || step >= steps.length) return;
    steps[step]();
    log('step ' + step++);
});
var frames = 0;
B.upDate(function () { if (++frames === 3) log('ready'); });
game.pushScene(B);
game.run();
)JS"));
    ASSERT_EQ(game.xdotool({"windowfocus", "--sync", std::to_string(game.window())}), 0);
    const Rgb expected[] = {kRed, kBlue, kBlack, kBlack, kRed, kBlue, kBlack};
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(game.xdotool({"key", "n"}), 0);
        ASSERT_TRUE(game.waitForLog("step " + std::to_string(i))) << game.out();
        WindowPixels p = game.waitForPixels([&](const WindowPixels& shot) {
            return near(shot.at(400, 300), expected[i]) && near(shot.at(5, 5), expected[i]);
        });
        expectProbes(p, {{400, 300, expected[i], "centre"}}, "after step " + std::to_string(i));
    }
    testsupport::ProcessResult r = game.close();
    EXPECT_EQ(r.exitCode, 1) << r.err;
}

// setFPS(0) keeps the rate set before; setFPS after run has started changes nothing.
TEST(SceneStack, FrameRateIsFixedWhenRunStarts) {
    GameUnderX game;
    ASSERT_TRUE(game.start(R"JS(
game.setFPS(20);
game.setFPS(0);
game.init();
var s = new Scene();
var times = [];
s.upDate(function (dt) {
    if (times.length === 0) game.setFPS(1000);
    times.push(dt);
    if (times.length === 6) {
        // At 20 per second an update may come up to a quarter interval early, after one as late: never sooner than
        // half an interval; at 1000 per second it would come after a millisecond.
        log('slowest ' + (Math.min.apply(null, times.slice(1)) >= 0.024));
        log('ready');
    }
});
game.pushScene(s);
game.run();
)JS"));
    EXPECT_EQ(game.logged("slowest true"), 1) << game.out();
    game.close();
}
