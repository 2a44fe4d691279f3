#include "runtime/engine/core/ZVGame.h"

#include <GLFW/glfw3.h>
#include <epoxy/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/clock.h"
#include "runtime/engine/core/ZVGlobals.h"
#include "runtime/engine/core/ZVResource.h"
#include "runtime/engine/core/numeric.h"
#include "runtime/engine/graphics/ZVQuadBatch.h"
#include "runtime/engine/net/ZVNetty.h"
#include "runtime/engine/physics/ZVPhysicsWorld.h"
#include "runtime/engine/scene/ZVScene.h"
#include "runtime/engine/window/ZVInputManager.h"
#include "runtime/engine/window/ZVWindow.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

std::vector<std::pair<int, int>> keyEventQueue;
std::recursive_mutex keyEventLock;

void pushKeyEvent(int key, int action) {
    std::lock_guard<std::recursive_mutex> lock(keyEventLock);
    keyEventQueue.emplace_back(key, action);
}

namespace {

// Times of the last scene update and of the next one due, in seconds of the game's clock.
double lastUpdate = 0;
double nextUpdate = 0;

// The game's own time, in seconds: the monotonic clock without the time the debugger held the game paused.
double gameSeconds() {
    const double paused = static_cast<double>(platform::pausedMillis()) / 1000.0;
#ifdef __EMSCRIPTEN__
    // In a page, the time of the animation frame being run: frames keep the display's pace even when the browser
    // runs their callbacks late, so a busy page still updates once per frame at the game's rate.
    const double frameMillis = EM_ASM_DOUBLE({
        const frame = typeof document !== 'undefined' && document.timeline ? document.timeline.currentTime : null;
        return typeof frame === 'number' ? frame : -1;
    });
    if (frameMillis >= 0) return frameMillis / 1000.0 - paused;
#endif
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count() - paused;
}

// How early a frame may come and still update: a quarter of the interval absorbs the jitter of a display's frames
// (and of the browser's animation frames), so frames at the game's rate update every time.
double updateSlack(double interval) {
    return interval / 4;
}

int toViewport(float v) {
    return std::max(0, saturatingInt(v));
}

}  // namespace

// Everything made here lives until the process ends.
ZVGame::ZVGame()
    : window(ZVWindow::instance()),
      resource(new ZVResource()),
      inputManager(ZVInputManager::instance()),
      netty(new ZVNetty()),
      physicsWorld(nullptr) {
    sceneStack.clear();
    {
        std::lock_guard<std::recursive_mutex> lock(keyEventLock);
        keyEventQueue.clear();
    }
    ZVGlobals::instance()->game = this;
    physicsWorld = new ZVPhysicsWorld();
}

void ZVGame::init() {
    initSize(800, 600);
}

void ZVGame::initSize(float width, float height) {
    ZVGlobals* globals = ZVGlobals::instance();
    globals->designWidth = globals->windowWidth = width;
    globals->designHeight = globals->windowHeight = height;
    physicsWorld->init();

    if (!glfwInit()) {
        // Without a display nothing of GLFW works: one line with its reason, not an error from every later call.
        const char* why = nullptr;
#ifndef __EMSCRIPTEN__
        glfwGetError(&why);
#endif
        std::fprintf(stderr, "No window could be made: %s\n", why && *why ? why : "GLFW could not start");
        std::fflush(stdout);
        std::exit(0);
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);

    window->create(width, height);
    windowOpened = true;
    globals->window = window;
    glfwMakeContextCurrent(window->getGlfwWindow());

    if (epoxy_gl_version() < 33) {
        std::puts("Failed to initialize GLAD");
        std::fflush(stdout);
        std::exit(0);
    }

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, toViewport(width), toViewport(height));
}

void ZVGame::setFPS(float value) {
    // NaN, infinities and non-positive rates would stop or break the update timing.
    if (std::isfinite(value) && value > 0) fps = value;
}

void ZVGame::setKeyCallBack(KeyCallback fn) {
    keyCallback = std::move(fn);
    window->keySink = pushKeyEvent;
}

void ZVGame::pushScene(ZVScene* scene) {
    if (!scene) return;
    physicsWorld->removeScene(ZVGlobals::instance()->currentScene);
    sceneStack.push_back(scene);
}

void ZVGame::popScene() {
    physicsWorld->removeScene(ZVGlobals::instance()->currentScene);
    if (!sceneStack.empty()) sceneStack.pop_back();
}

void ZVGame::replaceScene(ZVScene* scene) {
    if (!scene) return;
    physicsWorld->removeScene(ZVGlobals::instance()->currentScene);
    auto it = std::find(sceneStack.begin(), sceneStack.end(), scene);
    if (it != sceneStack.end()) sceneStack.erase(it);
    sceneStack.push_back(scene);
}

#ifdef CORVEX_TEST_HOOKS
namespace {

// Test builds only: CORVEX_TEST_FRAMES=N reports the first swapped frame on
// standard error and closes the window after N frames.
long testFrameLimit() {
    const char* value = std::getenv("CORVEX_TEST_FRAMES");
    return value ? std::strtol(value, nullptr, 10) : 0;
}

// CORVEX_TEST_SWAP_HZ=N holds each frame until the next tick of an N-per-second clock after its swap, as a display's
// vertical sync holds the swap; a private X server has no refresh to wait for.
double testSwapRate() {
    const char* value = std::getenv("CORVEX_TEST_SWAP_HZ");
    const double rate = value ? std::strtod(value, nullptr) : 0;
    return std::isfinite(rate) && rate > 0 ? rate : 0;
}

void paceTestSwap(double rate) {
    if (rate <= 0) return;
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point origin = Clock::now();
    const std::chrono::duration<double> period(1.0 / rate);
    const double ticks = std::floor((Clock::now() - origin) / period) + 1;
    std::this_thread::sleep_until(origin + std::chrono::duration_cast<Clock::duration>(period * ticks));
}

void afterTestFrame(GLFWwindow* window, long& frames, long limit) {
    if (limit <= 0) return;
    if (++frames == 1) std::fputs("corvex-test: first frame swapped\n", stderr);
    if (frames >= limit) glfwSetWindowShouldClose(window, 1);
}

}  // namespace
#endif

void ZVGame::sayNoWindow() {
    if (noWindowSaid || windowOpened) return;
    noWindowSaid = true;
    std::fputs("Corvex: the game has no window: call game.init() or game.initSize(width, height) before game.run()\n",
               stderr);
    std::fflush(stderr);
}

void ZVGame::run() {
    GLFWwindow* glfwWindow = window->getGlfwWindow();
    if (!glfwWindow && !running) sayNoWindow();
    if (!glfwWindow || running) return;  // no window yet, closed already, or a nested call
    running = true;

    lastUpdate = gameSeconds();
    const double interval = 1.0 / static_cast<double>(fps);
    nextUpdate = lastUpdate + interval;
#ifdef __EMSCRIPTEN__
    // The browser owns the loop: one iteration per animation frame. Like the
    // desktop loop, this call does not return (it unwinds the caller's script).
    browserInterval = interval;
    emscripten_set_main_loop_arg(
        [](void* game) {
            auto* self = static_cast<ZVGame*>(game);
            self->runFrame(self->browserInterval);
            EM_ASM({ Module['frames'] = (Module['frames'] | 0) + 1; });
        },
        this, 0, 1);
#elif defined(CORVEX_TEST_HOOKS)
    const long frameLimit = testFrameLimit();
    const double swapRate = testSwapRate();
    long frames = 0;
    while (!glfwWindowShouldClose(glfwWindow)) {
        runFrame(interval);
        paceTestSwap(swapRate);
        afterTestFrame(glfwWindow, frames, frameLimit);
    }
#else
    while (!glfwWindowShouldClose(glfwWindow)) runFrame(interval);
#endif
    running = false;

    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    glfwTerminate();
    ZVQuadBatch::instance()->contextLost();
    window->glfwWindow = nullptr;
    ZVGlobals::instance()->window = nullptr;
}

bool ZVGame::serveWhilePaused() {
    GLFWwindow* glfwWindow = window->getGlfwWindow();
    if (!glfwWindow) return true;
    // Only the window system's own requests (close, ping, expose) are taken: typing into a paused game reaches no
    // edit box and no key handler, and its clicks and wheel steps are not played after it resumes.
    GLFWcharfun onChar = glfwSetCharCallback(glfwWindow, nullptr);
    GLFWkeyfun onKey = glfwSetKeyCallback(glfwWindow, nullptr);
    GLFWmousebuttonfun onButton = glfwSetMouseButtonCallback(glfwWindow, onMouseButtonWhilePaused);
    GLFWscrollfun onWheel = glfwSetScrollCallback(glfwWindow, nullptr);
    glfwPollEvents();
    glfwSetCharCallback(glfwWindow, onChar);
    glfwSetKeyCallback(glfwWindow, onKey);
    glfwSetMouseButtonCallback(glfwWindow, onButton);
    glfwSetScrollCallback(glfwWindow, onWheel);
    return !glfwWindowShouldClose(glfwWindow);
}

void ZVGame::runFrame(double interval) {
    // Every buffer of the window at once: clearing depth without stencil would
    // make the driver keep the stencil bits of each sample.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    const double now = gameSeconds();
    const float elapsed = static_cast<float>(now - lastUpdate);

    netty->dispatchEvents();

    ZVGlobals* globals = ZVGlobals::instance();
    if (sceneStack.empty()) {
        globals->currentScene = nullptr;
    } else {
        ZVScene* scene = sceneStack.back();
        globals->currentScene = scene;
        const double slack = updateSlack(interval);
        if (now >= nextUpdate - slack) {
            physicsWorld->step(elapsed);
            scene->update(elapsed);
            lastUpdate = now;
            // Due one interval after the last due time, so updates keep the game's rate on faster displays; never
            // earlier than the slack allows after this one, so a late frame does not let the next come too soon.
            nextUpdate = std::max(nextUpdate + interval, now + interval - slack);
        }
        scene->draw();
    }

    if (keyCallback) {
        // Every waiting event, oldest first, so the last one a game sees for a key is that key's state. They are
        // taken under the lock; the handler runs outside it, as a copy, since it may replace or remove itself.
        std::vector<std::pair<int, int>> events;
        {
            std::lock_guard<std::recursive_mutex> lock(keyEventLock);
            events.swap(keyEventQueue);
        }
        for (const auto& event : events) {
            if (!keyCallback) break;
            const KeyCallback handler = keyCallback;
            handler(event.first, event.second);
        }
    }

    inputManager->processEvents();

    glfwSwapBuffers(window->getGlfwWindow());
    glfwPollEvents();
    if (frameHook) frameHook();
}
