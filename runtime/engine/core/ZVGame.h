#pragma once
// Threads: the main thread owns the window, the GL context, the scene stack,
// every node and the physics world, and runs all script callbacks; nothing
// there is locked. Other threads reach the engine in two places only: the
// Socket.IO network thread through ZVNetty's queue (under its lock) and an
// Http request's worker through ZVHttp. GLFW delivers key events on the main
// thread too; their queue keeps its lock so the key sink stays safe to call
// from anywhere.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

class ZVWindow;
class ZVResource;
class ZVScene;
class ZVInputManager;
class ZVNetty;
class ZVPhysicsWorld;

using KeyCallback = std::function<void(int key, int action)>;

// Key events from the window, in arrival order; the frame loop hands them out in that order.
extern std::vector<std::pair<int, int>> keyEventQueue;  // guarded by keyEventLock
extern std::recursive_mutex keyEventLock;
void pushKeyEvent(int key, int action);

// The one engine object behind the script class Game: window, scene stack and frame loop.
class ZVGame {
public:
    ZVGame();
    ZVGame(const ZVGame&) = delete;
    ZVGame& operator=(const ZVGame&) = delete;

    void init();
    void initSize(float width, float height);
    // The frame loop; returns when the window closes.
    void run();
    void setFPS(float value);
    void setKeyCallBack(KeyCallback fn);
    void pushScene(ZVScene* scene);
    void popScene();
    void replaceScene(ZVScene* scene);
    const char* getSystemName() const { return "WINDOWS"; }
    float getDpr() const { return 1.0f; }

    ZVWindow* getWindow() const { return window; }
    ZVResource* getResource() const { return resource; }
    ZVNetty* getNetty() const { return netty; }

    // Called on the main thread after every frame (the debugger and the IDE channel look for work there); an empty
    // function removes it.
    void setFrameHook(std::function<void()> hook) { frameHook = std::move(hook); }
    // While the debugger holds the script paused: serves the window's events; false once the window was asked to
    // close (or true when there is no window).
    bool serveWhilePaused();
    // A game that never opened its window shows nothing: says so once, on standard error, naming what opens it.
    // Called by run() without a window, and at the script's end when it left scenes but never opened one.
    void sayNoWindow();
    bool leftScenesWithoutWindow() const { return !windowOpened && !sceneStack.empty(); }

private:
    // One frame-loop iteration; returns after swapping buffers and polling events.
    void runFrame(double interval);

    ZVWindow* window;
    ZVResource* resource;
    std::vector<ZVScene*> sceneStack;
    ZVInputManager* inputManager;
    ZVNetty* netty;
    KeyCallback keyCallback;
    std::function<void()> frameHook;
    float fps = 60;
    ZVPhysicsWorld* physicsWorld;
    bool running = false;  // inside run(); a nested call returns at once
    bool windowOpened = false;
    bool noWindowSaid = false;
#ifdef __EMSCRIPTEN__
    double browserInterval = 0;  // the update interval the browser's loop runs with
#endif
};
