// Pointer queue, key translation and cursor scaling, driven through the GLFW
// callbacks the window installs.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/scene/ZVNode.h"
#include "runtime/engine/scene/ZVScene.h"
#include "runtime/engine/widgets/ZVScrollBar.h"
#include "runtime/engine/window/ZVInputManager.h"
#include "runtime/engine/window/ZVWindow.h"

namespace {

ZVCursor button(int b) {
    ZVCursor record;
    record.button = b;
    return record;
}

std::vector<int> drainButtons(CursorEventQueue& queue) {
    std::vector<int> out;
    while (std::optional<ZVCursor> r = queue.pop()) out.push_back(r->button);
    return out;
}

}  // namespace

TEST(CursorEventQueue, KeepsOrderAndDropsTheOldestBeyondFifteen) {
    CursorEventQueue queue;
    EXPECT_FALSE(queue.pop().has_value());

    for (int i = 1; i <= 3; ++i) queue.push(button(i));
    EXPECT_EQ(drainButtons(queue), (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(queue.pop().has_value());

    for (int i = 1; i <= 17; ++i) queue.push(button(i));
    EXPECT_EQ(queue.size(), 15u);
    std::vector<int> expected;
    for (int i = 3; i <= 17; ++i) expected.push_back(i);
    EXPECT_EQ(drainButtons(queue), expected);
    EXPECT_EQ(queue.size(), 0u);

    // Still usable after being emptied.
    queue.push(button(42));
    EXPECT_EQ(drainButtons(queue), (std::vector<int>{42}));
}

namespace {

std::vector<std::pair<int, int>> sunk;
void sinkKey(int key, int action) {
    sunk.emplace_back(key, action);
}

}  // namespace

TEST(InputKeyCallback, TranslatesGlfwKeysToVirtualKeys) {
    EXPECT_EQ(keyCodeMap.size(), 81u);
    const struct {
        int glfw;
        int expected;
    } cases[] = {
        {GLFW_KEY_A, 65},
        {GLFW_KEY_Z, 90},
        {GLFW_KEY_0, 48},
        {GLFW_KEY_9, 57},
        {GLFW_KEY_F1, 112},
        {GLFW_KEY_F12, 123},
        {GLFW_KEY_SPACE, 32},
        {GLFW_KEY_ENTER, 13},
        {GLFW_KEY_TAB, 9},
        {GLFW_KEY_BACKSPACE, 8},
        {GLFW_KEY_ESCAPE, 27},
        {GLFW_KEY_INSERT, 45},
        {GLFW_KEY_DELETE, 46},
        {GLFW_KEY_HOME, 36},
        {GLFW_KEY_END, 35},
        {GLFW_KEY_PAGE_UP, 33},
        {GLFW_KEY_PAGE_DOWN, 34},
        {GLFW_KEY_UP, 38},
        {GLFW_KEY_DOWN, 40},
        {GLFW_KEY_LEFT, 37},
        {GLFW_KEY_RIGHT, 39},
        {GLFW_KEY_LEFT_SHIFT, 16},
        {GLFW_KEY_RIGHT_SHIFT, 16},
        {GLFW_KEY_LEFT_CONTROL, 17},
        {GLFW_KEY_RIGHT_CONTROL, 17},
        {GLFW_KEY_LEFT_ALT, 18},
        {GLFW_KEY_RIGHT_ALT, 18},
        {GLFW_KEY_LEFT_SUPER, 91},
        {GLFW_KEY_RIGHT_SUPER, 92},
        {GLFW_KEY_MINUS, 189},
        {GLFW_KEY_EQUAL, 187},
        {GLFW_KEY_LEFT_BRACKET, 219},
        {GLFW_KEY_RIGHT_BRACKET, 221},
        {GLFW_KEY_BACKSLASH, 220},
        {GLFW_KEY_APOSTROPHE, 222},
        {GLFW_KEY_GRAVE_ACCENT, 192},
        {GLFW_KEY_COMMA, 188},
        {GLFW_KEY_PERIOD, 190},
        {GLFW_KEY_SLASH, 191},
        // Not in the table: passed unchanged, as 16 bits.
        {GLFW_KEY_SEMICOLON, 59},
        {GLFW_KEY_KP_0, 320},
        {GLFW_KEY_CAPS_LOCK, 280},
        {GLFW_KEY_F13, 302},
        {GLFW_KEY_UNKNOWN, 65535},
    };
    ZVWindow::instance()->keySink = sinkKey;
    for (const auto& c : cases) {
        for (int action : {GLFW_PRESS, GLFW_REPEAT, GLFW_RELEASE}) {
            sunk.clear();
            onKey(nullptr, c.glfw, 0, action, GLFW_MOD_SHIFT);
            ASSERT_EQ(sunk.size(), 1u) << c.glfw;
            EXPECT_EQ(sunk[0], std::make_pair(c.expected, action)) << "GLFW key " << c.glfw;
        }
    }
    ZVWindow::instance()->keySink = nullptr;

    // Without a sink (no script key handler) keys go nowhere.
    sunk.clear();
    onKey(nullptr, GLFW_KEY_A, 0, GLFW_PRESS, 0);
    EXPECT_TRUE(sunk.empty());
}

TEST(InputCursorPosition, ScalesWindowPixelsToDesignUnits) {
    ZVGlobals* globals = ZVGlobals::instance();
    ZVInputManager* input = ZVInputManager::instance();
    globals->designWidth = 800;
    globals->designHeight = 600;
    globals->windowWidth = 1600;
    globals->windowHeight = 1200;
    onCursorPos(nullptr, 400, 300);
    EXPECT_FLOAT_EQ(input->getCursorX(), 200);
    EXPECT_FLOAT_EQ(input->getCursorY(), 150);

    // A minimised window has a zero framebuffer: no NaN or infinity reaches the cursor.
    globals->windowWidth = 0;
    globals->windowHeight = 0;
    for (double p : {0.0, 10.0}) {
        onCursorPos(nullptr, p, p);
        EXPECT_TRUE(std::isfinite(input->getCursorX()));
        EXPECT_TRUE(std::isfinite(input->getCursorY()));
    }
    globals->windowWidth = 1600;
    globals->windowHeight = 1200;
}

TEST(InputProcessEvents, TakesOneButtonAndOneScrollRecordPerFrame) {
    ZVInputManager* input = ZVInputManager::instance();
    for (int i = 0; i < 17; ++i) {
        onMouseButton(nullptr, GLFW_MOUSE_BUTTON_LEFT, i % 2 ? GLFW_RELEASE : GLFW_PRESS, 0);
        onScroll(nullptr, 0, 1);
    }
    onScroll(nullptr, 0, -1);
    EXPECT_EQ(input->getButtonQueue().size(), 15u);
    EXPECT_EQ(input->getScrollQueue().size(), 15u);
    for (size_t frame = 1; frame <= 15; ++frame) {
        input->processEvents();
        EXPECT_EQ(input->getButtonQueue().size(), 15u - frame);
        EXPECT_EQ(input->getScrollQueue().size(), 15u - frame);
    }
    input->processEvents();  // empty queues: nothing to take
    EXPECT_EQ(input->getButtonQueue().size(), 0u);
}

namespace {

// An 800 x 600 window showing `scene` for the test's length; the scene before it comes back at the end.
class SceneInFront {
public:
    explicit SceneInFront(ZVScene& scene) : saved(ZVGlobals::instance()->currentScene) {
        ZVGlobals* globals = ZVGlobals::instance();
        globals->designWidth = globals->windowWidth = 800;
        globals->designHeight = globals->windowHeight = 600;
        globals->currentScene = &scene;
    }
    ~SceneInFront() { ZVGlobals::instance()->currentScene = saved; }

private:
    ZVScene* saved;
};

struct MoveCounter : ZVNode {
    int moves = 0;
    void move(float, float) override { ++moves; }
};

}  // namespace

// A pointer that rests sends the nodes nothing: no moves (a drag follows the pointer's travel, which is none) and
// no trace lines from the widgets that hear of moves.
TEST(InputProcessEvents, NodesHearOfThePointerOnlyWhenItMoves) {
    ZVScene scene;
    MoveCounter top, child;
    top.addNode(&child);
    ZVScrollBar bar;
    scene.addNode(&bar);
    scene.addNode(&top);
    SceneInFront shown(scene);
    ZVInputManager* input = ZVInputManager::instance();

    testing::internal::CaptureStdout();
    onCursorPos(nullptr, 11, 12);
    input->processEvents();
    const int first = top.moves;
    EXPECT_GE(first, 1);
    EXPECT_EQ(child.moves, top.moves);
    for (int frame = 0; frame < 3; ++frame) input->processEvents();
    EXPECT_EQ(top.moves, first);
    EXPECT_EQ(child.moves, first);
    onCursorPos(nullptr, 40, 12);
    input->processEvents();
    input->processEvents();
    EXPECT_EQ(top.moves, first + 1);
    EXPECT_EQ(child.moves, first + 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

namespace {

struct PointerLog : ZVNode {
    std::vector<std::string> heard;
    void press(float x, float, int) override { heard.push_back("press " + std::to_string(static_cast<int>(x))); }
    void release(float x, float, int) override { heard.push_back("release " + std::to_string(static_cast<int>(x))); }
    void move(float x, float) override { heard.push_back("move " + std::to_string(static_cast<int>(x))); }
};

}  // namespace

// A drag that comes whole within one slow frame (press, move, release) is handled where each button changed: the
// press where it was made, then the move from there, then the release where it ended.
TEST(InputProcessEvents, AButtonIsHandledWhereItChangedEvenAfterLaterMoves) {
    ZVScene scene;
    PointerLog node;
    node.setSize(1600, 1200);
    scene.addNode(&node);
    SceneInFront shown(scene);
    ZVInputManager* input = ZVInputManager::instance();
    // The pointer rests at 200, as the nodes last heard; then the drag goes from 110 back to 200.
    onCursorPos(nullptr, 200, 300);
    input->processEvents();
    node.heard.clear();
    onCursorPos(nullptr, 110, 300);
    onMouseButton(nullptr, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    onCursorPos(nullptr, 200, 300);
    onMouseButton(nullptr, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    input->processEvents();
    input->processEvents();
    EXPECT_EQ(node.heard, (std::vector<std::string>{"press 110", "move 200", "release 200"}));
    EXPECT_FLOAT_EQ(input->getCursorX(), 200);
}
