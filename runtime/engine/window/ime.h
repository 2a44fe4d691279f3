#pragma once

struct GLFWwindow;

// Placement of the input method's composition window over an edit box.
namespace ime {

// Puts the composition window of the window's input context at (x, y) client
// pixels, with the edit boxes' composition font. Where the platform offers no
// placement this does nothing; typed characters still arrive through the
// window's character callback.
void placeComposition(GLFWwindow* window, int x, int y);

}  // namespace ime
