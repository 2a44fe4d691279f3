// Pointer, wheel and key input through a real X server (xdotool) into a
// running game whose scene, node and key callbacks log what they receive.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/runtime/engine/scene/game_under_x.h"

using namespace scenetest;

namespace {

// Scene `s` with node `n` (a Node, or of the class given) at (100, 100, 200, 200). The scene's callbacks log
// the position and the node's pressed state; each update logs changes of that
// state. The Pause key (GLFW code 284, not translated) asks for a "mark N"
// line a few updates later: by then every input sent before it has been
// processed. Other keys log "key code,action".
std::string inputScript(const std::string& init, const std::string& nodeClass) {
    return init + "\nvar s = new Scene();\nvar n = new " + nodeClass + "();\n" +
           R"JS(n.setPosition(100, 100); n.setSize(200, 200); s.addNode(n);
function at(x, y) { return Math.round(x) + ',' + Math.round(y); }
s.onPress(function (x, y) { log('scene press ' + at(x, y) + ' node ' + n.isPress()); });
s.onRelease(function (x, y) { log('scene release ' + at(x, y) + ' node ' + n.isPress()); });
s.onMove(function (x, y) { log('scene move ' + at(x, y)); });
var frames = 0, nodePressed = false, markIn = 0, marks = 0, slow = false;
s.upDate(function () {
    if (n.isPress() !== nodePressed) {
        nodePressed = n.isPress();
        log(nodePressed ? 'node pressed' : 'node released');
    }
    if (markIn > 0 && --markIn === 0) log('mark ' + ++marks);
    if (slow) {
        // One long frame: keys sent meanwhile are all polled at its end.
        slow = false;
        log('slow frame');
        var end = Date.now() + 1500;
        while (Date.now() < end) {}
        log('slow frame over');
    }
    if (++frames === 3) log('ready');
});
game.setKeyCallBack(function (key, action) {
    if (key === 284) { if (action === 1) markIn = 5; return; }
    if (key === 88 && action === 1) slow = true;
    log('key ' + key + ',' + action);
});
game.pushScene(s);
game.run();
)JS";
}

class SceneInput : public ::testing::Test {
protected:
    void start(const std::string& init = "game.init();", const std::string& nodeClass = "Node") {
        ASSERT_TRUE(game.start(inputScript(init, nodeClass)));
        window = std::to_string(game.window());
        ASSERT_EQ(game.xdotool({"windowfocus", "--sync", window}), 0);
    }

    // Waits until everything sent so far has been handled.
    void sync() {
        ASSERT_EQ(game.xdotool({"key", "Pause"}), 0);
        ASSERT_TRUE(game.waitForLog("mark " + std::to_string(++marks))) << game.out();
    }

    void moveTo(int x, int y) {
        ASSERT_EQ(game.xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}), 0);
    }

    // The logged lines other than moves, marks and ready.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        for (const std::string& l : game.logLines())
            if (l.rfind("scene move", 0) != 0 && l.rfind("mark", 0) != 0 && l != "ready") out.push_back(l);
        return out;
    }

    std::vector<std::string> moves() {
        std::vector<std::string> out;
        for (const std::string& l : game.logLines())
            if (l.rfind("scene move ", 0) == 0) out.push_back(l.substr(11));
        return out;
    }

    void TearDown() override {
        testsupport::ProcessResult r = game.close();
        EXPECT_EQ(r.exitCode, 1) << r.err;
    }

    GameUnderX game;
    std::string window;
    int marks = 0;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(SceneInput, SceneIsPressedBeforeTheNodeAndReleasedBeforeIt) {
    start();
    moveTo(150, 160);
    ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node pressed")) << game.out();
    ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node released")) << game.out();
    EXPECT_EQ(events(), (Lines{"scene press 150,160 node false", "node pressed", "scene release 150,160 node true",
                               "node released"}));

    // Over empty space: the scene is pressed, the node is not; the release still reaches both.
    moveTo(500, 450);
    ASSERT_EQ(game.xdotool({"click", "1"}), 0);
    sync();
    EXPECT_EQ(events().size(), 6u) << game.out();
    EXPECT_EQ(events().back(), "scene release 500,450 node false");

    // The right button and the wheel are not reported to the scene; a right
    // press over the node presses it.
    moveTo(200, 200);
    ASSERT_EQ(game.xdotool({"mousedown", "3"}), 0);
    ASSERT_TRUE(game.waitForLog("node pressed", 2)) << game.out();
    ASSERT_EQ(game.xdotool({"mouseup", "3"}), 0);
    ASSERT_TRUE(game.waitForLog("node released", 2)) << game.out();
    ASSERT_EQ(game.xdotool({"click", "4", "click", "5"}), 0);
    sync();
    Lines all = events();
    EXPECT_EQ(Lines(all.begin() + 6, all.end()), (Lines{"node pressed", "node released"})) << game.out();

    // The node's right and bottom edges belong to it; one pixel further does not.
    moveTo(301, 200);
    ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
    sync();
    ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    sync();  // positions are read when the event is processed: release before moving on
    moveTo(300, 300);
    ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node pressed", 3)) << game.out();
    ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node released", 3)) << game.out();
    all = events();
    EXPECT_EQ(
        Lines(all.begin() + 8, all.end()),
        (Lines{"scene press 301,200 node false", "scene release 301,200 node false", "scene press 300,300 node false",
               "node pressed", "scene release 300,300 node true", "node released"}));
}

// Setting the title and releasing a sprite leave traces only under CORVEX_TRACE; the game's own output is clean.
TEST_F(SceneInput, TitleAndSpriteReleasePrintNothingOutsideTrace) {
    ASSERT_EQ(std::getenv("CORVEX_TRACE"), nullptr);
    start("game.init(); game.getWindow().setTitle('plain'); game.getWindow().setTitle('\u7a97\u53e3');", "Sprite");
    moveTo(150, 160);
    ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node pressed")) << game.out();
    ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node released")) << game.out();
    sync();
    for (const char* stray : {"输入gbk", "输入utf-8", "unicode", "onRelease"})
        EXPECT_EQ(game.out().find(stray), std::string::npos) << stray << "\n" << game.out();
}

TEST_F(SceneInput, MovesReachTheSceneOnlyWhilePressed) {
    start();
    moveTo(40, 50);
    moveTo(60, 70);
    sync();
    EXPECT_TRUE(moves().empty()) << game.out();

    ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
    moveTo(400, 410);
    ASSERT_TRUE(game.waitForLog("scene move 400,410")) << game.out();
    ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("scene release 400,410 node false")) << game.out();
    size_t whilePressed = moves().size();

    moveTo(500, 520);
    sync();
    Lines m = moves();
    EXPECT_EQ(m.size(), whilePressed) << game.out();
    for (const std::string& position : m) EXPECT_TRUE(position == "60,70" || position == "400,410") << position;
}

TEST_F(SceneInput, PointerIsScaledFromWindowPixelsToDesignUnits) {
    // Design 400 x 300 shown in an 800 x 600 window.
    start("game.initSize(400, 300);");
    ASSERT_EQ(game.xdotool({"windowsize", window, "800", "600"}), 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return game.grab().width() == 800; }));
    sync();

    // Window pixel (150, 150) is design (75, 75): outside the node, though the
    // pixel lies inside the node's unscaled rectangle.
    moveTo(150, 150);
    ASSERT_EQ(game.xdotool({"click", "1"}), 0);
    sync();
    moveTo(500, 420);
    ASSERT_EQ(game.xdotool({"mousedown", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node pressed")) << game.out();
    ASSERT_EQ(game.xdotool({"mouseup", "1"}), 0);
    ASSERT_TRUE(game.waitForLog("node released")) << game.out();
    EXPECT_EQ(events(),
              (Lines{"scene press 75,75 node false", "scene release 75,75 node false", "scene press 250,210 node false",
                     "node pressed", "scene release 250,210 node true", "node released"}));
}

TEST_F(SceneInput, KeysArriveAsVirtualKeyCodes) {
    start();
    // Keys the window test of the key handler leaves out. Semicolon and the
    // keypad keys (sent by their Num Lock off names) have no entry in the
    // table and pass with their GLFW codes.
    const struct {
        const char* keysym;
        int code;
    } cases[] = {
        {"Escape", 27},      {"BackSpace", 8},   {"Tab", 9},           {"space", 32},
        {"Delete", 46},      {"Home", 36},       {"Prior", 33},        {"Up", 38},
        {"Right", 39},       {"F12", 123},       {"Control_L", 17},    {"Alt_L", 18},
        {"Super_L", 91},     {"minus", 189},     {"bracketleft", 219}, {"grave", 192},
        {"apostrophe", 222}, {"7", 55},          {"semicolon", 59},    {"KP_Insert", 320},
        {"KP_End", 321},     {"KP_Divide", 331}, {"KP_Multiply", 332}, {"KP_Subtract", 333},
        {"KP_Add", 334},     {"KP_Enter", 335},
    };
    for (const auto& c : cases) {
        std::string press = "key " + std::to_string(c.code) + ",1", release = "key " + std::to_string(c.code) + ",0";
        int presses = game.logged(press), releases = game.logged(release);
        ASSERT_EQ(game.xdotool({"keydown", c.keysym}), 0);
        EXPECT_TRUE(game.waitForLog(press, presses + 1)) << c.keysym << "\n" << game.out();
        ASSERT_EQ(game.xdotool({"keyup", c.keysym}), 0);
        EXPECT_TRUE(game.waitForLog(release, releases + 1)) << c.keysym << "\n" << game.out();
    }
    sync();
    // Nothing else arrived: one press and one release per key.
    size_t keyLines = 0;
    for (const std::string& l : game.logLines())
        if (l.rfind("key ", 0) == 0 && l.substr(l.size() - 2) != ",2") ++keyLines;
    EXPECT_EQ(keyLines, 2 * (sizeof cases / sizeof cases[0])) << game.out();
}

TEST_F(SceneInput, ThreeKeysInOneFrameArriveInTheOrderTheyHappened) {
    start();
    // X starts a slow frame; q, w and e are pressed while it runs, so one poll
    // at its end queues all three.
    ASSERT_EQ(game.xdotool({"keydown", "x"}), 0);
    ASSERT_TRUE(game.waitForLog("slow frame")) << game.out();
    ASSERT_EQ(game.xdotool({"keydown", "q", "keydown", "w", "keydown", "e"}), 0);
    if (game.logged("slow frame over") > 0) GTEST_SKIP() << "the slow frame ended before xdotool had sent the keys";
    ASSERT_TRUE(game.waitForLog("key 69,1")) << game.out();
    // Auto-repeats of the held keys (action 2) may come in between.
    Lines keys;
    for (const std::string& l : game.logLines())
        if (l.rfind("key ", 0) == 0 && l.substr(l.size() - 2) != ",2") keys.push_back(l);
    EXPECT_EQ(keys, (Lines{"key 88,1", "key 81,1", "key 87,1", "key 69,1"}));
    ASSERT_EQ(game.xdotool({"keyup", "x", "keyup", "q", "keyup", "w", "keyup", "e"}), 0);
    sync();
}

// Typed characters are a keystroke log: printed only when tracing is asked for.
TEST_F(SceneInput, TypedCharactersArePrintedOnlyWithTrace) {
    start();
    ASSERT_EQ(game.xdotool({"type", "aZ;"}), 0);
    ASSERT_TRUE(game.waitForLog("key 59,0")) << game.out();
    sync();
    testsupport::ProcessResult quiet = game.close();
    EXPECT_EQ(quiet.out.find("Input character"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("codepoint="), std::string::npos) << quiet.out;
}

TEST_F(SceneInput, TypedCharactersAreTraced) {
    ::setenv("CORVEX_TRACE", "1", 1);
    start();
    ::unsetenv("CORVEX_TRACE");
    ASSERT_EQ(game.xdotool({"type", "aZ;"}), 0);
    ASSERT_TRUE(game.waitForLog("key 59,0")) << game.out();
    sync();
    testsupport::ProcessResult r = game.close();
    EXPECT_NE(r.out.find("Input character: U+0061\ncodepoint=97\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Input character: U+005A\ncodepoint=90\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Input character: U+003B\ncodepoint=59\n"), std::string::npos) << r.out;
    EXPECT_LT(r.out.find("U+0061"), r.out.find("U+005A"));
    EXPECT_LT(r.out.find("U+005A"), r.out.find("U+003B"));
}
