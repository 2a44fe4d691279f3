#include "runtime/engine/window/ime.h"

namespace ime {

// GLFW on X11 has no pre-edit placement: nothing to do.
void placeComposition(GLFWwindow*, int, int) {}

}  // namespace ime
