// Real pointer and keyboard input through xdotool on a game window: sprite
// clicks and long clicks, dragging scroll-bar and slider thumbs, scrolling a
// scroll view by wheel and by dragging its content, typing into edit boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/runtime/engine/widgets/widget_game.h"

using namespace widgettest;
using scenetest::describe;
using scenetest::near;
using scenetest::WindowPixels;

namespace {

// Every widget at a fixed place in a 400 x 300 window; state changes are logged
// as "name=value" once per change.
std::string widgetScript() {
    return std::string("var FONT = '") + kFont + "';\n" + R"JS(
game.initSize(400, 300);
var scene = new Scene();
scene.setColor(0, 0, 0, 1);

var sprite = new Sprite();
sprite.setPosition(10, 10); sprite.setSize(60, 60); sprite.setColor(1, 0, 0, 1);
sprite.click(function (b, x, y, tag) { log('click ' + b + ' ' + Math.round(x) + ' ' + Math.round(y) + ' ' + tag); });
sprite.longClick(function (b) { log('long ' + b); });
scene.addNode(sprite);

var view = new ScrollView();
view.setPosition(100, 10); view.setSize(150, 100); view.setContentSize(150, 400);
var content = new Node();
content.setSize(150, 400); content.setColor(0.3, 0.3, 0.3, 1);
view.addNode(content);
scene.addNode(view);

var bar = new ScrollBar();
bar.setPosition(370, 10); bar.setSize(20, 200); bar.setMax(4); bar.setBarColor(1, 0, 0);
scene.addNode(bar);

var slide = new Slide();
slide.setPosition(10, 260); slide.setSize(200, 20); slide.setMax(10); slide.setBarColor(0, 0, 1);
slide.valueChange(function (v) { log('slide ' + v.toFixed(2)); });
scene.addNode(slide);

var edits = [new Edit(), new Edit()];
edits.forEach(function (e, i) {
  e.setPosition(10, 120 + 40 * i); e.setSize(80, 30); e.setFont(FONT, 16); e.setPadding(4);
  scene.addNode(e);
});

scene.onPress(function () { log('press'); });
scene.onRelease(function () { log('release'); });
var last = {};
function report(name, value) {
  if (last[name] !== value) { last[name] = value; log(name + '=' + value); }
}
var frames = 0;
scene.upDate(function () {
  report('bar', bar.getValue().toFixed(2));
  report('off', String(view.getOffsetY()));
  report('e1', edits[0].getText());
  report('e2', edits[1].getText());
  if (++frames == 3) log('ready');
});
game.pushScene(scene);
game.run();
)JS";
}

class WidgetInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(game.start(widgetScript())); }

    // Presses the left button at (x, y) and waits until the game has taken the press.
    void pressAt(int x, int y) {
        ASSERT_EQ(game.moveTo(x, y), 0);
        int before = game.logged("press");
        ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
        ASSERT_TRUE(game.waitForLog("press", before + 1));
    }
    void releaseButton() {
        int before = game.logged("release");
        ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
        ASSERT_TRUE(game.waitForLog("release", before + 1));
    }
    // Values logged under the name, in order.
    std::vector<std::string> values(const std::string& name) {
        std::vector<std::string> out;
        for (const std::string& line : game.logLines())
            if (line.compare(0, name.size() + 1, name + "=") == 0) out.push_back(line.substr(name.size() + 1));
        return out;
    }

    WidgetGame game;
};

}  // namespace

TEST_F(WidgetInput, SpriteTellsClicksFromLongClicksForBothButtons) {
    ASSERT_EQ(game.moveTo(40, 30), 0);
    const struct {
        std::vector<std::string> press;  // xdotool arguments
        const char* expected;
    } cases[] = {
        {{"click", "1"}, "click 0 40 30 undefined"},
        {{"mousedown", "1", "sleep", "0.2", "mouseup", "1"}, "click 0 40 30 undefined"},
        {{"mousedown", "1", "sleep", "0.9", "mouseup", "1"}, "long 0"},
        {{"click", "3"}, "click 1 40 30 undefined"},
        {{"mousedown", "3", "sleep", "0.9", "mouseup", "3"}, "long 1"},
    };
    for (const auto& c : cases) {
        int before = game.logged(c.expected);
        ASSERT_EQ(game.xdotool(c.press), 0);
        EXPECT_TRUE(game.waitForLog(c.expected, before + 1)) << c.expected << "\n" << game.out();
    }
    testsupport::ProcessResult r = game.close();
    // The release of a left press on the sprite is traced only under CORVEX_TRACE.
    EXPECT_EQ(r.out.find("onRelease"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("long 0\n click 0"), std::string::npos);  // a long press is no click as well
}

TEST_F(WidgetInput, DraggingThumbsMovesValuesByThePointersTravel) {
    // Scroll bar: max 4 on a 200-high track; 50 units down is 50 * 4 / 200 = 1.
    pressAt(380, 30);
    ASSERT_EQ(game.moveTo(380, 80), 0);
    EXPECT_TRUE(game.waitForValue("bar=", "1.00")) << game.out();
    WindowPixels p = game.waitForPixels([](const WindowPixels& w) { return near(w.at(380, 90), {255, 0, 0}, 8); });
    EXPECT_TRUE(near(p.at(380, 90), {255, 0, 0}, 8)) << describe(p.at(380, 90));
    EXPECT_TRUE(near(p.at(380, 40), {255, 255, 255}, 8)) << describe(p.at(380, 40));
    // Past the track's end the value keeps growing; the thumb stops at the end.
    ASSERT_EQ(game.moveTo(380, 290), 0);
    EXPECT_TRUE(game.waitForValue("bar=", "5.20")) << game.out();
    p = game.waitForPixels([](const WindowPixels& w) { return near(w.at(380, 200), {255, 0, 0}, 8); });
    EXPECT_TRUE(near(p.at(380, 200), {255, 0, 0}, 8)) << describe(p.at(380, 200));
    releaseButton();
    // Released: moving no longer drags.
    ASSERT_EQ(game.moveTo(380, 20), 0);

    // Slider: max 10 on 200 wide; 18 units right is 0.9 each step.
    pressAt(15, 270);
    ASSERT_EQ(game.moveTo(33, 270), 0);
    ASSERT_TRUE(game.waitForLog("slide 0.90")) << game.out();
    ASSERT_EQ(game.moveTo(51, 270), 0);
    ASSERT_TRUE(game.waitForLog("slide 1.80")) << game.out();
    releaseButton();
    ASSERT_EQ(game.moveTo(150, 270), 0);
    ASSERT_EQ(game.moveTo(120, 200), 0);
    ASSERT_TRUE(game.waitForValue("bar=", "5.20"));
    // The thumb sits at (200 - 20) * 0.18 = 32.4 from the track's start.
    p = game.waitForPixels([](const WindowPixels& w) { return near(w.at(52, 270), {0, 0, 255}, 8); });
    EXPECT_TRUE(near(p.at(52, 270), {0, 0, 255}, 8)) << describe(p.at(52, 270));
    EXPECT_TRUE(near(p.at(20, 270), {255, 255, 255}, 8)) << describe(p.at(20, 270));

    testsupport::ProcessResult r = game.close();
    std::vector<std::string> slides;
    for (const std::string& line : {std::string(" slide ")})
        for (size_t at = r.out.find(line); at != std::string::npos; at = r.out.find(line, at + 1))
            slides.push_back(r.out.substr(at + line.size(), 4));
    EXPECT_EQ(slides, (std::vector<std::string>{"0.90", "1.80"}));  // once per change
    // The scroll bar's move trace is for CORVEX_TRACE only.
    EXPECT_EQ(r.out.find("move isPress\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("move x="), std::string::npos);
}

TEST_F(WidgetInput, ScrollViewScrollsByWheelAndDragWithinItsLimits) {
    ASSERT_EQ(game.moveTo(150, 50), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(game.xdotool({"click", "5"}), 0);  // wheel down
    ASSERT_TRUE(game.waitForValue("off=", "3")) << game.out();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(game.xdotool({"click", "4"}), 0);  // wheel up, past the top
    ASSERT_TRUE(game.waitForValue("off=", "0")) << game.out();
    // Up to 3 one step at a time, then back to 0 and no further (updates may see two steps at once).
    std::vector<std::string> offsets = values("off");
    std::vector<int> seen;
    for (const std::string& v : offsets) seen.push_back(std::stoi(v));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(*std::max_element(seen.begin(), seen.end()), 3) << ::testing::PrintToString(offsets);
    EXPECT_EQ(*std::min_element(seen.begin(), seen.end()), 0) << ::testing::PrintToString(offsets);
    EXPECT_EQ(seen.back(), 0);

    // Dragging the content up scrolls down by the pointer's travel.
    pressAt(150, 90);
    ASSERT_EQ(game.moveTo(150, 40), 0);
    ASSERT_TRUE(game.waitForValue("off=", "50")) << game.out();
    // Back down past the top: held at 0.
    ASSERT_EQ(game.moveTo(150, 105), 0);
    ASSERT_TRUE(game.waitForValue("off=", "0")) << game.out();
    releaseButton();
    // Far up, four times: held at content - view = 300.
    for (int i = 0; i < 4; ++i) {
        pressAt(150, 105);
        ASSERT_EQ(game.moveTo(150, 12), 0);
        ASSERT_TRUE(game.waitForValue("off=", std::to_string(std::min(93 * (i + 1), 300)))) << game.out();
        releaseButton();
    }
    // The content moved with the offset: the vertical bar's thumb sits at the bottom of its track.
    WindowPixels p = game.waitForPixels([](const WindowPixels& w) { return near(w.at(240, 100), {255, 0, 0}, 8); });
    EXPECT_TRUE(near(p.at(240, 100), {255, 0, 0}, 8)) << describe(p.at(240, 100));
    EXPECT_TRUE(near(p.at(240, 20), {255, 255, 255}, 8)) << describe(p.at(240, 20));
}

TEST_F(WidgetInput, EditBoxesTakeFocusByClickAndTypedText) {
    ASSERT_EQ(game.xdotool({"windowfocus", "--sync", std::to_string(game.window())}), 0);
    testsupport::X11Client keyboard(game.display());
    ASSERT_TRUE(keyboard.bindKeysyms({0x1004e2d, 0x101f600}));  // 中 and 😀 as Unicode keysyms
    // Typing with no focused edit box changes nothing.
    ASSERT_EQ(game.xdotool({"type", "q"}), 0);
    pressAt(50, 135);
    releaseButton();
    ASSERT_EQ(game.xdotool({"type", "ab"}), 0);
    ASSERT_TRUE(game.waitForValue("e1=", "ab")) << game.out();
    ASSERT_EQ(game.xdotool({"type", "--delay", "500", "中"}), 0);
    ASSERT_TRUE(game.waitForValue("e1=", "ab中")) << game.out();
    ASSERT_EQ(game.xdotool({"type", "--delay", "500", "😀"}), 0);
    ASSERT_TRUE(game.waitForValue("e1=", "ab中😀")) << game.out();
    ASSERT_EQ(game.xdotool({"key", "BackSpace"}), 0);
    ASSERT_TRUE(game.waitForValue("e1=", "ab中")) << game.out();

    // Dark text drawn on the white box.
    WindowPixels p = game.grab();
    int dark = 0;
    for (int y = 120; y < 150; ++y)
        for (int x = 10; x < 90; ++x) dark += p.at(x, y).r < 100;
    EXPECT_GT(dark, 40);

    pressAt(50, 175);
    releaseButton();
    ASSERT_EQ(game.xdotool({"type", "x"}), 0);
    ASSERT_TRUE(game.waitForValue("e2=", "x")) << game.out();
    EXPECT_EQ(game.lastWithPrefix("e1="), "ab中");
    testsupport::ProcessResult r = game.close();
    // Typed text and keys are not echoed on standard output unless tracing is asked for.
    EXPECT_EQ(r.out.find("Backspace pressed"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("codepoint="), std::string::npos) << r.out;
    EXPECT_EQ(values("e1").front(), "");
}
