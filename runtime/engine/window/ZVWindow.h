#pragma once
#include <string>

struct GLFWwindow;
class ZVTexture;

// The game window: GLFW window, the size it was created with, and the sink
// that key events go to once the script has set a key callback.
class ZVWindow {
public:
    using KeySink = void (*)(int key, int action);

    static ZVWindow* instance();

    // Creates and shows the window; ends the process with 0 when GLFW cannot make it.
    void create(float width, float height);
    float getWidth() const { return width; }
    float getHeight() const { return height; }
    // Narrow text; a title that is not valid GBK or UTF-8 reaches GLFW unchanged.
    void setTitle(const std::string& text);
    // The texture's image as the one window icon; nothing without an image or a window.
    void setIcon(ZVTexture* texture);
    GLFWwindow* getGlfwWindow() const { return glfwWindow; }

    KeySink keySink = nullptr;
    GLFWwindow* glfwWindow = nullptr;
    float width = 0;
    float height = 0;

private:
    ZVWindow() = default;
};
