#pragma once
#include <cstdint>
#include <unordered_map>

#include "runtime/engine/window/CursorEventQueue.h"

struct GLFWwindow;
class ZVNode;

// GLFW key code -> Windows virtual-key code. Keys not listed keep their GLFW code.
extern const std::unordered_map<int, uint16_t> keyCodeMap;
// The code a key reaches the script with: mapped, else the GLFW code, as 16 bits.
uint16_t virtualKeyCode(int glfwKey);

// Input singleton: the pointer in design units and the button and wheel
// records that the frame loop hands out one of each per frame.
class ZVInputManager {
public:
    static ZVInputManager* instance();

    // Window pixels -> design units.
    void setCursorPos(double x, double y);
    float getCursorX() const { return cursorX; }
    float getCursorY() const { return cursorY; }
    void pushButtonEvent(const ZVCursor& record) { buttonQueue.push(record); }
    // A button record from the window: queued, and which buttons are down as the game heard them is kept.
    void buttonFromWindow(const ZVCursor& record);
    // The same while the game is paused in the debugger: presses are dropped (as keys are), so clicks on a paused
    // game are not played after it resumes; only the release of a button the game heard pressed comes through, so
    // no node stays pressed.
    void buttonWhilePaused(const ZVCursor& record);
    void pushScrollEvent(const ZVCursor& record) { scrollQueue.push(record); }
    const CursorEventQueue& getButtonQueue() const { return buttonQueue; }
    const CursorEventQueue& getScrollQueue() const { return scrollQueue; }

    // Once per frame: one button record, one scroll record, then the pointer movement (to the nodes only when the
    // pointer has moved since they last heard of it).
    void processEvents();
    // Press and release routing of one button record, at the place where the button changed.
    void handleButton(const ZVCursor& record);
    // Every node of the current scene receives the release of the button.
    void releaseAll(int button);
    // The deepest node of n's subtree under the pointer (hidden subtrees answer nothing).
    ZVNode* nodeAt(ZVNode* n);
    // The topmost visible node of the current scene under the pointer.
    ZVNode* nodeUnderCursor();
    // The visible scroll view that a wheel step or press under the pointer goes to.
    ZVNode* scrollViewUnderCursor();
    // Pointer movement to a top-level node and its direct children.
    void moveTo(ZVNode* node);
    void releaseTree(ZVNode* node, int button);

private:
    ZVInputManager() = default;
    void pressUnderCursor(int button);
    void handleButtonHere(const ZVCursor& record);

    CursorEventQueue buttonQueue;
    bool buttonDown[8] = {};  // by GLFW button number: pressed and not yet released, as queued
    CursorEventQueue scrollQueue;
    float cursorX = 0;
    float cursorY = 0;
    // Where the nodes were last told the pointer is.
    bool movesDelivered = false;
    float movedX = 0;
    float movedY = 0;
};

// GLFW window callbacks, installed by ZVWindow::create.
void onGlfwError(int code, const char* description);
void onCursorPos(GLFWwindow* window, double x, double y);
void onMouseButton(GLFWwindow* window, int button, int action, int mods);
// In onMouseButton's place while the game is paused in the debugger.
void onMouseButtonWhilePaused(GLFWwindow* window, int button, int action, int mods);
void onScroll(GLFWwindow* window, double x, double y);
#ifdef __EMSCRIPTEN__
// The browser's GLFW reports the wheel in the page's units and direction; the canvas's own wheel events give the
// desktop's offsets instead. Called once at start-up.
void listenToBrowserWheel();
// A finger on the canvas is the pointer, as the mouse is on the desktop. Called once the window exists.
void listenToBrowserTouches();
#endif
void onWindowPos(GLFWwindow* window, int x, int y);
void onFramebufferSize(GLFWwindow* window, int width, int height);
void onChar(GLFWwindow* window, unsigned int codepoint);
void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
