// What the widgets draw, read back from a real game window: label text in its
// colour and clipped to its rectangle, multi-line layout, a sprite's texture,
// progress-bar fills and the thumbs of scroll bars and sliders, also of
// widgets nested in other nodes; a scene of clip boxes compared pixel for
// pixel with a stored picture.
#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/runtime/engine/widgets/widget_game.h"

using namespace widgettest;
using scenetest::describe;
using scenetest::near;
using scenetest::Rgb;
using scenetest::WindowPixels;

namespace {

const Rgb kYellow{255, 255, 0}, kGreen{0, 255, 0}, kGrey{128, 128, 128}, kRed{255, 0, 0}, kBlue{0, 0, 255},
    kWhite{255, 255, 255}, kBlack{0, 0, 0};

bool yellowish(const Rgb& c) {
    return c.r > 150 && c.g > 150 && c.b < 80;
}

// Rows (from y0 to y1) holding a yellowish pixel between x0 and x1, grouped
// into runs of adjacent rows: each run's first row.
std::vector<int> yellowBands(const WindowPixels& p, int x0, int x1, int y0, int y1) {
    std::vector<int> starts;
    bool inBand = false;
    for (int y = y0; y <= y1; ++y) {
        bool lit = false;
        for (int x = x0; x <= x1 && !lit; ++x) lit = yellowish(p.at(x, y));
        if (lit && !inBand) starts.push_back(y);
        inBand = lit;
    }
    return starts;
}

int countYellow(const WindowPixels& p, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += yellowish(p.at(x, y));
    return n;
}

}  // namespace

TEST(WidgetPixels, WidgetsDrawWhereAndHowTheirStateSays) {
    WidgetGame game;
    std::string data = game.dataPath();
    std::filesystem::create_directories(data);
    std::filesystem::copy_file(testsupport::fixturesDir() + "/images/icon_2x3.png", data + "icon.png");
    ASSERT_TRUE(game.start(std::string("var FONT = '") + kFont + "';\n" + R"JS(
game.initSize(400, 300);
var scene = new Scene();
scene.setColor(0, 0, 0, 1);

// One line, wider than its label: cut at the label's right edge.
var a = new Label();
a.setPosition(10, 10); a.setSize(150, 40); a.setColor(0, 0, 0.5, 1);
a.setFont(FONT, 24); a.setTextColor(1, 1, 0); a.setText('HHHHHHHHHHHH');
scene.addNode(a);

// Three lines.
var b = new Label();
b.setPosition(200, 10); b.setSize(150, 120); b.setColor(0, 0, 0, 1);
b.setFont(FONT, 20); b.setTextColor(1, 1, 0, 1); b.setText('H\nH\nH');
scene.addNode(b);

var s = new Sprite();
s.setPosition(10, 200); s.setSize(40, 60);
s.setTexture(game.getResource().getTexture('icon.png'));
scene.addNode(s);

[[150, 25], [180, 100], [210, 150], [240, -50]].forEach(function (row) {
  var p = new ProgressBar();
  p.setPosition(100, row[0]); p.setSize(200, 20);
  p.setBgColor(0.5, 0.5, 0.5); p.setColor(0, 1, 0, 1); p.setValue(row[1]);
  scene.addNode(p);
});

var bar = new ScrollBar();
bar.setPosition(320, 150); bar.setSize(20, 100); bar.setMax(4); bar.setValue(2); bar.setBarColor(1, 0, 0);
scene.addNode(bar);

var slide = new Slide();
slide.setPosition(200, 265); slide.setSize(100, 20); slide.setMax(10); slide.setValue(5); slide.setBarColor(0, 0, 1);
scene.addNode(slide);

// A font that is not there: reported once, not at every glyph of every frame.
var missing = new Label();
missing.setPosition(380, 280); missing.setSize(10, 10); missing.setFont('missing.ttf', 12); missing.setText('abc');
scene.addNode(missing);

var frames = 0;
scene.upDate(function () {
  ++frames;
  if (frames == 3) log('ready');
  if (frames == 40) log('frames40');
});
game.pushScene(scene);
game.run();
)JS"));

    bool drawn = false;
    WindowPixels p = game.waitForPixels(
        [](const WindowPixels& w) { return near(w.at(145, 160), kGreen, 8) && near(w.at(330, 200), kRed, 8); }, &drawn);
    ASSERT_TRUE(drawn) << describe(p.at(145, 160)) << " " << describe(p.at(330, 200));

    // The one-line label: yellow text inside its rectangle, nothing past its right edge.
    EXPECT_GT(countYellow(p, 10, 159, 10, 49), 100);
    EXPECT_EQ(countYellow(p, 161, 199, 0, 60), 0);
    EXPECT_TRUE(near(p.at(12, 12), {0, 0, 128}, 8)) << describe(p.at(12, 12));
    bool pureYellow = false;
    for (int y = 10; y < 50 && !pureYellow; ++y)
        for (int x = 10; x < 160 && !pureYellow; ++x) pureYellow = near(p.at(x, y), kYellow, 8);
    EXPECT_TRUE(pureYellow);

    // Three lines, each 20 * 0.8 + 10 = 26 below the one before.
    std::vector<int> bands = yellowBands(p, 200, 349, 10, 129);
    ASSERT_EQ(bands.size(), 3u);
    EXPECT_NEAR(bands[1] - bands[0], 26, 1);
    EXPECT_NEAR(bands[2] - bands[1], 26, 1);
    EXPECT_NEAR(bands[0], 10 + 5 + 16 - 15, 2);  // top + 5 + ascent-ish minus cap height

    // The texture: 2 x 3 texels stretched over 40 x 60 (filtered linearly, so near the texel centres).
    EXPECT_TRUE(near(p.at(20, 210), kRed, 24)) << describe(p.at(20, 210));
    EXPECT_TRUE(near(p.at(20, 230), kBlue, 24)) << describe(p.at(20, 230));
    EXPECT_TRUE(near(p.at(40, 230), kWhite, 24)) << describe(p.at(40, 230));

    // A negative value fills nothing: no fill left of the bar, the background untouched.
    EXPECT_TRUE(near(p.at(75, 250), kBlack, 8)) << describe(p.at(75, 250));
    EXPECT_TRUE(near(p.at(105, 250), kGrey, 8)) << describe(p.at(105, 250));

    // Fills of 25 %, 100 % and 150 % over 200-wide grey backgrounds.
    EXPECT_TRUE(near(p.at(145, 160), kGreen, 8));
    EXPECT_TRUE(near(p.at(155, 160), kGrey, 8)) << describe(p.at(155, 160));
    EXPECT_TRUE(near(p.at(295, 160), kGrey, 8));
    EXPECT_TRUE(near(p.at(295, 190), kGreen, 8)) << describe(p.at(295, 190));
    EXPECT_TRUE(near(p.at(295, 220), kGreen, 8)) << describe(p.at(295, 220));
    EXPECT_TRUE(near(p.at(305, 220), kBlack, 8)) << describe(p.at(305, 220));

    // Scroll bar: max 4 on a 100-high track gives a 25-high thumb; value 2 puts it 37.5 down.
    EXPECT_TRUE(near(p.at(330, 200), kRed, 8));
    EXPECT_TRUE(near(p.at(330, 184), kWhite, 8)) << describe(p.at(330, 184));
    EXPECT_TRUE(near(p.at(330, 216), kWhite, 8)) << describe(p.at(330, 216));

    // Slider: a 20 x 20 thumb halfway along the 80 it can travel.
    EXPECT_TRUE(near(p.at(250, 275), kBlue, 8)) << describe(p.at(250, 275));
    EXPECT_TRUE(near(p.at(236, 275), kWhite, 8)) << describe(p.at(236, 275));
    EXPECT_TRUE(near(p.at(264, 275), kWhite, 8)) << describe(p.at(264, 275));

    ASSERT_TRUE(game.waitForLog("frames40"));
    testsupport::ProcessResult r = game.close();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    size_t reports = 0;
    for (size_t at = r.out.find("ERROR::FREETYPE: Failed to load font"); at != std::string::npos;
         at = r.out.find("ERROR::FREETYPE: Failed to load font", at + 1))
        ++reports;
    EXPECT_EQ(reports, 1u);
}

namespace {

int countDark(const WindowPixels& p, int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) n += p.at(x, y).r < 90 && p.at(x, y).g < 90;
    return n;
}

}  // namespace

// Clip boxes nest: a label's or an edit box's text stays inside every ancestor's box, not only its own.
TEST(WidgetPixels, TextStaysInsideEveryAncestorsBox) {
    WidgetGame game;
    ASSERT_TRUE(game.start(std::string("var FONT = '") + kFont + "';\n" + R"JS(
game.initSize(400, 300);
var scene = new Scene();
scene.setColor(0.75, 0.75, 0.75, 1);
function label(parent, x, y, text) {
  var l = new Label();
  l.setPosition(x, y); l.setSize(180, 60); l.setColor(0, 0, 0, 0);
  l.setFont(FONT, 24); l.setTextColor(1, 1, 0, 1); l.setText(text);
  parent.addNode(l);
}
// A scroll view (20, 20, 200 x 100) scrolled by 30: one label straddles its bottom edge, one lies wholly below it.
var view = new ScrollView();
view.setPosition(20, 20); view.setSize(200, 100); view.setColor(0.5, 0.5, 1, 1);
view.setContentSize(200, 400); view.setShowHBar(false); view.setShowVBar(false);
label(view, 10, 100, 'HHHHHHHH');
label(view, 10, 200, 'HHHHHHHH');
view.setScrollOffsetY(30);
scene.addNode(view);
// A label inside its parent, whose parent (250, 20, 100 x 50) it overhangs on the right.
var outer = new Node();
outer.setPosition(250, 20); outer.setSize(100, 50); outer.setColor(0.6, 0.6, 0.6, 1);
var inner = new Node();
inner.setSize(200, 200); inner.setColor(1, 1, 1, 0);
outer.addNode(inner);
label(inner, 10, 0, 'HHHHHHHH');
scene.addNode(outer);
// An edit box (210 .. 410) in a box that ends at 300.
var box = new Node();
box.setPosition(200, 150); box.setSize(100, 40); box.setColor(0.6, 0.6, 0.6, 1);
var edit = new Edit();
edit.setPosition(10, 5); edit.setSize(200, 30); edit.setFont(FONT, 16); edit.setPadding(4);
box.addNode(edit);
scene.addNode(box);
var frames = 0, last = '';
scene.upDate(function () {
  if (edit.getText() != last) { last = edit.getText(); log('edit=' + last); }
  if (++frames == 3) log('ready');
});
game.pushScene(scene);
game.run();
)JS"));
    ASSERT_EQ(game.xdotool({"windowfocus", "--sync", std::to_string(game.window())}), 0);
    ASSERT_EQ(game.moveTo(250, 170), 0);
    ASSERT_EQ(game.xdotool({"click", "1"}), 0);
    ASSERT_EQ(game.xdotool({"type", "HHHHHHHHHHHH"}), 0);
    ASSERT_TRUE(game.waitForValue("edit=", "HHHHHHHHHHHH")) << game.out();

    bool drawn = false;
    WindowPixels p =
        game.waitForPixels([](const WindowPixels& w) { return countDark(w, 210, 299, 150, 189) > 100; }, &drawn);
    ASSERT_TRUE(drawn);
    // The straddling label's text shows above the view's bottom edge (y 120) and not below it.
    EXPECT_GT(countYellow(p, 20, 219, 20, 119), 50);
    EXPECT_EQ(countYellow(p, 0, 399, 120, 149), 0);
    // The parent's parent cuts the text at x 350 and y 70.
    EXPECT_GT(countYellow(p, 250, 349, 20, 69), 50);
    EXPECT_EQ(countYellow(p, 350, 399, 0, 119), 0);
    // The edit box's text and caret end at its parent's edge.
    EXPECT_EQ(countDark(p, 300, 399, 150, 199), 0);
    EXPECT_EQ(countYellow(p, 0, 399, 150, 299), 0);
}

namespace {

// A scene of clip boxes that cut what they hold, partly or not at all, and of
// nodes that draw nothing: labels with overflowing and fitting text, clipped
// and rotated children, transparent and zero-size nodes.
const char kClipScene[] = R"JS(
game.initSize(240, 160);
var scene = new Scene();
scene.setColor(0.1, 0.1, 0.1, 1);
function node(parent, x, y, w, h, r, g, b, a) {
  var n = new Node();
  n.setPosition(x, y); n.setSize(w, h); n.setColor(r, g, b, a);
  parent.addNode(n);
  return n;
}
function label(parent, x, y, w, h, bg, size, text) {
  var l = new Label();
  l.setPosition(x, y); l.setSize(w, h); l.setColor(bg[0], bg[1], bg[2], bg[3]);
  l.setFont(FONT, size); l.setTextColor(1, 1, 0.5, 1); l.setText(text);
  parent.addNode(l);
  return l;
}
// Text-only labels: cut on the right and above and below, and fitting.
for (var i = 0; i < 6; i++) label(scene, (i % 2) * 60, Math.floor(i / 2) * 10, 60, 10, [0, 0, 0, 0], 14, 'Label ' + i + ' gjpqy');
label(scene, 130, 2, 100, 24, [0, 0, 0, 0], 12, 'fits');
label(scene, 130, 28, 100, 40, [0.2, 0.3, 0.6, 0.5], 12, 'two\nlines and more');

// A parent that cuts some children and not others.
var box = node(scene, 20, 50, 80, 60, 0.3, 0.3, 0.3, 1);
node(box, 10, 10, 20, 20, 1, 0, 0, 1);            // inside
node(box, 60, 40, 40, 40, 0, 1, 0, 1);            // cut right and bottom
node(box, -10, -10, 30, 15, 0, 0, 1, 0.6);        // cut left and top
node(box, 200, 10, 10, 10, 1, 1, 1, 1);           // outside
var turned = node(box, 40, -5, 30, 12, 1, 0.5, 0, 1);
turned.setRotate(30);                             // rotated, cut at the top
node(box, -1, 20, 1, 10, 1, 1, 1, 1);             // just outside, touching the left edge
node(box, 80.5, 20, 2, 10, 1, 1, 1, 1);           // within a pixel of the right edge
node(box, 5, 45, 0, 10, 1, 1, 1, 1);              // zero width
node(box, 35, 35, 10, 10, 1, 1, 1, 0);            // transparent
var inner = node(box, 50, 5, 25, 25, 0.5, 0, 0.5, 1);
node(inner, 15, 15, 20, 20, 0, 1, 1, 1);          // cut by its parent, which is not cut
label(box, 2, 30, 40, 12, [0, 0, 0, 0], 14, 'inside a box');

// A transparent parent whose children show, one reaching past the window's left edge.
var clear = node(scene, 130, 80, 100, 70, 1, 1, 1, 0);
node(clear, 5, 5, 30, 30, 1, 1, 1, 1);
node(clear, 80, 50, 40, 40, 0.8, 0.2, 0.2, 0.7);
var icon = new Sprite();
icon.setPosition(-10, 40); icon.setSize(40, 60); icon.setTexture(game.getResource().getTexture('icon.png'));
clear.addNode(icon);                               // textured, cut on the left and bottom
var beyond = node(clear, 10, 75, 10, 10, 1, 1, 1, 1);
node(beyond, 2, -8, 6, 12, 1, 0, 1, 1);            // under a box left empty
var left = node(scene, -20, 120, 60, 30, 0.2, 0.8, 0.2, 1);
node(left, 0, 5, 30, 10, 0, 0, 0, 1);
label(left, 25, 12, 60, 16, [1, 1, 1, 0.3], 14, 'past the edge');

var frames = 0;
scene.upDate(function () {
  ++frames;
  if (frames == 3) log('ready');
  if (frames == 10) log('frames10');
});
game.pushScene(scene);
game.run();
)JS";

}  // namespace

// Batching across clip boxes, dropping invisible quads and the frame's clear
// leave the picture exactly as separate scissored draws made it (the fixture).
// CORVEX_WRITE_PIXEL_REFERENCE=<file.png> writes the picture instead.
TEST(WidgetPixels, ClipBoxesAndInvisibleNodesKeepThePicture) {
    WidgetGame game;
    std::filesystem::create_directories(game.dataPath());
    std::filesystem::copy_file(testsupport::fixturesDir() + "/images/icon_2x3.png", game.dataPath() + "icon.png");
    ASSERT_TRUE(game.start(std::string("var FONT = '") + kFont + "';\n" + kClipScene));
    ASSERT_TRUE(game.waitForLog("frames10"));
    WindowPixels p = game.grab();
    ASSERT_EQ(p.width(), 240);
    ASSERT_EQ(p.height(), 160);
    std::vector<unsigned char> rgb;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            Rgb c = p.at(x, y);
            rgb.insert(rgb.end(), {static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                                   static_cast<unsigned char>(c.b)});
        }
    if (const char* out = std::getenv("CORVEX_WRITE_PIXEL_REFERENCE")) {
        ASSERT_TRUE(stbi_write_png(out, 240, 160, 3, rgb.data(), 240 * 3));
        return;
    }
    int w = 0, h = 0, channels = 0;
    std::string fixture = testsupport::fixturesDir() + "/images/clip_scene.png";
    unsigned char* expected = stbi_load(fixture.c_str(), &w, &h, &channels, 3);
    ASSERT_NE(expected, nullptr) << fixture;
    ASSERT_EQ(w, 240);
    ASSERT_EQ(h, 160);
    int differing = 0, first = -1;
    for (size_t i = 0; i < rgb.size(); i += 3)
        if (std::memcmp(&rgb[i], expected + i, 3) != 0 && differing++ == 0) first = static_cast<int>(i / 3);
    stbi_image_free(expected);
    EXPECT_EQ(differing, 0) << "first at (" << first % 240 << ", " << first / 240 << ")";
}

// A widget inside another node draws its thumb and bars where the widget is, clipped by its ancestors' boxes as the
// widget is, and takes drags of them there.
TEST(WidgetPixels, NestedWidgetsDrawAndTakeTheirPartsWhereTheyAre) {
    WidgetGame game;
    ASSERT_TRUE(game.start(R"JS(
game.initSize(400, 300);
var scene = new Scene();
scene.setColor(0, 0, 0, 1);
// A slider (30 .. 190, 30 .. 50 on screen) and a progress bar (30 .. 190, 65 .. 85) in a grey panel.
var panel = new Node();
panel.setPosition(10, 10); panel.setSize(200, 90); panel.setColor(0.5, 0.5, 0.5, 1);
var progress = new ProgressBar();
progress.setPosition(20, 55); progress.setSize(160, 20); progress.setBgColor(1, 1, 0); progress.setColor(0, 1, 0, 1);
progress.setValue(25);
panel.addNode(progress);
var slide = new Slide();
slide.setPosition(20, 20); slide.setSize(160, 20); slide.setMax(10); slide.setBarColor(0, 0, 1);
slide.valueChange(function (v) { log('slide ' + v.toFixed(2)); });
panel.addNode(slide);
scene.addNode(panel);
// A navy scroll view (100 .. 350, 100 .. 250) holding a green one (120 .. 270, 140 .. 260) whose bars (along its right
// and bottom edges, 20 thick) reach past the outer view's bottom edge.
var outer = new ScrollView();
outer.setPosition(100, 100); outer.setSize(250, 150); outer.setColor(0, 0, 0.5, 1); outer.setContentSize(250, 600);
var inner = new ScrollView();
inner.setPosition(20, 40); inner.setSize(150, 120); inner.setColor(0, 0.6, 0, 1); inner.setContentSize(300, 480);
inner.getVScrollBar().setBarColor(1, 0, 1);
outer.addNode(inner);
scene.addNode(outer);
scene.onPress(function () { log('press'); });
var frames = 0, last = '';
scene.upDate(function () {
  if (String(inner.getOffsetY()) != last) { last = String(inner.getOffsetY()); log('inner=' + last); }
  if (++frames == 3) log('ready');
});
game.pushScene(scene);
game.run();
)JS"));
    const Rgb kMagenta{255, 0, 255}, kNavy{0, 0, 128}, kDarkGreen{0, 153, 0};
    bool drawn = false;
    WindowPixels p = game.waitForPixels(
        [](const WindowPixels& w) {
            return near(w.at(340, 110), {255, 0, 0}, 8);
        },
        &drawn);
    ASSERT_TRUE(drawn) << describe(p.at(340, 110));
    const struct {
        int x, y;
        Rgb colour;
        const char* what;
    } points[] = {
        {45, 40, kBlue, "the slider's thumb, at the track's start"},
        {100, 40, kWhite, "its track"},
        {25, 25, kGrey, "the panel, with no thumb at the slider's place in the panel"},
        {45, 75, kGreen, "the progress bar's fill, a quarter of it"},
        {185, 80, kYellow, "its background, to the bar's end"},
        {25, 62, kGrey, "and not at the bar's place in the panel"},
        {260, 150, kMagenta, "the inner view's vertical thumb, 480 / 120 = 4 times shorter than the view"},
        {260, 200, kWhite, "its track"},
        {260, 255, kBlack, "the track cut at the outer view's bottom"},
        {150, 245, kRed, "the horizontal thumb, half the bar"},
        {220, 245, kWhite, "its track"},
        {150, 255, kBlack, "cut at the outer view's bottom"},
        {125, 145, kDarkGreen, "the inner view"},
        {160, 110, kNavy, "the outer view, with no bar at the inner view's place in it"},
        {110, 150, kNavy, "nor at the left of the inner view"},
        {340, 110, kRed, "the outer view's own thumb"},
    };
    for (const auto& point : points)
        EXPECT_TRUE(near(p.at(point.x, point.y), point.colour, 8))
            << point.x << "," << point.y << " " << point.what << ": " << describe(p.at(point.x, point.y));

    ASSERT_EQ(game.xdotool({"windowfocus", "--sync", std::to_string(game.window())}), 0);
    const auto drag = [&](int x, int y, int toX, int toY, const std::function<bool()>& moved) {
        ASSERT_EQ(game.moveTo(x, y), 0);
        const int before = game.logged("press");
        ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
        ASSERT_TRUE(game.waitForLog("press", before + 1));
        ASSERT_EQ(game.moveTo(toX, toY), 0);
        EXPECT_TRUE(moved()) << game.out();
        ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    };
    // The slider's thumb: 32 to the right is 32 * 10 / 160 = 2; the thumb moves 140 * 0.2 = 28.
    drag(40, 40, 72, 40, [&] { return game.waitForLog("slide 2.00"); });
    // The inner view's thumb: 30 down is 30 * 4 / 120 = 1 of 4, a quarter of the 360 the content can scroll.
    drag(260, 150, 260, 180, [&] { return game.waitForValue("inner=", "90"); });
    p = game.waitForPixels([](const WindowPixels& w) {
        return near(w.at(70, 40), {0, 0, 255}, 8) && near(w.at(260, 185), {255, 0, 255}, 8);
    });
    EXPECT_TRUE(near(p.at(70, 40), kBlue, 8)) << describe(p.at(70, 40));
    EXPECT_TRUE(near(p.at(260, 185), kMagenta, 8)) << describe(p.at(260, 185));
    EXPECT_TRUE(near(p.at(260, 150), kWhite, 8)) << describe(p.at(260, 150));
}
