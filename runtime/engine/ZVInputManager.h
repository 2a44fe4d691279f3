#pragma once

struct GLFWwindow;

// Input singleton. Pointer and button routing arrive with nodes and scenes;
// until then processEvents has nothing to deliver.
class ZVInputManager {
public:
    static ZVInputManager* instance();
    // Once per frame: one button event, one scroll event and the pointer movement.
    void processEvents();

private:
    ZVInputManager() = default;
};

// GLFW window callbacks, installed by ZVWindow::create.
void onGlfwError(int code, const char* description);
void onCursorPos(GLFWwindow* window, double x, double y);
void onMouseButton(GLFWwindow* window, int button, int action, int mods);
void onScroll(GLFWwindow* window, double x, double y);
void onWindowPos(GLFWwindow* window, int x, int y);
void onFramebufferSize(GLFWwindow* window, int width, int height);
void onChar(GLFWwindow* window, unsigned int codepoint);
void onKey(GLFWwindow* window, int key, int scancode, int action, int mods);
