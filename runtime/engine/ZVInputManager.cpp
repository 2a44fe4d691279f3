/*
 * A singleton whose per-frame processing is empty, plus the GLFW callbacks: errors are printed, a
 * framebuffer resize updates the window size in the globals and the viewport, keys go to the
 * window's keySink, and the others do nothing.
 */
#include "ZVInputManager.h"

#include <GLFW/glfw3.h>
#include <epoxy/gl.h>
#include <cstdint>
#include <cstdio>

#include "ZVGlobals.h"
#include "ZVWindow.h"

ZVInputManager* ZVInputManager::instance() {
    // Lives until the process ends.
    static ZVInputManager* manager = new ZVInputManager();
    return manager;
}

void ZVInputManager::processEvents() {}

void onGlfwError(int code, const char* description) {
    std::fprintf(stderr, "GLFW Error %d: %s\n", code, description ? description : "");
}

void onCursorPos(GLFWwindow*, double, double) {}
void onMouseButton(GLFWwindow*, int, int, int) {}
void onScroll(GLFWwindow*, double, double) {}
void onWindowPos(GLFWwindow*, int, int) {}
void onChar(GLFWwindow*, unsigned int) {}

void onFramebufferSize(GLFWwindow*, int width, int height) {
    ZVGlobals* globals = ZVGlobals::instance();
    globals->windowWidth = static_cast<float>(width);
    globals->windowHeight = static_cast<float>(height);
    glViewport(0, 0, width, height);
}

void onKey(GLFWwindow*, int key, int, int action, int) {
    ZVWindow* window = ZVWindow::instance();
    // Scancode and mods are dropped; a key of -1 would become 65535 after the cast.
    if (window->keySink) window->keySink(static_cast<uint16_t>(key), action);
}
