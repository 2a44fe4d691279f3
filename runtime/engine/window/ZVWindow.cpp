#include "runtime/engine/window/ZVWindow.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/text_encoding.h"
#include "runtime/engine/core/numeric.h"
#include "runtime/engine/core/trace.h"
#include "runtime/engine/graphics/ZVTexture.h"
#include "runtime/engine/window/ZVInputManager.h"

namespace {

// A window size in pixels. A negative size becomes 0, which GLFW reports as an
// invalid size (it would assert on a negative one).
int windowSize(float v) {
    return std::max(0, saturatingInt(v));
}

}  // namespace

ZVWindow* ZVWindow::instance() {
    // Lives until the process ends.
    static ZVWindow* window = new ZVWindow();
    return window;
}

void ZVWindow::create(float w, float h) {
    width = w;
    height = h;
    glfwSetErrorCallback(onGlfwError);

    glfwWindowHint(GLFW_VISIBLE, 0);
    glfwWindowHint(GLFW_AUTO_ICONIFY, 0);
    glfwWindowHint(GLFW_SAMPLES, 4);
    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, 1);
    // Drawing is 2D and reads neither buffer: without them the driver neither
    // clears nor stores a depth and stencil value for every sample.
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);

    int iw = windowSize(w);
    int ih = windowSize(h);
    // GLFW rejects a zero size with an error; that takes the failure path below.
    glfwWindow = glfwCreateWindow(iw, ih, "", nullptr, nullptr);
    if (!glfwWindow) {
        glfwTerminate();
        std::fflush(stdout);
        std::exit(0);
    }

    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitor)) {
            glfwSetWindowPos(glfwWindow, (mode->width - iw) / 2, (mode->height - ih) / 2);
        }
    }
    glfwShowWindow(glfwWindow);

    glfwSetCursorPosCallback(glfwWindow, onCursorPos);
    glfwSetMouseButtonCallback(glfwWindow, onMouseButton);
    glfwSetScrollCallback(glfwWindow, onScroll);
    glfwSetWindowPosCallback(glfwWindow, onWindowPos);
    glfwSetFramebufferSizeCallback(glfwWindow, onFramebufferSize);
    glfwSetCharCallback(glfwWindow, onChar);
    glfwSetKeyCallback(glfwWindow, onKey);
#ifdef __EMSCRIPTEN__
    listenToBrowserTouches();
#endif
}

void ZVWindow::setTitle(const std::string& text) {
    std::string title = text;
    // Which encoding the title was taken for is a developer's trace, not game output.
    const char* seen = "unicode";
    if (isGbkText(text.data(), text.size())) {
        title = ansiToUtf8(text);
        seen = "输入gbk";
    } else if (isUtf8Text(text.data(), text.size())) {
        seen = "输入utf-8";
    }
    if (traceEnabled()) std::puts(seen);
    if (glfwWindow) glfwSetWindowTitle(glfwWindow, title.c_str());
}

void ZVWindow::setIcon(ZVTexture* texture) {
    if (!texture || !glfwWindow) return;
    ZVPixels pixels = texture->readPixels();
    if (pixels.pixels.empty()) return;
    GLFWimage image{pixels.width, pixels.height, pixels.pixels.data()};
    glfwSetWindowIcon(glfwWindow, 1, &image);
}
