#include "runtime/engine/window/ZVInputManager.h"

#include <GLFW/glfw3.h>
#include <epoxy/gl.h>
#include <cmath>
#include <cstdio>

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#endif

#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/core/trace.h"
#include "runtime/engine/scene/ZVNode.h"
#include "runtime/engine/scene/ZVScene.h"
#include "runtime/engine/widgets/ZVEdit.h"
#include "runtime/engine/widgets/ZVScrollView.h"
#include "runtime/engine/window/ZVWindow.h"

const std::unordered_map<int, uint16_t> keyCodeMap = [] {
    std::unordered_map<int, uint16_t> map;
    for (int c = GLFW_KEY_A; c <= GLFW_KEY_Z; ++c) map[c] = static_cast<uint16_t>(c);
    for (int c = GLFW_KEY_0; c <= GLFW_KEY_9; ++c) map[c] = static_cast<uint16_t>(c);
    for (int i = 0; i < 12; ++i) map[GLFW_KEY_F1 + i] = static_cast<uint16_t>(112 + i);
    const std::pair<int, uint16_t> others[] = {
        {GLFW_KEY_SPACE, 32},         {GLFW_KEY_ENTER, 13},         {GLFW_KEY_TAB, 9},
        {GLFW_KEY_BACKSPACE, 8},      {GLFW_KEY_ESCAPE, 27},        {GLFW_KEY_INSERT, 45},
        {GLFW_KEY_DELETE, 46},        {GLFW_KEY_HOME, 36},          {GLFW_KEY_END, 35},
        {GLFW_KEY_PAGE_UP, 33},       {GLFW_KEY_PAGE_DOWN, 34},     {GLFW_KEY_UP, 38},
        {GLFW_KEY_DOWN, 40},          {GLFW_KEY_LEFT, 37},          {GLFW_KEY_RIGHT, 39},
        {GLFW_KEY_LEFT_SHIFT, 16},    {GLFW_KEY_RIGHT_SHIFT, 16},   {GLFW_KEY_LEFT_CONTROL, 17},
        {GLFW_KEY_RIGHT_CONTROL, 17}, {GLFW_KEY_LEFT_ALT, 18},      {GLFW_KEY_RIGHT_ALT, 18},
        {GLFW_KEY_LEFT_SUPER, 91},    {GLFW_KEY_RIGHT_SUPER, 92},   {GLFW_KEY_MINUS, 189},
        {GLFW_KEY_EQUAL, 187},        {GLFW_KEY_LEFT_BRACKET, 219}, {GLFW_KEY_RIGHT_BRACKET, 221},
        {GLFW_KEY_BACKSLASH, 220},    {GLFW_KEY_APOSTROPHE, 222},   {GLFW_KEY_GRAVE_ACCENT, 192},
        {GLFW_KEY_COMMA, 188},        {GLFW_KEY_PERIOD, 190},       {GLFW_KEY_SLASH, 191},
    };
    for (const auto& pair : others) map[pair.first] = pair.second;
    return map;
}();

uint16_t virtualKeyCode(int glfwKey) {
    auto it = keyCodeMap.find(glfwKey);
    return it != keyCodeMap.end() ? it->second : static_cast<uint16_t>(glfwKey);
}

namespace {

// Typed characters and Backspace for the focused edit box.
void deliverCharToFocusedEdit(ZVEdit* edit, unsigned int codePoint) {
    edit->inputChar(codePoint);
}
void deliverBackspaceToFocusedEdit(ZVEdit* edit, int scancode, int action, int mods) {
    edit->inputKey(GLFW_KEY_BACKSPACE, scancode, action, mods);
}
// A wheel step for the scroll view under the pointer.
void scrollView(ZVScrollView* view, float x, float y) {
    if (!view) return;
    view->scrollX(x);
    view->scrollY(y);
}

}  // namespace

ZVInputManager* ZVInputManager::instance() {
    // Lives until the process ends.
    static ZVInputManager* manager = new ZVInputManager();
    return manager;
}

void ZVInputManager::setCursorPos(double x, double y) {
    const ZVGlobals* globals = ZVGlobals::instance();
    // A minimised window reports a zero framebuffer; keep the last position
    // rather than let NaN or infinity reach the nodes.
    float scaledX = globals->designWidth / globals->windowWidth * static_cast<float>(x);
    float scaledY = globals->designHeight / globals->windowHeight * static_cast<float>(y);
    if (std::isfinite(scaledX)) cursorX = scaledX;
    if (std::isfinite(scaledY)) cursorY = scaledY;
}

void ZVInputManager::buttonFromWindow(const ZVCursor& record) {
    if (record.button >= 0 && record.button < static_cast<int>(sizeof buttonDown))
        buttonDown[record.button] = record.action == GLFW_PRESS;
    // Where the pointer was when the button changed: a slow frame may take it after later moves.
    ZVCursor placed = record;
    placed.x = cursorX;
    placed.y = cursorY;
    pushButtonEvent(placed);
}

void ZVInputManager::buttonWhilePaused(const ZVCursor& record) {
    if (record.action != GLFW_RELEASE || record.button < 0 || record.button >= static_cast<int>(sizeof buttonDown) ||
        !buttonDown[record.button])
        return;
    buttonFromWindow(record);
}

void ZVInputManager::processEvents() {
    if (std::optional<ZVCursor> button = buttonQueue.pop()) handleButton(*button);
    if (std::optional<ZVCursor> scroll = scrollQueue.pop()) {
        if (ZVNode* view = scrollViewUnderCursor()) scrollView(view->asScrollView(), scroll->x, scroll->y);
    }
    ZVScene* scene = ZVGlobals::instance()->currentScene;
    if (!scene) return;
    scene->move(cursorX, cursorY);
    // Nodes hear of the pointer only when it has moved: a drag follows the pointer's travel, which is none.
    if (movesDelivered && cursorX == movedX && cursorY == movedY) return;
    movesDelivered = true;
    movedX = cursorX;
    movedY = cursorY;
    // Copies: callbacks run during delivery may change the lists.
    std::vector<ZVNode*> nodes = scene->getNodes();
    for (size_t i = nodes.size(); i-- > 0;) moveTo(nodes[i]);
}

void ZVInputManager::handleButton(const ZVCursor& record) {
    // The button is handled where it changed; the moves after it follow from there.
    const float latestX = cursorX, latestY = cursorY;
    cursorX = record.x;
    cursorY = record.y;
    handleButtonHere(record);
    cursorX = latestX;
    cursorY = latestY;
    // The nodes last heard of the pointer at the button's place, so a move away from there is delivered.
    if (record.x != latestX || record.y != latestY) {
        movedX = record.x;
        movedY = record.y;
    }
}

void ZVInputManager::handleButtonHere(const ZVCursor& record) {
    ZVScene* scene = ZVGlobals::instance()->currentScene;
    int b = record.button;
    if (b == GLFW_MOUSE_BUTTON_LEFT && record.action == GLFW_PRESS) {
        if (scene) scene->press(cursorX, cursorY);
        pressUnderCursor(b);
    } else if (b == GLFW_MOUSE_BUTTON_LEFT && record.action == GLFW_RELEASE) {
        if (scene) scene->release(cursorX, cursorY);
        releaseAll(b);
    } else if (b == GLFW_MOUSE_BUTTON_RIGHT && record.action == GLFW_PRESS) {
        pressUnderCursor(b);
    } else if (b == GLFW_MOUSE_BUTTON_RIGHT && record.action == GLFW_RELEASE) {
        releaseAll(b);
    }
}

void ZVInputManager::pressUnderCursor(int button) {
    // Found before delivering: the node's press may run script that changes the scene.
    ZVNode* node = nodeUnderCursor();
    ZVNode* view = scrollViewUnderCursor();
    if (node) node->press(cursorX, cursorY, button);
    if (view) view->press(cursorX, cursorY, button);
}

ZVNode* ZVInputManager::nodeAt(ZVNode* n) {
    const std::vector<ZVNode*>& children = n->childList();
    for (size_t i = children.size(); i-- > 0;) {
        if (ZVNode* hit = nodeAt(children[i])) {
            if (!n->isHide()) return hit;
            break;
        }
    }
    return n->isContainPostion(cursorX, cursorY) ? n : nullptr;
}

ZVNode* ZVInputManager::nodeUnderCursor() {
    ZVScene* scene = ZVGlobals::instance()->currentScene;
    if (!scene) return nullptr;
    const std::vector<ZVNode*>& nodes = scene->nodeList();
    for (size_t i = nodes.size(); i-- > 0;) {
        ZVNode* hit = nodeAt(nodes[i]);
        if (hit && !hit->isHide()) return hit;
    }
    return nullptr;
}

ZVNode* ZVInputManager::scrollViewUnderCursor() {
    ZVScene* scene = ZVGlobals::instance()->currentScene;
    if (!scene) return nullptr;
    const std::vector<ZVNode*>& nodes = scene->nodeList();
    for (size_t i = nodes.size(); i-- > 0;) {
        ZVNode* top = nodes[i];
        ZVNode* candidate = nullptr;
        const std::vector<ZVNode*>& children = top->childList();
        for (size_t j = children.size(); j-- > 0 && !candidate;) {
            ZVNode* hit = nodeAt(children[j]);
            if (hit && hit->asScrollView() && !top->isHide()) candidate = hit;
        }
        if (!candidate && top->asScrollView() && top->isContainPostion(cursorX, cursorY)) candidate = top;
        if (candidate && !candidate->isHide()) return candidate;
    }
    return nullptr;
}

void ZVInputManager::moveTo(ZVNode* node) {
    node->move(cursorX, cursorY);
    std::vector<ZVNode*> children = node->getNodes();
    for (ZVNode* child : children) child->move(cursorX, cursorY);
}

void ZVInputManager::releaseAll(int button) {
    ZVScene* scene = ZVGlobals::instance()->currentScene;
    if (!scene) return;
    std::vector<ZVNode*> nodes = scene->getNodes();
    for (size_t i = nodes.size(); i-- > 0;) releaseTree(nodes[i], button);
}

void ZVInputManager::releaseTree(ZVNode* node, int button) {
    node->release(cursorX, cursorY, button);
    std::vector<ZVNode*> children = node->getNodes();
    for (ZVNode* child : children) releaseTree(child, button);
}

void onGlfwError(int code, const char* description) {
    std::fprintf(stderr, "GLFW Error %d: %s\n", code, description ? description : "");
}

void onCursorPos(GLFWwindow*, double x, double y) {
    ZVInputManager::instance()->setCursorPos(x, y);
}

void onMouseButton(GLFWwindow* window, int button, int action, int mods) {
#ifdef __EMSCRIPTEN__
    // The browser's GLFW reports no cursor position with a press, and a tap or a
    // click without a move before it has none: take the press's own.
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    ZVInputManager::instance()->setCursorPos(x, y);
#else
    (void)window;
#endif
    ZVCursor record;
    record.button = button;
    record.action = action;
    record.mods = mods;
    ZVInputManager::instance()->buttonFromWindow(record);
}

void onMouseButtonWhilePaused(GLFWwindow*, int button, int action, int mods) {
    ZVCursor record;
    record.button = button;
    record.action = action;
    record.mods = mods;
    ZVInputManager::instance()->buttonWhilePaused(record);
}

void onScroll(GLFWwindow*, double x, double y) {
#ifdef __EMSCRIPTEN__
    // The browser's GLFW passes the DOM event's deltas as they are; the steps come from onBrowserWheel.
    (void)x;
    (void)y;
#else
    ZVCursor record;
    record.x = static_cast<float>(x);
    record.y = static_cast<float>(y);
    ZVInputManager::instance()->pushScrollEvent(record);
#endif
}

#ifdef __EMSCRIPTEN__
namespace {

// Notches of one DOM wheel delta, with the DOM's sign: what one notch gives in each unit.
double wheelSteps(double delta, unsigned long mode) {
    switch (mode) {
        case DOM_DELTA_PIXEL:
            return delta / 100;
        case DOM_DELTA_LINE:
            return delta / 3;
        default:
            return delta;  // pages
    }
}

// A wheel event of the canvas as the desktop's GLFW gives it: notches, positive up and to the left (the DOM's
// deltas are positive towards the page's end).
EM_BOOL onBrowserWheel(int, const EmscriptenWheelEvent* event, void*) {
    if (!ZVWindow::instance()->getGlfwWindow()) return EM_FALSE;
    ZVCursor record;
    record.x = static_cast<float>(-wheelSteps(event->deltaX, event->deltaMode));
    record.y = static_cast<float>(-wheelSteps(event->deltaY, event->deltaMode));
    if (std::isfinite(record.x) && std::isfinite(record.y)) ZVInputManager::instance()->pushScrollEvent(record);
    return EM_TRUE;
}

}  // namespace

void listenToBrowserWheel() {
    // The mini game has no page element to listen to.
    const int hasCanvas =
        EM_ASM_INT({ return Module['canvas'] && typeof Module['canvas'].addEventListener === 'function' ? 1 : 0; });
    if (hasCanvas) emscripten_set_wheel_callback("#canvas", nullptr, EM_TRUE, onBrowserWheel);
}

extern "C" void corvex_listen_to_touches();

void listenToBrowserTouches() {
    corvex_listen_to_touches();
}
#endif

void onWindowPos(GLFWwindow*, int, int) {}

void onFramebufferSize(GLFWwindow*, int width, int height) {
    ZVGlobals* globals = ZVGlobals::instance();
    globals->windowWidth = static_cast<float>(width);
    globals->windowHeight = static_cast<float>(height);
    glViewport(0, 0, width, height);
}

void onChar(GLFWwindow*, unsigned int codepoint) {
    if (traceEnabled()) {
        std::printf("Input character: U+%04X\n", codepoint);
        std::printf("codepoint=%u\n", codepoint);
    }
    if (ZVEdit* edit = ZVGlobals::instance()->getFocusedEdit()) deliverCharToFocusedEdit(edit, codepoint);
}

void onKey(GLFWwindow*, int key, int scancode, int action, int mods) {
    if (key == GLFW_KEY_BACKSPACE && (action == GLFW_PRESS || action == GLFW_REPEAT)) {
        if (ZVEdit* edit = ZVGlobals::instance()->getFocusedEdit())
            deliverBackspaceToFocusedEdit(edit, scancode, action, mods);
    }
    ZVWindow* window = ZVWindow::instance();
    if (window->keySink) window->keySink(virtualKeyCode(key), action);
}
